#include "app/util/cryptohelpers.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/util/appconstants.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace {

// The built-in report key, line by line; the text is put together character by character at
// run time and never kept as one piece.
const char* const kKeyLines[] = {
    "-----BEGIN RSA PRIVATE KEY-----",
    "MIIEogIBAAKCAQEAr/rU12LMN5IMc7ioRaiGFgOHkEHFosWT3lbr9RwTwg0uSa7b",
    "daRkuJAaV3gaecwGDW/34KiA8IkVpbIr+WK+T9bhA1Diy15hwm3MAvqxybclLA3J",
    "u+8cLiXvU1gJzvG5saYD4zMFj5awTeALGz6qw8q9XkxawKkgdvbwUBnN6+tYh0NN",
    "dXI2GibyjVCI2aD+Wi/ojXGxPdyZb5kcjTyXAAMofkL/4Ffg9Q0hMjD1lNTTlOUn",
    "BRjUOSoW3mfX0aaHbaiKyHWkSoJul2T+tcEA2P6ff3AZoqhhf5Eqwb+SOE+i2Wah",
    "NSN8yh5DVJyvzXK5CDpdw8OEL5LkQhDtfMBbcwIDAQABAoIBAA3bRJ/CXMLSEimZ",
    "KaQf1TxYgiJ0EK7KEI7vmIa6njz9CAmvO1feXjvrb4I2/RwIBOtRR1r+NEuRpQ21",
    "+MvF4FGttsFUa3czSE6kke14yz+kgch1PCQ7Jfnll3GgO1glz8b9g82DpUrIGmZs",
    "tL3Wx7VrpPuO1uUtVqwSB5wXBrrZB2NA85jXRFMxnmGxs5FmWzfLbAeTTnHpaUZ2",
    "Vj+vNI7h748NtPguijGMcmx/g6QTUYiiN+8DKkfQ0BPlqPRYqrlb/4CHxLCqRn2o",
    "APSBhQuZ14tarY/Li5MjGP1yokEGe/M5+rPLfnO3r4oB1gL7L2azVxj4uhl36tfn",
    "bx5NfJECgYEA1fjZt2J55qNdqCwjixK+q9QVenu4EnHQv4IQM6LSz0Jb9yxSfgxh",
    "SaTB45t7FpeTJnGRabYv4kLSC1wo4pNSjjqIf4oelKkJ5iVeyrreh+JZk8TCHtri",
    "60e4pm239oSUOhbuU2JS/Zm4ARTB3r2Y3eoXhHYD40F5b/CM94pYjYsCgYEA0oue",
    "FIWOs2McW37rrRMBP3MrnrguKvcdPQDzhI4iVLnPBgMDvOKOYGiN2b6h42AQRLaH",
    "pvTD32BWbf9XG8XhDvoSZEhIFa2X/ngVyHfX3KOODZJR3AhCC5L6QuqQDF1s0Bwm",
    "fETW94OSGcAgIuShsiVsywirDceNYCcirQ0MdrkCgYAsSdbek16B85yGG6S7u4SF",
    "0l8jvAnsn2xCx2wNFA2oYqbgcWcdufhFIvoS33LJyVPm6CjeBZzBq20Idunrg+zZ",
    "jZoFNBSCVr66yU9mjOlUnPBHmrlHY60GYBEDOcCTIPwBTg/EaJye6ztf1ekO7pV+",
    "kV6Ox1Kkrj+xgMvczODpYwKBgHG7rdcUFnPc1BKwywqhO4lU43lHsNjQyGCNxP4T",
    "8YOnI6fxtPExyQtXL1kyWy0CVYdounp7udtOpSGiTyHXkK2QdKLrUNU1AugZYlr6",
    "Mgcj6rZ2FfYwF808xiejodCsHv2EV13FqgHmduOmHzX6H0amZNCAjDZTV5FbUqX8",
    "aIExAoGACDychv2lbWuO65oB9KlTMaboqKCEJnKHSBiFXCZ87mW4BEyX+YcUmwyU",
    "HH3Qbpj6ZbUO7AiP5PalC1UvREsxkHDI0RH5yRtmCEbMwIjW2c/98vE20+Sjo6Em",
    "FeIkTMOnjy0/f54U0bkzRY0ranwqEVxBaUqQCSsQXgtTsTHKMFU=",
    "-----END RSA PRIVATE KEY-----",
};

template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Pkey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;
using Encoder = std::unique_ptr<OSSL_ENCODER_CTX, Deleter<OSSL_ENCODER_CTX, OSSL_ENCODER_CTX_free>>;
using Bignum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;

// Refuses every pass phrase: an enciphered key is not read, and nobody is asked at a terminal.
int noPassphrase(char*, int, int, void*) { return 0; }

Digest digestOf(const EVP_MD* md, const std::string& data) {
  Digest d;
  MdCtx ctx(EVP_MD_CTX_new());
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 || EVP_DigestFinal_ex(ctx.get(), out, &n) != 1)
    return d;
  static const char digits[] = "0123456789abcdef";
  d.raw.assign(reinterpret_cast<char*>(out), n);
  for (unsigned int i = 0; i < n; ++i) {
    d.hex += digits[out[i] >> 4];
    d.hex += digits[out[i] & 15];
  }
  return d;
}

// Single DES lives in OpenSSL's legacy provider; it is loaded into a library context of our own,
// so the rest of the process keeps the default algorithms only.
EVP_CIPHER* desEcb() {
  static EVP_CIPHER* cipher = [] {
    OSSL_LIB_CTX* ctx = OSSL_LIB_CTX_new();
    if (!ctx || !OSSL_PROVIDER_load(ctx, "legacy")) return static_cast<EVP_CIPHER*>(nullptr);
    return EVP_CIPHER_fetch(ctx, "DES-ECB", nullptr);
  }();
  return cipher;
}

std::string desEcb(const std::string& data, const std::string& keyText, bool encipher) {
  EVP_CIPHER* cipher = desEcb();
  if (!cipher || data.empty()) return std::string();
  unsigned char key[8] = {0};
  for (size_t i = 0; i < 8 && i < keyText.size(); ++i) key[i] = static_cast<unsigned char>(keyText[i]);
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key, nullptr, encipher ? 1 : 0) != 1) return std::string();
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  std::string in = data;
  in.resize((data.size() + 7) / 8 * 8, '\0');
  std::string out(in.size() + 8, '\0');
  int n = 0, tail = 0;
  if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(&out[0]), &n,
                       reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(&out[0]) + n, &tail) != 1)
    return std::string();
  out.resize(static_cast<size_t>(n + tail));
  return out;
}

std::string encodePem(EVP_PKEY* key, int selection) {
  Encoder enc(OSSL_ENCODER_CTX_new_for_pkey(key, selection, "PEM", "type-specific", nullptr));
  unsigned char* data = nullptr;
  size_t length = 0;
  if (!enc || OSSL_ENCODER_CTX_get_num_encoders(enc.get()) == 0 || OSSL_ENCODER_to_data(enc.get(), &data, &length) != 1)
    return std::string();
  std::string pem(reinterpret_cast<char*>(data), length);
  OPENSSL_free(data);
  return pem;
}

bool writeFile(const std::string& path, const std::string& text, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, mode) == 0;
  size_t done = 0;
  while (ok && done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  return ::close(fd) == 0 && ok;
}

}  // namespace

const char* signingKeyValueName() { return "updateKeyFile"; }

std::string builtInSigningKeyPem() {
  std::string pem;
  bool first = true;
  for (const char* line : kKeyLines) {
    if (!first) pem.push_back('\n');
    first = false;
    for (const char* c = line; *c; ++c) pem.push_back(*c);
  }
  return pem;
}

std::string signingKeyPem() {
  std::string value;
  std::string key = QString::fromStdU16String(registryKeyPath()).toStdString();
  if (!platform::RegistryHive::localMachine().readString(key, signingKeyValueName(), &value) || value.empty())
    return builtInSigningKeyPem();
  // A key file is a few kilobytes; a larger file, a folder or a FIFO gives no key.
  constexpr size_t kMaxKeyFileBytes = 64 << 10;
  std::string pem;
  if (!platform::readBoundedFile(value[0] == '/' ? value : platform::linuxPath(value), kMaxKeyFileBytes, &pem))
    return std::string();
  return pem;
}

std::string rsaPrivateKeyOperation(const std::string& data, const std::string& pemKey) {
  if (pemKey.empty()) return std::string();
  Bio source(BIO_new_mem_buf(pemKey.data(), static_cast<int>(pemKey.size())));
  if (!source) return std::string();
  Pkey key(PEM_read_bio_PrivateKey(source.get(), nullptr, noPassphrase, nullptr));
  if (!key || !EVP_PKEY_is_a(key.get(), "RSA")) return std::string();
  PkeyCtx ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1)
    return std::string();
  std::string out(static_cast<size_t>(EVP_PKEY_get_size(key.get())) + 1, '\0');
  size_t length = out.size();
  static const unsigned char nothing = 0;
  const unsigned char* in = data.empty() ? &nothing : reinterpret_cast<const unsigned char*>(data.data());
  if (EVP_PKEY_sign(ctx.get(), reinterpret_cast<unsigned char*>(&out[0]), &length, in, data.size()) != 1)
    return std::string();
  out.resize(length);
  return out;
}

Digest md5Hex(const std::string& data) { return digestOf(EVP_md5(), data); }
Digest sha256Hex(const std::string& data) { return digestOf(EVP_sha256(), data); }

std::string desEcbEncipher(const std::string& data, const std::string& key) { return desEcb(data, key, true); }

std::string desEcbDecipher(const std::string& data, const std::string& key) {
  if (data.size() % 8 != 0) return std::string();
  std::string out = desEcb(data, key, false);
  if (!out.empty()) out.pop_back();
  return out;
}

RsaKeyPair generateRsaKeyPair(unsigned long publicExponent, const std::string& folder) {
  RsaKeyPair pair;
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  Bignum e(BN_new());
  if (!ctx || !e || BN_set_word(e.get(), publicExponent) != 1 || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), 2048) != 1 ||
      EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), e.get()) != 1)
    return pair;
  EVP_PKEY* raw = nullptr;
  if (EVP_PKEY_generate(ctx.get(), &raw) != 1) return pair;
  Pkey key(raw);
  pair.privatePem = encodePem(key.get(), OSSL_KEYMGMT_SELECT_KEYPAIR);
  pair.publicPem = encodePem(key.get(), OSSL_KEYMGMT_SELECT_PUBLIC_KEY);
  if (!pair.ok()) return RsaKeyPair();
  std::string dir = folder.empty() ? std::string(".") : folder;
  writeFile(dir + "/prikey.pem", pair.privatePem, 0600);
  writeFile(dir + "/pubkey.pem", pair.publicPem, 0644);
  return pair;
}
