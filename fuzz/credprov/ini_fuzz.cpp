// The INI reader over any text, with includes resolved in a folder of its own that holds a file
// including itself and a short chain.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "credprov/ini.h"

namespace {
std::string g_tempDir;
void removeTempDir() { std::filesystem::remove_all(g_tempDir); }
std::string g_dir;
void write(const std::string& name, const std::string& text) { std::ofstream(g_dir + "/" + name) << text; }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/tessaly-fuzz-ini-XXXXXX";
  if (!::mkdtemp(dir)) std::abort();
  g_tempDir = dir;
  std::atexit(removeTempDir);
  g_dir = dir;
  write("self.ini", "a = 1\n;#include self.ini\n");
  write("a.ini", "[s]\nk = v\n;#include b.ini\n");
  write("b.ini", "x : y ; c\n;#include a.ini\n");
  write("lang.ini", "lang = cn\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  INI::File f;
  f.loadFromStream(in, g_dir);
  // Every key read back, as the texts are.
  for (const auto& s : f.sections())
    for (const auto& kv : s.second->values) {
      std::string key = s.first.empty() ? kv.first : s.first + ":" + kv.first;
      (void)f.get(key, "d").str();
    }
  (void)f.get("lang").str();
  return 0;
}
