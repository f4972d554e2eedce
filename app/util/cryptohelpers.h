// Cryptographic helpers over OpenSSL's libcrypto: the key and the RSA private-key operation with
// which the update check enciphers its report, and a few digest, DES and key-generation helpers.
// Byte strings are std::string (they may hold zero bytes). No helper reports errors in words:
// every failure gives empty bytes. Nothing here logs a key.
#pragma once

#include <string>

// The report key in PEM form. It is read from the PEM file named by the HKLM product key's
// string value "updateKeyFile" (a Windows or Linux path); when that value is missing or empty,
// the built-in key is used. A named file that cannot be read gives an empty text.
std::string signingKeyPem();
// The built-in report key (a 2048-bit RSA private key, 1674 characters), built anew on every call.
std::string builtInSigningKeyPem();
const char* signingKeyValueName();  // "updateKeyFile"

// The RSA private-key operation with PKCS #1 v1.5 block type 1 padding over all bytes of data
// (at most the modulus length minus 11). The result is as long as the modulus; empty when the key
// is not a readable, unencrypted RSA private key, the data is too long, or OpenSSL fails.
std::string rsaPrivateKeyOperation(const std::string& data, const std::string& pemKey);

struct Digest {
  std::string raw;  // the digest bytes
  std::string hex;  // two lower-case hexadecimal digits per byte
};
Digest md5Hex(const std::string& data);
Digest sha256Hex(const std::string& data);

// Single DES in ECB mode. The key is the first 8 bytes of the key text (a shorter text is filled
// with zero bytes). Enciphering fills the last block with zero bytes; empty data gives empty bytes.
std::string desEcbEncipher(const std::string& data, const std::string& key);
// Deciphers block by block and drops the last byte of the result. Empty bytes when the data is
// empty or not a whole number of 8-byte blocks.
std::string desEcbDecipher(const std::string& data, const std::string& key);

struct RsaKeyPair {
  std::string privatePem;  // "-----BEGIN RSA PRIVATE KEY-----" ...
  std::string publicPem;   // "-----BEGIN RSA PUBLIC KEY-----" ...
  bool ok() const { return !privatePem.empty() && !publicPem.empty(); }
};
// A new 2048-bit key pair with the given public exponent (3 or 65537), also written to
// <folder>/prikey.pem (readable by its owner only) and <folder>/pubkey.pem. When the files cannot
// be written the pair is still returned.
RsaKeyPair generateRsaKeyPair(unsigned long publicExponent = 65537, const std::string& folder = ".");
