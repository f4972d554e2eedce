#include "app/util/cryptohelpers.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/util/appconstants.h"
#include "platform/registry.h"
#include "tests/support/machine_fixture.h"
#include "tests/update/rsa_reference.h"

namespace {

using updatetest::RsaNumbers;

std::string hexOf(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string bytesOf(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::string productKey() { return QString::fromStdU16String(registryKeyPath()).toStdString(); }

TEST(SigningKey, BuiltInKeyIsAn2048BitRsaPrivateKeyOf1674Characters) {
  std::string pem = builtInSigningKeyPem();
  EXPECT_EQ(pem.size(), 1674u);
  EXPECT_EQ(pem.rfind("-----BEGIN RSA PRIVATE KEY-----\n", 0), 0u);
  EXPECT_EQ(pem.substr(pem.size() - 29), "-----END RSA PRIVATE KEY-----");
  RsaNumbers k;
  ASSERT_TRUE(updatetest::readRsaNumbers(pem, &k));
  EXPECT_EQ(k.bytes(), 256);
  EXPECT_NE(k.d, nullptr);
  EXPECT_EQ(BN_get_word(k.e), 65537u);
  EXPECT_EQ(builtInSigningKeyPem(), pem) << "built the same on every call";
}

TEST(SigningKey, SettingNamesAKeyFileAndAMissingFileGivesNoKey) {
  testsupport::TempMachine machine;
  testsupport::TempDir dir;
  auto hklm = platform::RegistryHive::localMachine();
  EXPECT_EQ(signingKeyPem(), builtInSigningKeyPem()) << "no setting: the built-in key";

  ASSERT_TRUE(hklm.writeString(productKey(), signingKeyValueName(), ""));
  EXPECT_EQ(signingKeyPem(), builtInSigningKeyPem()) << "an empty setting: the built-in key";

  RsaKeyPair other = generateRsaKeyPair(65537, dir.dir());
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(hklm.writeString(productKey(), signingKeyValueName(), dir.path("prikey.pem")));
  EXPECT_EQ(signingKeyPem(), other.privatePem);
  // A Windows path on drive Z: is the same file.
  ASSERT_TRUE(hklm.writeString(productKey(), signingKeyValueName(), "Z:" + dir.path("prikey.pem")));
  EXPECT_EQ(signingKeyPem(), other.privatePem);

  ASSERT_TRUE(hklm.writeString(productKey(), signingKeyValueName(), dir.path("missing.pem")));
  EXPECT_EQ(signingKeyPem(), "");
  // Nothing that is not a key file of a key's size is read: a folder, a FIFO (read at once, not
  // waited on), a file larger than 64 KiB.
  ASSERT_EQ(::mkfifo(dir.path("fifo.pem").c_str(), 0600), 0);
  std::ofstream(dir.path("large.pem")) << other.privatePem << std::string(64 << 10, '\n');
  for (const std::string& name : {std::string("fifo.pem"), std::string("large.pem"), std::string()}) {
    ASSERT_TRUE(hklm.writeString(productKey(), signingKeyValueName(), dir.path(name)));
    EXPECT_EQ(signingKeyPem(), "") << name;
  }
}

TEST(RsaPrivateKeyOperation, MatchesTheBlockComputedByHandUpToTheSizeLimit) {
  std::string pem = builtInSigningKeyPem();
  RsaNumbers k;
  ASSERT_TRUE(updatetest::readRsaNumbers(pem, &k));
  std::string binary;
  for (int i = 0; i < 245; ++i) binary += static_cast<char>(i * 7);  // zero bytes included
  const std::vector<std::string> inputs = {"", "x", "{\"d\":\"2026-12-31 09:00:00\",\"uid\":\"MOD-A\"}",
                                           binary.substr(0, 244), binary};
  for (const std::string& data : inputs) {
    std::string out = rsaPrivateKeyOperation(data, pem);
    ASSERT_EQ(out.size(), 256u) << data.size() << " bytes";
    EXPECT_EQ(hexOf(out), hexOf(updatetest::expectedPrivateBlock(data, k))) << data.size() << " bytes";
    EXPECT_EQ(updatetest::recoverData(out, k), data);
    EXPECT_EQ(rsaPrivateKeyOperation(data, pem), out) << "block type 1 has no random part";
  }
  EXPECT_EQ(rsaPrivateKeyOperation(binary + "z", pem), "") << "246 bytes are one too many";
  EXPECT_EQ(rsaPrivateKeyOperation(std::string(1000, 'a'), pem), "");
}

std::string rewrittenPem(const std::string& pem, bool encipher) {
  BIO* in = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
  BIO_free(in);
  BIO* out = BIO_new(BIO_s_mem());
  static char pass[] = "pass phrase";
  PEM_write_bio_PrivateKey(out, key, encipher ? EVP_aes_128_cbc() : nullptr, nullptr, 0, nullptr,
                           encipher ? pass : nullptr);
  char* data = nullptr;
  long n = BIO_get_mem_data(out, &data);
  std::string text(data, static_cast<size_t>(n));
  BIO_free(out);
  EVP_PKEY_free(key);
  return text;
}

std::string encryptedPem(const std::string& pem) { return rewrittenPem(pem, true); }
std::string pkcs8Pem(const std::string& pem) { return rewrittenPem(pem, false); }

std::string ecPrivatePem() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  BIO* out = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long n = BIO_get_mem_data(out, &data);
  std::string text(data, static_cast<size_t>(n));
  BIO_free(out);
  EVP_PKEY_free(key);
  return text;
}

TEST(RsaPrivateKeyOperation, UnusableKeysGiveEmptyBytes) {
  std::string pem = builtInSigningKeyPem();
  testsupport::TempDir dir;
  RsaKeyPair pair = generateRsaKeyPair(65537, dir.dir());
  ASSERT_TRUE(pair.ok());
  struct Case {
    const char* name;
    std::string key;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"not PEM", "this is not a key"},
      {"truncated", pem.substr(0, 800)},
      {"the key's length field changed", pem.substr(0, 33) + "A" + pem.substr(34)},
      {"the header changed", "-----BEGIN RSA PRIVATE KEX-----" + pem.substr(31)},
      {"public key only", pair.publicPem},
      {"enciphered with a pass phrase", encryptedPem(pem)},
      {"not an RSA key", ecPrivatePem()},
  };
  for (const Case& c : cases) EXPECT_EQ(rsaPrivateKeyOperation("report", c.key), "") << c.name;
  // The same key in PKCS #8 form is read as well.
  std::string pkcs8 = pkcs8Pem(pem);
  ASSERT_EQ(pkcs8.rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
  EXPECT_EQ(rsaPrivateKeyOperation("report", pkcs8), rsaPrivateKeyOperation("report", pem));
}

TEST(Digests, KnownVectors) {
  struct Case {
    std::string data;
    const char* md5;
    const char* sha256;
  };
  const std::vector<Case> cases = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", nullptr},
      {std::string("\0", 1), "93b885adfe0da089cdf634904fd59f71", nullptr},
      {std::string("\0abc", 4), nullptr, "609f6e36d2405585188d5cfd761f407c7cc46a7d3f314c88270469dde315fcd1"},
  };
  for (const Case& c : cases) {
    if (c.md5) {
      Digest d = md5Hex(c.data);
      EXPECT_EQ(d.hex, c.md5) << c.data;
      EXPECT_EQ(d.raw, bytesOf(c.md5));
    }
    if (c.sha256) {
      Digest d = sha256Hex(c.data);
      EXPECT_EQ(d.hex, c.sha256) << c.data;
      EXPECT_EQ(d.raw, bytesOf(c.sha256));
    }
  }
}

TEST(Des, KnownVectorsZeroFillAndShortKeys) {
  struct Case {
    std::string data, key;
    const char* cipherHex;
  };
  const std::vector<Case> cases = {
      {bytesOf("0123456789abcdef"), bytesOf("133457799bbcdff1"), "85e813540f0ab405"},
      {"abc", "ab", "efabdfedaeb96b2f"},  // the data and the key both filled with zero bytes
      {"Tessaly update!!x", "k3y-text-longer", "00aef9e246a3db141b37cd6909d4fb63391e1613f2e8dcf6"},
  };
  for (const Case& c : cases) {
    std::string cipher = desEcbEncipher(c.data, c.key);
    EXPECT_EQ(hexOf(cipher), c.cipherHex) << c.data;
    std::string plain = c.data;
    plain.resize((plain.size() + 7) / 8 * 8, '\0');
    plain.pop_back();
    EXPECT_EQ(hexOf(desEcbDecipher(cipher, c.key)), hexOf(plain)) << "deciphered, less the last byte";
  }
  EXPECT_EQ(desEcbEncipher("", "key"), "");
  EXPECT_EQ(desEcbDecipher("", "key"), "");
  EXPECT_EQ(desEcbDecipher("7 bytes", "key"), "") << "not a whole block";
}

TEST(GenerateRsaKeyPair, BothExponentsGiveAWorkingPairWrittenToTheFolder) {
  for (unsigned long exponent : {3ul, 65537ul}) {
    testsupport::TempDir dir;
    RsaKeyPair pair = generateRsaKeyPair(exponent, dir.dir());
    ASSERT_TRUE(pair.ok()) << exponent;
    EXPECT_EQ(pair.privatePem.rfind("-----BEGIN RSA PRIVATE KEY-----", 0), 0u);
    EXPECT_EQ(pair.publicPem.rfind("-----BEGIN RSA PUBLIC KEY-----", 0), 0u);
    RsaNumbers pub;
    ASSERT_TRUE(updatetest::readRsaNumbers(pair.publicPem, &pub));
    EXPECT_EQ(pub.bytes(), 256);
    EXPECT_EQ(BN_get_word(pub.e), exponent);
    std::string block = rsaPrivateKeyOperation("hello", pair.privatePem);
    EXPECT_EQ(updatetest::recoverData(block, pub), "hello");

    std::ifstream pri(dir.path("prikey.pem")), pubFile(dir.path("pubkey.pem"));
    std::string priText((std::istreambuf_iterator<char>(pri)), {});
    std::string pubText((std::istreambuf_iterator<char>(pubFile)), {});
    EXPECT_EQ(priText, pair.privatePem);
    EXPECT_EQ(pubText, pair.publicPem);
    struct stat st {};
    ASSERT_EQ(::stat(dir.path("prikey.pem").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the private key is its owner's only";
  }
  EXPECT_NE(generateRsaKeyPair(65537, "/nonexistent/folder").privatePem, "") << "returned when the files fail";
}

}  // namespace
