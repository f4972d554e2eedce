// Test helper: holds a named mutex in a process of its own.
//   service_mutex_holder NAME READY_FILE [RELEASE_FILE]
// Waits for the mutex, creates READY_FILE, then holds it until RELEASE_FILE exists (releases and
// exits 0) or, without RELEASE_FILE, until it is killed.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/clock.h"
#include "platform/namedmutex.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s NAME READY_FILE [RELEASE_FILE]\n", argv[0]);
    return 2;
  }
  platform::NamedMutex mutex(argv[1]);
  platform::WaitResult r = mutex.wait();
  if (!platform::owns(r)) return 1;
  {
    std::ofstream ready(std::string(argv[2]) + ".tmp");
    ready << (r == platform::WaitResult::Abandoned ? "abandoned" : "acquired") << '\n';
  }
  std::rename((std::string(argv[2]) + ".tmp").c_str(), argv[2]);
  struct stat st {};
  for (;;) {
    if (argc > 3 && ::stat(argv[3], &st) == 0) break;
    platform::sleepMs(5);
  }
  mutex.release();
  return 0;
}
