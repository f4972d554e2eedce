#include "app/services/dbrawkey.h"

// The low-level SHA-1 calls keep a copyable state; OpenSSL 3 marks them deprecated.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/sha.h>

#include <fcntl.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>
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

// U_1 = HMAC(salt || index) into u.
void firstU(const HmacStates& hmac, const unsigned char* salt, size_t saltLength, uint32_t index, unsigned char* u) {
  const unsigned char be[4] = {static_cast<unsigned char>(index >> 24), static_cast<unsigned char>(index >> 16),
                               static_cast<unsigned char>(index >> 8), static_cast<unsigned char>(index)};
  SHA_CTX c = hmac.inner;
  SHA1_Update(&c, salt, saltLength);
  SHA1_Update(&c, be, sizeof be);
  SHA1_Final(u, &c);
  c = hmac.outer;
  SHA1_Update(&c, u, kSha1Bytes);
  SHA1_Final(u, &c);
  OPENSSL_cleanse(&c, sizeof c);
}

// T_index = U_1 ^ ... ^ U_rounds, U_n = HMAC(U_n-1).
void portableBlock(const HmacStates& hmac, const unsigned char* salt, size_t saltLength, int rounds, uint32_t index,
                   unsigned char* t) {
  unsigned char u[kSha1Bytes];
  firstU(hmac, salt, saltLength, index, u);
  std::memcpy(t, u, kSha1Bytes);
  SHA_CTX c;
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

// What both ways share: the HMAC's states, fill(hmac, blocks, t) writing the output blocks into t
// (20 bytes each), the first length bytes copied out, and the wipe.
template <typename Fill>
void derive(const std::string& password, unsigned char* out, size_t length, Fill fill) {
  if (length == 0) return;
  HmacStates hmac = keyHmac(password);
  const size_t blocks = (length + kSha1Bytes - 1) / kSha1Bytes;
  std::vector<unsigned char> t(blocks * kSha1Bytes);
  fill(hmac, blocks, t.data());
  std::memcpy(out, t.data(), length);
  OPENSSL_cleanse(t.data(), t.size());
  OPENSSL_cleanse(&hmac, sizeof hmac);
}

#if defined(__x86_64__) || defined(__i386__)
#define TESSALY_SHA_TARGET __attribute__((target("sha,sse4.1")))

// A SHA-1 chaining state in the instructions' layout: abcd holds a in its highest 32 bits, d in
// its lowest; e holds e in its highest 32 bits and zeros below. A message's words go the same
// way, w0 highest.
struct ShaState {
  __m128i abcd, e;
};

TESSALY_SHA_TARGET inline ShaState shaStateOf(const SHA_CTX& c) {
  return {_mm_set_epi32(static_cast<int>(c.h0), static_cast<int>(c.h1), static_cast<int>(c.h2), static_cast<int>(c.h3)),
          _mm_set_epi32(static_cast<int>(c.h4), 0, 0, 0)};
}

// The 20 digest bytes as a state: the words they spell, big-endian.
TESSALY_SHA_TARGET inline ShaState shaStateOf(const unsigned char* digest) {
  uint32_t w[5];
  for (int i = 0; i < 5; ++i)
    w[i] = uint32_t{digest[4 * i]} << 24 | uint32_t{digest[4 * i + 1]} << 16 | uint32_t{digest[4 * i + 2]} << 8 |
           uint32_t{digest[4 * i + 3]};
  ShaState s{
      _mm_set_epi32(static_cast<int>(w[0]), static_cast<int>(w[1]), static_cast<int>(w[2]), static_cast<int>(w[3])),
      _mm_set_epi32(static_cast<int>(w[4]), 0, 0, 0)};
  OPENSSL_cleanse(w, sizeof w);
  return s;
}

TESSALY_SHA_TARGET inline void storeDigest(const ShaState& s, unsigned char* digest) {
  uint32_t w[5] = {
      static_cast<uint32_t>(_mm_extract_epi32(s.abcd, 3)), static_cast<uint32_t>(_mm_extract_epi32(s.abcd, 2)),
      static_cast<uint32_t>(_mm_extract_epi32(s.abcd, 1)), static_cast<uint32_t>(_mm_extract_epi32(s.abcd, 0)),
      static_cast<uint32_t>(_mm_extract_epi32(s.e, 3))};
  for (int i = 0; i < 5; ++i) {
    digest[4 * i] = static_cast<unsigned char>(w[i] >> 24);
    digest[4 * i + 1] = static_cast<unsigned char>(w[i] >> 16);
    digest[4 * i + 2] = static_cast<unsigned char>(w[i] >> 8);
    digest[4 * i + 3] = static_cast<unsigned char>(w[i]);
  }
  OPENSSL_cleanse(w, sizeof w);
}

// One compression per lane, the lanes' rounds interleaved. Each lane's 64-byte block is the
// 20-byte message u (its five words as they stand), the 0x80 byte, zeros and the length in bits
// of all that was hashed, the HMAC key's padded block first: (64 + 20) * 8. The chains start at
// from[] and the digests overwrite u[].
template <int Lanes>
struct Compression {
  __m128i state[Lanes], before[Lanes], w[4][Lanes];

  // Rounds 4g .. 4g+3: their four message words (made from the earlier ones from the fifth group
  // on), e from the state four rounds back, then the rounds of their function.
  template <int G>
  TESSALY_SHA_TARGET inline __attribute__((always_inline)) void group(const ShaState* from) {
    for (int l = 0; l < Lanes; ++l) {
      __m128i& words = w[G % 4][l];
      if (G >= 4)
        words = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(words, w[(G + 1) % 4][l]), w[(G + 2) % 4][l]),
                                   w[(G + 3) % 4][l]);
      const __m128i ew = G == 0 ? _mm_add_epi32(from[l].e, words) : _mm_sha1nexte_epu32(before[l], words);
      before[l] = state[l];
      state[l] = _mm_sha1rnds4_epu32(state[l], ew, G / 5);
    }
  }

  template <int... G>
  TESSALY_SHA_TARGET inline __attribute__((always_inline)) void groups(const ShaState* from,
                                                                       std::integer_sequence<int, G...>) {
    (group<G>(from), ...);
  }

  TESSALY_SHA_TARGET inline __attribute__((always_inline)) void run(ShaState* u, const ShaState* from) {
    const __m128i pad = _mm_set_epi32(0, static_cast<int>(0x80000000u), 0, 0);
    const __m128i bits = _mm_set_epi32(0, 0, 0, static_cast<int>((kSha1Block + kSha1Bytes) * 8));
    for (int l = 0; l < Lanes; ++l) {
      w[0][l] = u[l].abcd;
      w[1][l] = _mm_or_si128(u[l].e, pad);
      w[2][l] = _mm_setzero_si128();
      w[3][l] = bits;
      state[l] = from[l].abcd;
    }
    groups(from, std::make_integer_sequence<int, 20>());
    for (int l = 0; l < Lanes; ++l) {
      u[l].abcd = _mm_add_epi32(state[l], from[l].abcd);
      u[l].e = _mm_sha1nexte_epu32(before[l], from[l].e);
    }
  }

  TESSALY_SHA_TARGET ~Compression() { OPENSSL_cleanse(this, sizeof *this); }
};

// Output blocks first .. first+Lanes-1 (counted from 1) into t, 20 bytes each, their chains
// interleaved.
template <int Lanes>
TESSALY_SHA_TARGET void shaBlocks(const HmacStates& hmac, const unsigned char* salt, size_t saltLength, int rounds,
                                  uint32_t first, unsigned char* t) {
  ShaState inner[Lanes], outer[Lanes], u[Lanes], sum[Lanes];
  unsigned char digest[kSha1Bytes];
  for (int l = 0; l < Lanes; ++l) {
    inner[l] = shaStateOf(hmac.inner);
    outer[l] = shaStateOf(hmac.outer);
    firstU(hmac, salt, saltLength, first + static_cast<uint32_t>(l), digest);
    u[l] = sum[l] = shaStateOf(digest);
  }
  Compression<Lanes> c;
  for (int r = 1; r < rounds; ++r) {
    c.run(u, inner);
    c.run(u, outer);
    for (int l = 0; l < Lanes; ++l) {
      sum[l].abcd = _mm_xor_si128(sum[l].abcd, u[l].abcd);
      sum[l].e = _mm_xor_si128(sum[l].e, u[l].e);
    }
  }
  for (int l = 0; l < Lanes; ++l) storeDigest(sum[l], t + l * kSha1Bytes);
  OPENSSL_cleanse(digest, sizeof digest);
  OPENSSL_cleanse(inner, sizeof inner);
  OPENSSL_cleanse(outer, sizeof outer);
  OPENSSL_cleanse(u, sizeof u);
  OPENSSL_cleanse(sum, sizeof sum);
}
#endif

}  // namespace

namespace detail {

bool haveShaInstructions() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool have = [] {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool sse = (c & bit_SSSE3) && (c & bit_SSE4_1);
    return sse && __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA);
  }();
  return have;
#else
  return false;
#endif
}

void pbkdf2HmacSha1Sha(const std::string& password, const unsigned char* salt, size_t saltLength, int rounds,
                       unsigned char* out, size_t length) {
#if defined(__x86_64__) || defined(__i386__)
  derive(password, out, length, [&](const HmacStates& hmac, size_t blocks, unsigned char* t) {
    size_t b = 0;
    for (; b + 2 <= blocks; b += 2)
      shaBlocks<2>(hmac, salt, saltLength, rounds, static_cast<uint32_t>(b + 1), t + b * kSha1Bytes);
    if (b < blocks) shaBlocks<1>(hmac, salt, saltLength, rounds, static_cast<uint32_t>(b + 1), t + b * kSha1Bytes);
  });
#else
  pbkdf2HmacSha1Portable(password, salt, saltLength, rounds, out, length, false);
#endif
}

void pbkdf2HmacSha1Portable(const std::string& password, const unsigned char* salt, size_t saltLength, int rounds,
                            unsigned char* out, size_t length, bool threadPerBlock) {
  derive(password, out, length, [&](const HmacStates& hmac, size_t blocks, unsigned char* t) {
    std::vector<std::thread> others;
    for (size_t b = 1; b < blocks; ++b) {
      const auto run = [&, b] {
        portableBlock(hmac, salt, saltLength, rounds, static_cast<uint32_t>(b + 1), t + b * kSha1Bytes);
      };
      if (threadPerBlock)
        others.emplace_back(run);
      else
        run();
    }
    portableBlock(hmac, salt, saltLength, rounds, 1, t);
    for (std::thread& th : others) th.join();
  });
}

}  // namespace detail

void pbkdf2HmacSha1(const std::string& password, const unsigned char* salt, size_t saltLength, int rounds,
                    unsigned char* out, size_t length) {
  if (detail::haveShaInstructions())
    detail::pbkdf2HmacSha1Sha(password, salt, saltLength, rounds, out, length);
  else
    // Without the SHA instructions (OpenSSL's own SHA-1 kept off them), the key's two blocks took
    // 14.1-14.7 ms on two threads against 16.1-16.2 ms on one on a 15-vCPU KVM guest whose
    // vCPUs share their cores' units: the threads help a little there, and about halve the time
    // where the blocks get cores of their own.
    detail::pbkdf2HmacSha1Portable(password, salt, saltLength, rounds, out, length, true);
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

void prepareSqlcipherCrypto() {
  EVP_MD_free(EVP_MD_fetch(nullptr, "SHA1", nullptr));
  EVP_MAC_free(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
  EVP_KDF_free(EVP_KDF_fetch(nullptr, "PBKDF2", nullptr));
  EVP_CIPHER_free(EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr));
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
