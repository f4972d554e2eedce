// The database key derived by the program and handed to SQLCipher in its raw form: PBKDF2-HMAC-SHA1
// against the published vectors and OpenSSL's own, and the raw key opening files that SQLCipher
// made from a passphrase (the installed database among them) exactly when the passphrase would.
#include "app/services/dbrawkey.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <string>
#include <vector>

#include "app/services/dbkey.h"
#include "app/services/dbschema.h"
#include "tests/support/installed_machine.h"
#include "tests/support/machine_fixture.h"

extern "C" int sqlite3_key(sqlite3* db, const void* key, int length);

namespace {

std::string hexOf(const unsigned char* bytes, size_t n) {
  static const char hex[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s.push_back(hex[bytes[i] >> 4]);
    s.push_back(hex[bytes[i] & 0xF]);
  }
  return s;
}

std::string derive(const std::string& password, const std::string& salt, int rounds, size_t length) {
  std::vector<unsigned char> out(length);
  tessaly::pbkdf2HmacSha1(password, reinterpret_cast<const unsigned char*>(salt.data()), salt.size(), rounds,
                          out.data(), length);
  return hexOf(out.data(), length);
}

// Opens the file with the key text given to sqlite3_key and reads its schema.
bool opensWith(const std::string& path, const std::string& key) {
  try {
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    if (sqlite3_key(db.getHandle(), key.data(), static_cast<int>(key.size())) != 0) return false;
    SQLite::Statement q(db, "select count(*) from sqlite_master");
    return q.executeStep() && q.getColumn(0).getInt() > 0;
  } catch (const std::exception&) {
    return false;
  }
}

std::string rawKeyOf(const std::string& path, const std::string& passphrase) {
  unsigned char salt[tessaly::kSqlcipherSaltBytes];
  EXPECT_TRUE(tessaly::readDatabaseSalt(path, salt));
  return tessaly::sqlcipherRawKey(passphrase, salt);
}

struct VectorCase {
  std::string password, salt;
  int rounds;
  size_t length;
  const char* expected;
};

const std::vector<VectorCase>& publishedVectors() {
  static const std::vector<VectorCase> cases = {
      {"password", "salt", 1, 20, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
      {"password", "salt", 2, 20, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
      {"password", "salt", 4096, 20, "4b007901b765489abead49d926f721d065a429c1"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  return cases;
}

TEST(Pbkdf2HmacSha1, PublishedVectors) {
  for (const VectorCase& c : publishedVectors())
    EXPECT_EQ(derive(c.password, c.salt, c.rounds, c.length), c.expected) << c.rounds;
}

// SQLCipher's case (64000 rounds, 32 bytes: a whole block and part of one) and the edges of the
// HMAC key: a trailing zero byte, an empty password, one longer than SHA-1's 64-byte block.
TEST(Pbkdf2HmacSha1, EqualsOpenSslsDerivation) {
  const std::string salt = "\x01\x7f\x80\xff sixteen bytes";
  for (const std::string& password :
       {tessaly::databaseKeyBytes(), std::string(), std::string(65, 'k'), std::string("key\0", 4)}) {
    for (size_t length : {size_t{20}, size_t{32}, size_t{60}}) {
      std::vector<unsigned char> ref(length);
      ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()),
                                       reinterpret_cast<const unsigned char*>(salt.data()), 16, 64000,
                                       static_cast<int>(length), ref.data()),
                1);
      EXPECT_EQ(derive(password, salt.substr(0, 16), 64000, length), hexOf(ref.data(), length))
          << password.size() << " " << length;
    }
  }
}

// Each way of deriving, against the published vectors and against OpenSSL over the edges: a
// part of a block, whole blocks, an odd last block (1, 21, 60 bytes), one, two and many rounds,
// HMAC keys shorter than, as long as and longer than SHA-1's 64-byte block, an empty salt and one
// longer than a block.
struct DerivationPath {
  const char* name;
  bool needsShaInstructions;
  void (*derive)(const std::string&, const unsigned char*, size_t, int, unsigned char*, size_t);
};

const DerivationPath kPaths[] = {
    {"ShaInstructions", true, tessaly::detail::pbkdf2HmacSha1Sha},
    {"Portable", false,
     [](const std::string& p, const unsigned char* s, size_t sl, int r, unsigned char* o, size_t l) {
       tessaly::detail::pbkdf2HmacSha1Portable(p, s, sl, r, o, l, false);
     }},
    {"PortableThreadPerBlock", false,
     [](const std::string& p, const unsigned char* s, size_t sl, int r, unsigned char* o, size_t l) {
       tessaly::detail::pbkdf2HmacSha1Portable(p, s, sl, r, o, l, true);
     }},
};

void PrintTo(const DerivationPath& path, std::ostream* os) { *os << path.name; }

class Pbkdf2Path : public ::testing::TestWithParam<DerivationPath> {
 protected:
  void SetUp() override {
    if (GetParam().needsShaInstructions && !tessaly::detail::haveShaInstructions())
      GTEST_SKIP() << "the CPU has no SHA instructions";
  }
  std::string derive(const std::string& password, const std::string& salt, int rounds, size_t length) {
    // One byte beyond the asked length shows a write past it.
    std::vector<unsigned char> out(length + 1, 0xA5);
    GetParam().derive(password, reinterpret_cast<const unsigned char*>(salt.data()), salt.size(), rounds, out.data(),
                      length);
    EXPECT_EQ(out[length], 0xA5) << "written past the output";
    return hexOf(out.data(), length);
  }
};

TEST_P(Pbkdf2Path, PublishedVectors) {
  for (const VectorCase& c : publishedVectors())
    EXPECT_EQ(derive(c.password, c.salt, c.rounds, c.length), c.expected) << c.rounds;
}

TEST_P(Pbkdf2Path, EqualsOpenSslsDerivation) {
  std::string longSalt;
  for (int i = 0; i < 100; ++i) longSalt.push_back(static_cast<char>(i * 37 + 11));
  const std::vector<std::string> passwords = {tessaly::databaseKeyBytes(), std::string(),
                                              std::string("key\0", 4),     std::string(64, 'b'),
                                              std::string(65, 'k'),        longSalt + longSalt};
  const std::vector<std::string> salts = {std::string(), "\x01\x7f\x80\xff sixteen bytes", longSalt};
  for (const std::string& password : passwords)
    for (const std::string& salt : salts)
      for (int rounds : {1, 2, 4096})
        for (size_t length : {size_t{1}, size_t{20}, size_t{21}, size_t{32}, size_t{40}, size_t{60}, size_t{64}}) {
          std::vector<unsigned char> ref(length);
          ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()),
                                           reinterpret_cast<const unsigned char*>(salt.data()),
                                           static_cast<int>(salt.size()), rounds, static_cast<int>(length), ref.data()),
                    1);
          EXPECT_EQ(derive(password, salt, rounds, length), hexOf(ref.data(), length))
              << "password " << password.size() << " salt " << salt.size() << " rounds " << rounds << " length "
              << length;
        }
}

// SQLCipher's own case: 64000 rounds, 32 bytes.
TEST_P(Pbkdf2Path, EqualsOpenSslsDerivationWithTheDatabasesSettings) {
  const std::string salt = "\x01\x7f\x80\xff sixteen bytes";
  unsigned char ref[tessaly::kSqlcipherKeyBytes];
  const std::string password = tessaly::databaseKeyBytes();
  ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()),
                                   reinterpret_cast<const unsigned char*>(salt.data()), 16,
                                   tessaly::kSqlcipherKdfRounds, sizeof ref, ref),
            1);
  EXPECT_EQ(derive(password, salt.substr(0, 16), tessaly::kSqlcipherKdfRounds, sizeof ref), hexOf(ref, sizeof ref));
}

INSTANTIATE_TEST_SUITE_P(Paths, Pbkdf2Path, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<DerivationPath>& info) { return info.param.name; });

// Files SQLCipher enciphered from a passphrase: the raw key opens each one, and only with the
// passphrase and salt it was made with.
TEST(SqlcipherRawKey, OpensFilesMadeWithThePassphrase) {
  testsupport::TempDir dir;
  for (const std::string& passphrase : {tessaly::databaseKeyBytes(), std::string("another key") + '\0'}) {
    const std::string path = dir.path("made-" + std::to_string(passphrase.size()) + ".db");
    std::string error;
    ASSERT_TRUE(tessaly::createDatabase(path, passphrase, &error)) << error;
    ASSERT_TRUE(opensWith(path, passphrase));
    const std::string raw = rawKeyOf(path, passphrase);
    ASSERT_EQ(raw.size(), 3u + 2 * (32 + 16));
    EXPECT_TRUE(opensWith(path, raw)) << passphrase.size();
    EXPECT_FALSE(opensWith(path, rawKeyOf(path, "wrong key"))) << "a wrong passphrase's raw key";
    std::string otherSalt = raw;
    otherSalt[otherSalt.size() - 2] = otherSalt[otherSalt.size() - 2] == '0' ? '1' : '0';
    EXPECT_FALSE(opensWith(path, otherSalt)) << "the key with another salt";
  }
}

TEST(SqlcipherRawKey, OpensTheInstalledDatabase) {
  testsupport::InstalledMachine m;
  EXPECT_TRUE(opensWith(m.dbPath, rawKeyOf(m.dbPath, tessaly::databaseKeyBytes())));
  testsupport::InstalledMachine other{testsupport::Install().args({"--db-key", "another key"})};
  EXPECT_TRUE(opensWith(other.dbPath, rawKeyOf(other.dbPath, std::string("another key") + '\0')));
  EXPECT_FALSE(opensWith(other.dbPath, rawKeyOf(other.dbPath, tessaly::defaultDbKeyText() + '\0')));
}

TEST(SqlcipherRawKey, NoSaltFromAMissingOrShortFile) {
  testsupport::TempDir dir;
  unsigned char salt[tessaly::kSqlcipherSaltBytes];
  EXPECT_FALSE(tessaly::readDatabaseSalt(dir.path("none.db"), salt));
  const std::string shortFile = dir.path("short.db");
  FILE* f = std::fopen(shortFile.c_str(), "wb");
  std::fputs("fifteen bytes..", f);
  std::fclose(f);
  EXPECT_FALSE(tessaly::readDatabaseSalt(shortFile, salt));
}

}  // namespace
