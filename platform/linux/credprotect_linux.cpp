#include "platform/credprotect.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace platform {

namespace {

constexpr char kPrefix[] = "@@T";
constexpr size_t kPrefixLen = 3;
constexpr size_t kKeyLen = 32;
constexpr size_t kNonceLen = 12;
constexpr size_t kTagLen = 16;
constexpr char kAad[] = "tessaly credential protection";
constexpr DWORD kMaxCredentialChars = 0x10000;

// A byte buffer that is wiped when it goes.
struct Secret {
  std::vector<uint8_t> bytes;
  ~Secret() {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  }
};

bool readKeyFile(const std::string& path, Secret* key) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size == kKeyLen;
  if (ok) {
    key->bytes.assign(kKeyLen, 0);
    ok = ::read(fd, key->bytes.data(), kKeyLen) == static_cast<ssize_t>(kKeyLen);
  }
  ::close(fd);
  return ok;
}

// The machine key: read, or made once (written beside and linked into place, so that two
// processes making it at once end up with the same key).
bool machineKey(Secret* key) {
  std::string dir = machinePath("secrets");
  std::string path = dir + "/credprotect.key";
  if (readKeyFile(path, key)) return true;
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  ::chmod(dir.c_str(), 0700);
  Secret fresh;
  fresh.bytes.assign(kKeyLen, 0);
  if (RAND_bytes(fresh.bytes.data(), kKeyLen) != 1) return false;
  std::string tmp =
      path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(reinterpret_cast<uintptr_t>(&fresh));
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::write(fd, fresh.bytes.data(), kKeyLen) == static_cast<ssize_t>(kKeyLen) && ::fsync(fd) == 0;
  ::close(fd);
  if (ok) ::link(tmp.c_str(), path.c_str());  // EEXIST: another process was first; take its key
  ::unlink(tmp.c_str());
  return readKeyFile(path, key);
}

const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string base64url(const std::vector<uint8_t>& in) {
  std::string out;
  size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    for (int s = 18; s >= 0; s -= 6) out.push_back(kB64[(v >> s) & 63]);
  }
  size_t rest = in.size() - i;
  if (rest == 1) {
    uint32_t v = in[i] << 16;
    out.push_back(kB64[(v >> 18) & 63]);
    out.push_back(kB64[(v >> 12) & 63]);
  } else if (rest == 2) {
    uint32_t v = (in[i] << 16) | (in[i + 1] << 8);
    out.push_back(kB64[(v >> 18) & 63]);
    out.push_back(kB64[(v >> 12) & 63]);
    out.push_back(kB64[(v >> 6) & 63]);
  }
  return out;
}

bool unbase64url(const char16_t* in, size_t n, std::vector<uint8_t>* out) {
  out->clear();
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < n; ++i) {
    char16_t c = in[i];
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '-')
      v = 62;
    else if (c == '_')
      v = 63;
    else
      return false;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out->push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  return n % 4 != 1;
}

size_t charsOf(LPCWSTR s, DWORD cch) {
  // cch counts the NUL; the text ends at the first NUL within cch.
  size_t n = 0;
  while (n < cch && s[n]) ++n;
  return n;
}

bool hasPrefix(LPCWSTR s, size_t n) {
  if (n < kPrefixLen) return false;
  for (size_t i = 0; i < kPrefixLen; ++i)
    if (s[i] != static_cast<char16_t>(kPrefix[i])) return false;
  return true;
}

// Opens a protected text; false when it is not one this machine's key opens.
bool open(LPCWSTR s, size_t n, Secret* plain, CRED_PROTECTION_TYPE* type) {
  if (!hasPrefix(s, n)) return false;
  std::vector<uint8_t> blob;
  if (!unbase64url(s + kPrefixLen, n - kPrefixLen, &blob)) return false;
  if (blob.size() < 1 + kNonceLen + kTagLen) return false;
  uint8_t typeByte = blob[0];
  if (typeByte != CredUserProtection && typeByte != CredForSystemProtection) return false;
  Secret key;
  if (!machineKey(&key)) return false;
  size_t ctLen = blob.size() - 1 - kNonceLen - kTagLen;
  plain->bytes.assign(ctLen + 1, 0);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  bool ok =
      ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) == 1 &&
      EVP_DecryptInit_ex(ctx, nullptr, nullptr, key.bytes.data(), blob.data() + 1) == 1 &&
      EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const uint8_t*>(kAad), sizeof kAad - 1) == 1 &&
      EVP_DecryptUpdate(ctx, nullptr, &len, blob.data(), 1) == 1 &&
      EVP_DecryptUpdate(ctx, plain->bytes.data(), &len, blob.data() + 1 + kNonceLen, static_cast<int>(ctLen)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagLen, blob.data() + 1 + kNonceLen + ctLen) == 1;
  int fin = 0;
  ok = ok && EVP_DecryptFinal_ex(ctx, plain->bytes.data() + len, &fin) == 1;
  EVP_CIPHER_CTX_free(ctx);
  OPENSSL_cleanse(blob.data(), blob.size());
  if (!ok || ctLen % 2 != 0) return false;
  plain->bytes.resize(ctLen);
  if (type) *type = static_cast<CRED_PROTECTION_TYPE>(typeByte);
  return true;
}

BOOL copyOut(const char16_t* text, size_t n, LPWSTR out, DWORD* pcchMaxChars) {
  if (!out || *pcchMaxChars < n + 1) {
    *pcchMaxChars = static_cast<DWORD>(n + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(out, text, n * sizeof(char16_t));
  out[n] = 0;
  *pcchMaxChars = static_cast<DWORD>(n + 1);
  return TRUE;
}

}  // namespace

BOOL CredProtectW(BOOL asSelf, LPWSTR credentials, DWORD cchCredentials, LPWSTR out, DWORD* pcchMaxChars,
                  CRED_PROTECTION_TYPE* protectionType) {
  if (!credentials || !pcchMaxChars || cchCredentials > kMaxCredentialChars) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size_t n = charsOf(credentials, cchCredentials);
  // The size of the protected text depends only on the length, so it can be told before enciphering.
  size_t blobLen = 1 + kNonceLen + n * 2 + kTagLen;
  size_t needed = kPrefixLen + (blobLen * 4 + 2) / 3 + 1;
  if (!out || *pcchMaxChars < needed) {
    *pcchMaxChars = static_cast<DWORD>(needed);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  Secret key;
  if (!machineKey(&key)) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  Secret plain;
  plain.bytes.resize(n * 2);
  for (size_t i = 0; i < n; ++i) {
    plain.bytes[2 * i] = static_cast<uint8_t>(credentials[i]);
    plain.bytes[2 * i + 1] = static_cast<uint8_t>(credentials[i] >> 8);
  }
  CRED_PROTECTION_TYPE type = asSelf ? CredUserProtection : CredForSystemProtection;
  std::vector<uint8_t> blob(blobLen, 0);
  blob[0] = static_cast<uint8_t>(type);
  if (RAND_bytes(blob.data() + 1, kNonceLen) != 1) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0, fin = 0;
  uint8_t* ct = blob.data() + 1 + kNonceLen;
  bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.bytes.data(), blob.data() + 1) == 1 &&
            EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const uint8_t*>(kAad), sizeof kAad - 1) == 1 &&
            EVP_EncryptUpdate(ctx, nullptr, &len, blob.data(), 1) == 1 &&
            (n == 0 || EVP_EncryptUpdate(ctx, ct, &len, plain.bytes.data(), static_cast<int>(n * 2)) == 1) &&
            EVP_EncryptFinal_ex(ctx, ct + (n ? len : 0), &fin) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagLen, ct + n * 2) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  std::string text = std::string(kPrefix) + base64url(blob);
  for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<unsigned char>(text[i]);
  out[text.size()] = 0;
  *pcchMaxChars = static_cast<DWORD>(text.size() + 1);
  if (protectionType) *protectionType = type;
  return TRUE;
}

BOOL CredIsProtectedW(LPWSTR credentials, CRED_PROTECTION_TYPE* protectionType) {
  if (!credentials || !protectionType) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size_t n = wcslen16(credentials);
  Secret plain;
  CRED_PROTECTION_TYPE type = CredUnprotected;
  if (n > kMaxCredentialChars * 4 || !open(credentials, n, &plain, &type)) type = CredUnprotected;
  *protectionType = type;
  return TRUE;
}

BOOL CredUnprotectW(BOOL asSelf, LPWSTR protectedCredentials, DWORD cchProtected, LPWSTR out, DWORD* pcchMaxChars) {
  if (!protectedCredentials || !pcchMaxChars) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size_t n = charsOf(protectedCredentials, cchProtected);
  if (!hasPrefix(protectedCredentials, n)) return copyOut(protectedCredentials, n, out, pcchMaxChars);
  Secret plain;
  CRED_PROTECTION_TYPE type = CredUnprotected;
  if (!open(protectedCredentials, n, &plain, &type)) {
    // Not a protected text of this machine: a text that only looks like one is given back as it is.
    std::vector<uint8_t> blob;
    if (!unbase64url(protectedCredentials + kPrefixLen, n - kPrefixLen, &blob) || blob.size() < 1 + kNonceLen + kTagLen)
      return copyOut(protectedCredentials, n, out, pcchMaxChars);
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  size_t chars = plain.bytes.size() / 2;
  std::u16string text(chars, u'\0');
  for (size_t i = 0; i < chars; ++i)
    text[i] = static_cast<char16_t>(plain.bytes[2 * i] | (plain.bytes[2 * i + 1] << 8));
  BOOL ok = copyOut(text.data(), chars, out, pcchMaxChars);
  OPENSSL_cleanse(&text[0], text.size() * sizeof(char16_t));
  return ok;
}

}  // namespace platform
