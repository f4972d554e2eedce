// The database key in SQLCipher's raw form: the key SQLCipher would derive from the passphrase
// (PBKDF2-HMAC-SHA1, 64000 rounds, over the file's 16-byte salt, 32 bytes) derived here, faster,
// and handed over as "x'<64 hex digits of key><32 hex digits of salt>'". SQLCipher then derives
// only its page HMAC key (2 rounds). Qt-free.
#pragma once

#include <cstddef>
#include <string>

namespace tessaly {

// SQLCipher's settings that the derivation must follow (the library's defaults, which the
// product never changes).
constexpr int kSqlcipherKdfRounds = 64000;
constexpr size_t kSqlcipherKeyBytes = 32;
constexpr size_t kSqlcipherSaltBytes = 16;

// PBKDF2-HMAC-SHA1 (RFC 8018): length bytes into out. The HMAC's inner and outer states are
// made once and every round starts from them. Where the CPU has the SHA instructions, the output
// blocks (20 bytes each) run two at a time, interleaved in one compression on the caller's
// thread; elsewhere through OpenSSL's SHA-1, each block on a thread of its own, the first on the
// caller's.
void pbkdf2HmacSha1(const std::string& password, const unsigned char* salt, size_t saltLength, int rounds,
                    unsigned char* out, size_t length);

// The raw-key text for the passphrase bytes (as sqlite3_key would get them, trailing zero
// included) and the file's salt.
std::string sqlcipherRawKey(const std::string& passphraseBytes, const unsigned char* salt);

// Starts OpenSSL's providers and fetches what SQLCipher's first page read uses (SHA-1, HMAC,
// PBKDF2, AES-256-CBC), which costs about a millisecond the first time: run beside the key's
// derivation, that first read does not pay it.
void prepareSqlcipherCrypto();

// The salt of an enciphered database file: its first 16 bytes. False when the file cannot be
// read or is shorter.
bool readDatabaseSalt(const std::string& path, unsigned char* salt);

// The two ways pbkdf2HmacSha1 derives, for the tests and the benchmark.
namespace detail {

// The CPU has the SHA instructions and SSSE3 and SSE4.1.
bool haveShaInstructions();

// Through the SHA instructions; only where haveShaInstructions().
void pbkdf2HmacSha1Sha(const std::string& password, const unsigned char* salt, size_t saltLength, int rounds,
                       unsigned char* out, size_t length);

// Through OpenSSL's SHA-1, the blocks one after the other, or each on a thread of its own when
// threadPerBlock (the first on the caller's).
void pbkdf2HmacSha1Portable(const std::string& password, const unsigned char* salt, size_t saltLength, int rounds,
                            unsigned char* out, size_t length, bool threadPerBlock);

}  // namespace detail

}  // namespace tessaly
