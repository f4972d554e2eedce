// Credential protection (CredProtectW / CredIsProtectedW / CredUnprotectW): a password becomes a
// printable text enciphered under the machine's key, so that only this machine can read it back.
// The key is 32 random bytes in <machine>/secrets/credprotect.key, made on first use, readable only
// by its owner. The protected form is "@@T" followed by base64url(nonce | ciphertext | tag) of
// AES-256-GCM over the UTF-16LE characters. Nothing here logs a password.
#pragma once

#include "platform/com.h"

namespace platform {

enum CRED_PROTECTION_TYPE : int32_t {
  CredUnprotected = 0,
  CredUserProtection = 1,
  CredTrustedProtection = 2,
  CredForSystemProtection = 3,
};

// cchCredentials counts the characters of credentials including its NUL. With out null or
// *pcchMaxChars too small: FALSE, last error ERROR_INSUFFICIENT_BUFFER and *pcchMaxChars set to
// the characters needed (NUL included). On success *pcchMaxChars is the characters written.
// asSelf chooses user protection, else protection for the system; both use the machine key.
BOOL CredProtectW(BOOL asSelf, LPWSTR credentials, DWORD cchCredentials, LPWSTR out, DWORD* pcchMaxChars,
                  CRED_PROTECTION_TYPE* protectionType);
// TRUE with *protectionType set: CredUnprotected for any text that is not a protected form that
// this machine's key opens. FALSE (ERROR_INVALID_PARAMETER) for a null argument.
BOOL CredIsProtectedW(LPWSTR credentials, CRED_PROTECTION_TYPE* protectionType);
// The reverse of CredProtectW; the same buffer rules. A text that is not protected is copied as it
// is (as Windows does). A protected text that does not open: FALSE, ERROR_INVALID_DATA.
BOOL CredUnprotectW(BOOL asSelf, LPWSTR protectedCredentials, DWORD cchProtected, LPWSTR out, DWORD* pcchMaxChars);

}  // namespace platform
