// qfilelog.so, preloaded into the desktop program: a line on standard error for every file a Qt
// library outside QtCore opens through QFile (the pictures the style sheet and QMovie load, by
// their resource names), with the monotonic time in ms. To see which pictures a first window
// loads before its first frame:
//   build/bin/startup_bench --rounds 1 --trace --preload build/lib/qfilelog.so
#include <dlfcn.h>
#include <time.h>

#include <QFile>
#include <QString>

#include <cstdio>

namespace {

double nowMs() {
  timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

using FileConstructor = void (*)(QFile*, const QString&);

}  // namespace

// QFile::QFile(const QString&), as the other Qt libraries call it from their own.
extern "C" __attribute__((visibility("default"))) void _ZN5QFileC1ERK7QString(QFile* self, const QString& name) {
  static const FileConstructor real = reinterpret_cast<FileConstructor>(::dlsym(RTLD_NEXT, "_ZN5QFileC1ERK7QString"));
  std::fprintf(stderr, "qfile opened at %.3f ms: %s\n", nowMs(), name.toUtf8().constData());
  real(self, name);
}
