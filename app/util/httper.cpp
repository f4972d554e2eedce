#include "app/util/httper.h"

#include <QCoreApplication>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "app/util/http/httpfetch.h"

namespace {

using FetchFn = decltype(&tessalyHttpFetch);

const char kModuleName[] = "libtessaly_http.so";
const char kEntryName[] = "tessalyHttpFetch";

struct Module {
  FetchFn fetch = nullptr;
  std::string error;
};

// The running executable's folder, where the build puts the module (../lib, as the program's run
// path says, or beside it): never a search path. (Not the installation's program folder of
// app/util/programfolder.h, which holds the data.)
std::string executableFolder() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  const std::string exe(path, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

const Module& module() {
  static Module m;
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string folder = executableFolder();
    for (const std::string& candidate : {folder + "/../lib/" + kModuleName, folder + "/" + kModuleName}) {
      if (::access(candidate.c_str(), F_OK) != 0) continue;
      void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle) {
        m.error = ::dlerror();
        return;
      }
      m.fetch = reinterpret_cast<FetchFn>(::dlsym(handle, kEntryName));
      if (!m.fetch) m.error = candidate + ": no " + kEntryName;
      return;
    }
    m.error = std::string(kModuleName) + " not found beside the program (" + folder + ")";
  });
  return m;
}

}  // namespace

HttpResult Httper::fetch(const QString& url, int timeoutMs, const std::atomic<bool>* cancel) {
  HttpResult result;
  if (!QCoreApplication::instance()) {
    // No event loop runs without the application (a check thread still working when the program
    // ends): neither the answer nor the deadline would ever end the wait.
    result.networkError = true;
    result.errorText = QStringLiteral("no application");
    return result;
  }
  const Module& m = module();
  if (!m.fetch) {
    result.networkError = true;
    result.errorText = QStringLiteral("the network module cannot be loaded: %1").arg(QString::fromStdString(m.error));
    return result;
  }
  m.fetch(url, timeoutMs, cancel, &result);
  return result;
}

QString Httper::get(const QString& url) { return QString::fromUtf8(fetch(url).body); }
