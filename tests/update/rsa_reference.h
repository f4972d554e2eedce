// The RSA block-type-1 operation done by hand with big numbers, as a second path to check the
// product's helpers and to read the update report back as the server would.
#pragma once

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/evp.h>

#include <string>

namespace updatetest {

struct RsaNumbers {
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  BIGNUM* d = nullptr;  // null for a public key
  RsaNumbers() = default;
  RsaNumbers(const RsaNumbers&) = delete;
  RsaNumbers& operator=(const RsaNumbers&) = delete;
  ~RsaNumbers() {
    BN_free(n);
    BN_free(e);
    BN_clear_free(d);
  }
  int bytes() const { return n ? BN_num_bytes(n) : 0; }
};

// Reads any PEM form of an RSA key (private, "RSA PUBLIC KEY", "PUBLIC KEY").
inline bool readRsaNumbers(const std::string& pem, RsaNumbers* out) {
  EVP_PKEY* key = nullptr;
  OSSL_DECODER_CTX* dec = OSSL_DECODER_CTX_new_for_pkey(&key, "PEM", nullptr, "RSA", 0, nullptr, nullptr);
  const unsigned char* data = reinterpret_cast<const unsigned char*>(pem.data());
  size_t length = pem.size();
  bool ok = dec && OSSL_DECODER_from_data(dec, &data, &length) == 1 && key;
  OSSL_DECODER_CTX_free(dec);
  if (ok) {
    ok = EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &out->n) == 1 &&
         EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &out->e) == 1;
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_D, &out->d);
  }
  EVP_PKEY_free(key);
  return ok;
}

inline std::string modExp(const std::string& value, const BIGNUM* exponent, const RsaNumbers& k) {
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM* m = BN_bin2bn(reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()), nullptr);
  BIGNUM* r = BN_new();
  std::string out(static_cast<size_t>(k.bytes()), '\0');
  if (!BN_mod_exp(r, m, exponent, k.n, ctx) ||
      BN_bn2binpad(r, reinterpret_cast<unsigned char*>(&out[0]), k.bytes()) != k.bytes())
    out.clear();
  BN_free(r);
  BN_free(m);
  BN_CTX_free(ctx);
  return out;
}

// 00 01 FF .. FF 00 data, raised to d: what the private-key operation must give.
inline std::string expectedPrivateBlock(const std::string& data, const RsaNumbers& k) {
  std::string block;
  block += '\0';
  block += '\x01';
  block.append(static_cast<size_t>(k.bytes()) - 3 - data.size(), '\xff');
  block += '\0';
  block += data;
  return modExp(block, k.d, k);
}

// The data inside a block made with the private key, read with the public exponent; "<bad block>"
// when the padding is not block type 1.
inline std::string recoverData(const std::string& cipher, const RsaNumbers& k) {
  if (static_cast<int>(cipher.size()) != k.bytes()) return "<bad block>";
  std::string block = modExp(cipher, k.e, k);
  if (block.size() < 11 || block[0] != '\0' || block[1] != '\x01') return "<bad block>";
  size_t i = 2;
  while (i < block.size() && block[i] == '\xff') ++i;
  if (i < 10 || i >= block.size() || block[i] != '\0') return "<bad block>";
  return block.substr(i + 1);
}

}  // namespace updatetest
