/* Preloaded into a program under test: appends one line to the file $TESSALY_SYNC_LOG for every
 * file sync and rename it makes, each with the process id and the path, so that a test can see that
 * a file was synced before it was renamed into place:
 *   <pid> sync <path the descriptor was opened with>
 *   <pid> rename <from> <to>
 * Descriptors are followed from open, openat and creat (and their 64-bit names); the calls are then
 * handed on. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Descriptors numbered 4096 and up are not followed: their calls still go through, but a sync on
   one leaves no line. */
#define MAX_FDS 4096

/* Indexed by descriptor: a heap copy of the path it was opened with, or null; read and written
   only under lock. Closing does not clear an entry; the next successful open that gets the same
   number frees and replaces it. */
static char* paths[MAX_FDS];
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

/* An absolute path for a path given relative to dirfd (AT_FDCWD: the working folder). */
static void absolute(int dirfd, const char* path, char* out, size_t size) {
  if (path[0] == '/') {
    snprintf(out, size, "%s", path);
    return;
  }
  char base[PATH_MAX] = "";
  if (dirfd == AT_FDCWD) {
    if (!getcwd(base, sizeof base)) base[0] = 0;
  } else {
    /* The lock is not recursive, so no caller may hold it here; opened calls this function before
       it locks. */
    pthread_mutex_lock(&lock);
    if (dirfd >= 0 && dirfd < MAX_FDS && paths[dirfd]) snprintf(base, sizeof base, "%s", paths[dirfd]);
    pthread_mutex_unlock(&lock);
  }
  /* Joined as text with nothing resolved: "/tmp/d" and "../a" give "/tmp/d/../a", so a test has to
     expect that spelling. */
  snprintf(out, size, "%s/%s", base, path);
}

/* Opens, appends and closes for each line, so nothing stays buffered if the process dies right
   after. With the variable unset or the log not openable, the line is dropped and the program
   carries on. */
static void record(const char* line) {
  const char* log = getenv("TESSALY_SYNC_LOG");
  if (!log) return;
  static int (*realOpen)(const char*, int, ...);
  /* Looked up past this library, since a plain open here would reach the wrapper below and enter
     the log's own descriptor in the table. */
  if (!realOpen) realOpen = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
  int fd = realOpen(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  /* One write for the whole line; with O_APPEND it lands at the log's current end even when
     several processes share the file. */
  ssize_t unused = write(fd, line, strlen(line));
  (void)unused;
  close(fd);
}

/* Runs after the real call has returned, so a failed open (-1) drops out at the first test and the
   table keeps what it had. */
static void opened(int fd, int dirfd, const char* path) {
  if (fd < 0 || fd >= MAX_FDS || !path) return;
  char full[PATH_MAX];
  absolute(dirfd, path, full, sizeof full);
  pthread_mutex_lock(&lock);
  free(paths[fd]);
  paths[fd] = strdup(full);
  pthread_mutex_unlock(&lock);
}

static void synced(int fd) {
  char line[PATH_MAX + 64] = "";
  pthread_mutex_lock(&lock);
  if (fd >= 0 && fd < MAX_FDS && paths[fd]) snprintf(line, sizeof line, "%d sync %s\n", (int)getpid(), paths[fd]);
  pthread_mutex_unlock(&lock);
  if (line[0]) record(line);
}

static void renamed(int fromDir, const char* from, int toDir, const char* to) {
  char a[PATH_MAX], b[PATH_MAX], line[2 * PATH_MAX + 64];
  absolute(fromDir, from, a, sizeof a);
  absolute(toDir, to, b, sizeof b);
  snprintf(line, sizeof line, "%d rename %s %s\n", (int)getpid(), a, b);
  record(line);
}

static mode_t modeArg(int flags, va_list ap) { return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0; }

/* Defines a function that takes the place of the C library's one of the same name. The next
   definition of that name is looked up on the first call and kept in the static pointer; the path
   is noted only after the real call, when the descriptor is known. */
#define OPEN_LIKE(name)                                                        \
  int name(const char* path, int flags, ...) {                                 \
    static int (*real)(const char*, int, ...);                                 \
    if (!real) real = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, #name); \
    va_list ap;                                                                \
    va_start(ap, flags);                                                       \
    mode_t mode = modeArg(flags, ap);                                          \
    va_end(ap);                                                                \
    int fd = real(path, flags, mode);                                          \
    opened(fd, AT_FDCWD, path);                                                \
    return fd;                                                                 \
  }
OPEN_LIKE(open)
OPEN_LIKE(open64)

#define OPENAT_LIKE(name)                                                           \
  int name(int dirfd, const char* path, int flags, ...) {                           \
    static int (*real)(int, const char*, int, ...);                                 \
    if (!real) real = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, #name); \
    va_list ap;                                                                     \
    va_start(ap, flags);                                                            \
    mode_t mode = modeArg(flags, ap);                                               \
    va_end(ap);                                                                     \
    int fd = real(dirfd, path, flags, mode);                                        \
    opened(fd, dirfd, path);                                                        \
    return fd;                                                                      \
  }
OPENAT_LIKE(openat)
OPENAT_LIKE(openat64)

#define CREAT_LIKE(name)                                                     \
  int name(const char* path, mode_t mode) {                                  \
    static int (*real)(const char*, mode_t);                                 \
    if (!real) real = (int (*)(const char*, mode_t))dlsym(RTLD_NEXT, #name); \
    int fd = real(path, mode);                                               \
    opened(fd, AT_FDCWD, path);                                              \
    return fd;                                                               \
  }
CREAT_LIKE(creat)
CREAT_LIKE(creat64)

#define SYNC_LIKE(name)                                      \
  int name(int fd) {                                         \
    static int (*real)(int);                                 \
    if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, #name); \
    int rc = real(fd);                                       \
    if (rc == 0) synced(fd);                                 \
    return rc;                                               \
  }
SYNC_LIKE(fsync)
SYNC_LIKE(fdatasync)

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  int rc = real(from, to);
  /* A failed rename leaves no line. Sync lines too are written only after the call succeeded, so a
     sync line above a rename line from the same thread means the sync was complete before the
     rename began. */
  if (rc == 0) renamed(AT_FDCWD, from, AT_FDCWD, to);
  return rc;
}

/* A relative name is resolved through the folder descriptor's entry in the table, so that folder
   must itself have been opened through a followed call for its path to appear. */
int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static int (*real)(int, const char*, int, const char*);
  if (!real) real = (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
  int rc = real(fromDir, from, toDir, to);
  if (rc == 0) renamed(fromDir, from, toDir, to);
  return rc;
}

/* The flags are passed on but not logged: an exchange of two names reads like a plain rename. */
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  static int (*real)(int, const char*, int, const char*, unsigned);
  if (!real) real = (int (*)(int, const char*, int, const char*, unsigned))dlsym(RTLD_NEXT, "renameat2");
  int rc = real(fromDir, from, toDir, to, flags);
  if (rc == 0) renamed(fromDir, from, toDir, to);
  return rc;
}
