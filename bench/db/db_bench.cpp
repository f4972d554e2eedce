// Enciphered against plain database files of the same content, side by side in one run:
//   BM_UserBySid, BM_TemplateOf: one lookup per iteration on an open connection;
//   BM_Open: opening the file as the program does (open, key, first read; the key derivation
//   dominates with a key), reported in milliseconds;
//   BM_KeyDerivation: the database key alone (PBKDF2-HMAC-SHA1, 64000 rounds, 32 bytes): OpenSSL's
//   PKCS5_PBKDF2_HMAC_SHA1, ours through OpenSSL's SHA-1 with a thread per output block and on
//   one thread, and ours through the SHA instructions (skipped where the CPU lacks them).
// The "cipher" and "plain" rows of one run give the cost of the cipher as a ratio.
#include <benchmark/benchmark.h>
#include <ftw.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/services/dbhelper.h"
#include "app/services/dbkey.h"
#include "app/services/dbrawkey.h"
#include "app/services/dbschema.h"
#include "platform/machine.h"

namespace {

constexpr int kUsers = 100;
constexpr int kFingersPerUser = 5;

std::string sidOf(int i) { return "S-1-5-21-1004336348-1177238915-682003330-" + std::to_string(1001 + i); }

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// A machine folder and the two database files, made once for the whole run.
struct Files {
  std::string dir, cipher, plain;
  Files() {
    char pattern[] = "/tmp/tessaly-db-bench-XXXXXX";
    dir = ::mkdtemp(pattern);
    platform::initMachine(dir + "/machine");
    platform::setMachineDir(dir + "/machine");
    cipher = dir + "/cipher.db";
    plain = dir + "/plain.db";
    std::string error;
    if (!tessaly::createDatabase(cipher, tessaly::databaseKeyBytes(), &error) ||
        !tessaly::createDatabase(plain, std::string(), &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    fill(cipher, tessaly::databaseKeyBytes());
    fill(plain, std::string());
  }
  ~Files() { ::nftw(dir.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS); }

  static void fill(const std::string& path, const std::string& key) {
    DbHelper db(path, key);
    std::string tmpl(512, '\0');
    for (int i = 0; i < kUsers; ++i) {
      NewUserRecord u;
      u.sid = sidOf(i);
      u.account = "user" + std::to_string(i);
      u.psw = "password" + std::to_string(i);
      u.isFpLoginOn = 1;
      u.createdOn = "2026-12-31 10:00:00";
      db.insertUser(u);
      for (int f = 1; f <= kFingersPerUser; ++f) {
        for (size_t b = 0; b < tmpl.size(); ++b) tmpl[b] = static_cast<char>((b * 31 + i * 7 + f) & 0xff);
        db.insertFingerprint(u.sid, tmpl.data(), static_cast<int>(tmpl.size()), f % 2, f);
      }
    }
  }
};

Files& files() {
  static Files f;
  return f;
}

const std::string& pathOf(int cipher) { return cipher ? files().cipher : files().plain; }
std::string keyOf(int cipher) { return cipher ? tessaly::databaseKeyBytes() : std::string(); }

void BM_UserBySid(benchmark::State& state) {
  DbHelper db(pathOf(static_cast<int>(state.range(0))), keyOf(static_cast<int>(state.range(0))));
  int i = 0;
  for (auto _ : state) {
    UserRecord r = db.userBySid(sidOf(i));
    benchmark::DoNotOptimize(r.userIndex);
    i = (i + 37) % kUsers;
  }
  state.SetLabel(state.range(0) ? "cipher" : "plain");
}

void BM_TemplateOf(benchmark::State& state) {
  DbHelper db(pathOf(static_cast<int>(state.range(0))), keyOf(static_cast<int>(state.range(0))));
  int i = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    int f = 1 + i % kFingersPerUser;
    Finger t = db.templateOf(sidOf(i), f % 2, f);
    bytes += t.fpTemp.size();
    benchmark::DoNotOptimize(t.fpTemp.data());
    i = (i + 37) % kUsers;
  }
  if (bytes != static_cast<size_t>(state.iterations()) * 512) state.SkipWithError("a template was not found");
  state.SetLabel(state.range(0) ? "cipher" : "plain");
}

void BM_Open(benchmark::State& state) {
  for (auto _ : state) {
    DbHelper db(pathOf(static_cast<int>(state.range(0))), keyOf(static_cast<int>(state.range(0))));
    if (!db.isOpen()) state.SkipWithError("cannot open");
  }
  state.SetLabel(state.range(0) ? "cipher" : "plain");
}

void BM_KeyDerivation(benchmark::State& state) {
  static const char* const kLabels[] = {"openssl", "openssl-sha1 thread per block", "openssl-sha1 one thread",
                                        "sha instructions"};
  const int way = static_cast<int>(state.range(0));
  state.SetLabel(kLabels[way]);
  if (way == 3 && !tessaly::detail::haveShaInstructions()) {
    state.SkipWithError("no SHA instructions");
    return;
  }
  const std::string password = tessaly::databaseKeyBytes();
  const unsigned char salt[tessaly::kSqlcipherSaltBytes] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  unsigned char key[tessaly::kSqlcipherKeyBytes];
  for (auto _ : state) {
    switch (way) {
      case 0:
        PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()), salt, sizeof salt,
                               tessaly::kSqlcipherKdfRounds, sizeof key, key);
        break;
      case 1:
      case 2:
        tessaly::detail::pbkdf2HmacSha1Portable(password, salt, sizeof salt, tessaly::kSqlcipherKdfRounds, key,
                                                sizeof key, way == 1);
        break;
      default:
        tessaly::detail::pbkdf2HmacSha1Sha(password, salt, sizeof salt, tessaly::kSqlcipherKdfRounds, key, sizeof key);
    }
    benchmark::DoNotOptimize(key);
  }
}

BENCHMARK(BM_UserBySid)->Arg(1)->Arg(0);
BENCHMARK(BM_TemplateOf)->Arg(1)->Arg(0);
BENCHMARK(BM_Open)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyDerivation)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
