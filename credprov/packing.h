// Logon buffers for the "Negotiate" package: counted strings, the interactive (unlock) logon and
// the change-password request in their 32-bit Windows layouts, the unpacking of a logon buffer
// handed in by the system, password protection and field descriptor copies.
#pragma once

#include "credprov/common.h"
#include "platform/lsa.h"

namespace credprov {

// Sizes of the packed headers (32-bit layout).
constexpr DWORD kPackedLogonHeaderSize = 36;
constexpr DWORD kPackedChangePasswordHeaderSize = 40;
// The largest logon buffer accepted: the header and three strings of the largest counted length.
constexpr DWORD kMaxPackedLogonSize = kPackedLogonHeaderSize + 3 * 0xFFFF;

HRESULT InitUnicodeString(LPCWSTR source, UNICODE_STRING* out);
HRESULT InitLsaString(const char* source, LSA_STRING* out);
HRESULT InitInteractiveUnlockLogon(LPCWSTR domain, LPCWSTR user, LPCWSTR password,
                                   CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario, KERB_INTERACTIVE_UNLOCK_LOGON* out);
// Task-memory buffers; the caller (the logon UI) frees them.
HRESULT PackInteractiveUnlockLogon(const KERB_INTERACTIVE_UNLOCK_LOGON& logon, BYTE** buffer, DWORD* size);
HRESULT PackChangePasswordRequest(const KERB_CHANGEPASSWORD_REQUEST& request, BYTE** buffer, DWORD* size);

// Reads a packed logon buffer: the message type and the three strings, whose Buffer pointers
// point into buffer (null for an empty string at offset 0). False, with *out untouched, when the
// buffer is shorter than the header or larger than kMaxPackedLogonSize, or a string is not wholly
// inside the buffer after the header, has an odd offset or length, a length above its maximum, or
// overlaps another string. buffer must be 2-byte aligned.
bool UnpackInteractiveUnlockLogonInPlace(BYTE* buffer, DWORD size, KERB_INTERACTIVE_UNLOCK_LOGON* out);

HRESULT ProtectPasswordIfNecessary(LPWSTR password, CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario, LPWSTR* out);
HRESULT ProtectPassword(LPWSTR password, LPWSTR* out);
HRESULT LookupNegotiatePackage(ULONG* packageId);

HRESULT CoAllocFieldDescriptorCopy(const CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR& source,
                                   CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR** out);
HRESULT CopyFieldDescriptor(const CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR& source,
                            CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR* destination);

}  // namespace credprov
