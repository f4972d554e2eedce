#include "app/services/dbrawkey.h"

// The low-level SHA-1 calls keep a copyable state; OpenSSL 3 marks them deprecated.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

namespace tessaly {

namespace {

constexpr size_t kSha1Bytes = 20;
constexpr size_t kSha1Block = 64;

struct HmacStates {
  SHA_CTX inner, outer;
};

HmacStates keyHmac(const std::string& password) {
  unsigned char key[kSha1Block] = {};
  if (password.size() > kSha1Block)
    SHA1(reinterpret_cast<const unsigned char*>(password.data()), password.size(), key);
  else
    std::memcpy(key, password.data(), password.size());
  unsigned char pad[kSha1Block];
  HmacStates s;
  for (size_t i = 0; i < kSha1Block; ++i) pad[i] = key[i] ^ 0x36;
  SHA1_Init(&s.inner);
  SHA1_Update(&s.inner, pad, kSha1Block);
  for (size_t i = 0; i < kSha1Block; ++i) pad[i] = key[i] ^ 0x5c;
  SHA1_Init(&s.outer);
  SHA1_Update(&s.outer, pad, kSha1Block);
  OPENSSL_cleanse(key, sizeof key);
  OPENSSL_cleanse(pad, sizeof pad);
  return s;
}

// T_index = U_1 ^ ... ^ U_rounds, U_1 = HMAC(salt || index), U_n = HMAC(U_n-1).
void block(const HmacStates& hmac, const unsigned char* salt, size_t saltLength, int rounds, uint32_t index,
           unsigned char* t) {
  const unsigned char be[4] = {static_cast<unsigned char>(index >> 24), static_cast<unsigned char>(index >> 16),
                               static_cast<unsigned char>(index >> 8), static_cast<unsigned char>(index)};
  unsigned char u[kSha1Bytes];
  SHA_CTX c = hmac.inner;
  SHA1_Update(&c, salt, saltLength);
  SHA1_Update(&c, be, sizeof be);
  SHA1_Final(u, &c);
  c = hmac.outer;
  SHA1_Update(&c, u, kSha1Bytes);
  SHA1_Final(u, &c);
  std::memcpy(t, u, kSha1Bytes);
  for (int r = 1; r < rounds; ++r) {
    c = hmac.inner;
    SHA1_Update(&c, u, kSha1Bytes);
    SHA1_Final(u, &c);
    c = hmac.outer;
    SHA1_Update(&c, u, kSha1Bytes);
    SHA1_Final(u, &c);
    for (size_t j = 0; j < kSha1Bytes; ++j) t[j] ^= u[j];
  }
  OPENSSL_cleanse(u, sizeof u);
  OPENSSL_cleanse(&c, sizeof c);
}

}  // namespace

void pbkdf2HmacSha1(const std::string& password, const unsigned char* salt, size_t saltLength, int rounds,
                    unsigned char* out, size_t length) {
  if (length == 0) return;
  HmacStates hmac = keyHmac(password);
  const size_t blocks = (length + kSha1Bytes - 1) / kSha1Bytes;
  std::vector<unsigned char> t(blocks * kSha1Bytes);
  std::vector<std::thread> others;
  for (size_t b = 1; b < blocks; ++b)
    others.emplace_back(
        [&, b] { block(hmac, salt, saltLength, rounds, static_cast<uint32_t>(b + 1), &t[b * kSha1Bytes]); });
  block(hmac, salt, saltLength, rounds, 1, t.data());
  for (std::thread& th : others) th.join();
  std::memcpy(out, t.data(), length);
  OPENSSL_cleanse(t.data(), t.size());
  OPENSSL_cleanse(&hmac, sizeof hmac);
}

std::string sqlcipherRawKey(const std::string& passphraseBytes, const unsigned char* salt) {
  unsigned char key[kSqlcipherKeyBytes];
  pbkdf2HmacSha1(passphraseBytes, salt, kSqlcipherSaltBytes, kSqlcipherKdfRounds, key, sizeof key);
  static const char hex[] = "0123456789ABCDEF";
  std::string raw = "x'";
  raw.reserve(3 + 2 * (kSqlcipherKeyBytes + kSqlcipherSaltBytes));
  auto put = [&](const unsigned char* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      raw.push_back(hex[bytes[i] >> 4]);
      raw.push_back(hex[bytes[i] & 0xF]);
    }
  };
  put(key, sizeof key);
  put(salt, kSqlcipherSaltBytes);
  raw.push_back('\'');
  OPENSSL_cleanse(key, sizeof key);
  return raw;
}

bool readDatabaseSalt(const std::string& path, unsigned char* salt) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  size_t got = 0;
  while (got < kSqlcipherSaltBytes) {
    const ssize_t n = ::read(fd, salt + got, kSqlcipherSaltBytes - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return got == kSqlcipherSaltBytes;
}

}  // namespace tessaly
