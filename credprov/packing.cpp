#include "credprov/packing.h"

#include <cstring>

#include "platform/credprotect.h"

namespace credprov {

namespace {

void put32(BYTE* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
void put16(BYTE* p, uint16_t v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
uint32_t get32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t get16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Writes the counted string header at `at` (length, maximum length, offset) and its characters
// as UTF-16LE at *end, then advances *end.
void packString(BYTE* buffer, DWORD at, const UNICODE_STRING& s, DWORD* end) {
  put16(buffer + at, s.Length);
  put16(buffer + at + 2, s.Length);
  put32(buffer + at + 4, *end);
  for (uint16_t i = 0; i < s.Length / 2; ++i) put16(buffer + *end + 2 * i, static_cast<uint16_t>(s.Buffer[i]));
  *end += s.Length;
}

}  // namespace

HRESULT InitUnicodeString(LPCWSTR source, UNICODE_STRING* out) {
  if (!source || !out) return E_INVALIDARG;
  size_t bytes = wcslen16(source) * sizeof(char16_t);
  if (bytes > 0xFFFF) return HRESULT_FROM_WIN32(ERROR_ARITHMETIC_OVERFLOW);
  out->Length = static_cast<uint16_t>(bytes);
  out->MaximumLength = out->Length;
  out->Buffer = const_cast<char16_t*>(source);
  return S_OK;
}

HRESULT InitLsaString(const char* source, LSA_STRING* out) {
  if (!source || !out) return E_INVALIDARG;
  size_t n = std::strlen(source);
  if (n >= 0xFFFF) return HRESULT_FROM_WIN32(ERROR_ARITHMETIC_OVERFLOW);
  out->Length = static_cast<uint16_t>(n);
  out->MaximumLength = static_cast<uint16_t>(n + 1);
  out->Buffer = const_cast<char*>(source);
  return S_OK;
}

HRESULT InitInteractiveUnlockLogon(LPCWSTR domain, LPCWSTR user, LPCWSTR password,
                                   CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario, KERB_INTERACTIVE_UNLOCK_LOGON* out) {
  if (!out) return E_INVALIDARG;
  KERB_INTERACTIVE_UNLOCK_LOGON kiul;
  std::memset(&kiul, 0, sizeof kiul);
  HRESULT hr = InitUnicodeString(domain, &kiul.Logon.LogonDomainName);
  if (SUCCEEDED(hr)) hr = InitUnicodeString(user, &kiul.Logon.UserName);
  if (SUCCEEDED(hr)) hr = InitUnicodeString(password, &kiul.Logon.Password);
  if (FAILED(hr)) return hr;
  switch (scenario) {
    case CPUS_LOGON:
      kiul.Logon.MessageType = KerbInteractiveLogon;
      break;
    case CPUS_UNLOCK_WORKSTATION:
      kiul.Logon.MessageType = KerbWorkstationUnlockLogon;
      break;
    case CPUS_CREDUI:
      kiul.Logon.MessageType = 0;
      break;
    default:
      return E_FAIL;
  }
  *out = kiul;
  return S_OK;
}

HRESULT PackInteractiveUnlockLogon(const KERB_INTERACTIVE_UNLOCK_LOGON& logon, BYTE** buffer, DWORD* size) {
  if (!buffer || !size) return E_INVALIDARG;
  *buffer = nullptr;
  *size = 0;
  const KERB_INTERACTIVE_LOGON& l = logon.Logon;
  DWORD total = kPackedLogonHeaderSize + l.LogonDomainName.Length + l.UserName.Length + l.Password.Length;
  auto* p = static_cast<BYTE*>(CoTaskMemAlloc(total));
  if (!p) return E_OUTOFMEMORY;
  std::memset(p, 0, kPackedLogonHeaderSize);
  put32(p, l.MessageType);
  DWORD end = kPackedLogonHeaderSize;
  packString(p, 4, l.LogonDomainName, &end);
  packString(p, 12, l.UserName, &end);
  packString(p, 20, l.Password, &end);
  // Bytes 28..35: the logon id, left zero.
  *buffer = p;
  *size = total;
  return S_OK;
}

HRESULT PackChangePasswordRequest(const KERB_CHANGEPASSWORD_REQUEST& r, BYTE** buffer, DWORD* size) {
  if (!buffer || !size) return E_INVALIDARG;
  *buffer = nullptr;
  *size = 0;
  DWORD total = kPackedChangePasswordHeaderSize + r.DomainName.Length + r.AccountName.Length + r.OldPassword.Length +
                r.NewPassword.Length;
  auto* p = static_cast<BYTE*>(CoTaskMemAlloc(total));
  if (!p) return E_OUTOFMEMORY;
  std::memset(p, 0, kPackedChangePasswordHeaderSize);
  put32(p, r.MessageType);
  p[36] = r.Impersonating;
  DWORD end = kPackedChangePasswordHeaderSize;
  packString(p, 4, r.DomainName, &end);
  packString(p, 12, r.AccountName, &end);
  packString(p, 20, r.OldPassword, &end);
  packString(p, 28, r.NewPassword, &end);
  *buffer = p;
  *size = total;
  return S_OK;
}

bool UnpackInteractiveUnlockLogonInPlace(BYTE* buffer, DWORD size, KERB_INTERACTIVE_UNLOCK_LOGON* out) {
  if (!buffer || !out || size < kPackedLogonHeaderSize || size > kMaxPackedLogonSize) return false;
  if (reinterpret_cast<uintptr_t>(buffer) % alignof(char16_t) != 0) return false;
  struct Range {
    uint16_t length, maximum;
    uint32_t offset;
  } r[3];
  for (int i = 0; i < 3; ++i) {
    const BYTE* h = buffer + 4 + 8 * i;
    r[i] = Range{get16(h), get16(h + 2), get32(h + 4)};
    uint64_t end = static_cast<uint64_t>(r[i].offset) + r[i].maximum;
    if (r[i].length > r[i].maximum || end > size) return false;
    if (r[i].offset == 0) {
      if (r[i].maximum != 0) return false;  // no characters without a place for them
      continue;
    }
    if (r[i].offset < kPackedLogonHeaderSize || r[i].offset % 2 || r[i].length % 2 || r[i].maximum % 2) return false;
  }
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j) {
      if (!r[i].maximum || !r[j].maximum) continue;
      uint64_t ai = r[i].offset, bi = ai + r[i].maximum, aj = r[j].offset, bj = aj + r[j].maximum;
      if (ai < bj && aj < bi) return false;
    }
  KERB_INTERACTIVE_UNLOCK_LOGON k;
  std::memset(&k, 0, sizeof k);
  k.Logon.MessageType = get32(buffer);
  UNICODE_STRING* s[3] = {&k.Logon.LogonDomainName, &k.Logon.UserName, &k.Logon.Password};
  for (int i = 0; i < 3; ++i) {
    s[i]->Length = r[i].length;
    s[i]->MaximumLength = r[i].maximum;
    s[i]->Buffer = r[i].offset ? reinterpret_cast<char16_t*>(buffer + r[i].offset) : nullptr;
  }
  k.LogonId.LowPart = get32(buffer + 28);
  k.LogonId.HighPart = static_cast<int32_t>(get32(buffer + 32));
  *out = k;
  return true;
}

HRESULT ProtectPassword(LPWSTR password, LPWSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  LPWSTR copy = nullptr;
  HRESULT hr = SHStrDupW(password, &copy);
  if (FAILED(hr)) return hr;
  DWORD cch = static_cast<DWORD>(wcslen16(copy) + 1);
  DWORD needed = 0;
  if (!CredProtectW(FALSE, copy, cch, nullptr, &needed, nullptr)) {
    DWORD error = GetLastError();
    if (error == ERROR_INSUFFICIENT_BUFFER && needed > 0) {
      auto* protectedText = static_cast<LPWSTR>(CoTaskMemAlloc(needed * sizeof(char16_t)));
      if (!protectedText) {
        hr = E_OUTOFMEMORY;
      } else if (CredProtectW(FALSE, copy, cch, protectedText, &needed, nullptr)) {
        *out = protectedText;
        hr = S_OK;
      } else {
        hr = HRESULT_FROM_WIN32(GetLastError());
        CoTaskMemFree(protectedText);
      }
    } else {
      hr = HRESULT_FROM_WIN32(error);
    }
  } else {
    hr = E_UNEXPECTED;  // a protection that needs no buffer cannot be
  }
  CoTaskMemFreeWiped(copy);
  return hr;
}

HRESULT ProtectPasswordIfNecessary(LPWSTR password, CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario, LPWSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!password || !*password) return SHStrDupW(u"", out);
  LPWSTR copy = nullptr;
  HRESULT hr = SHStrDupW(password, &copy);
  if (FAILED(hr)) return hr;
  CRED_PROTECTION_TYPE type = CredUnprotected;
  bool alreadyProtected = CredIsProtectedW(copy, &type) && type != CredUnprotected;
  if (alreadyProtected || scenario == CPUS_CREDUI)
    hr = SHStrDupW(copy, out);
  else
    hr = ProtectPassword(copy, out);
  CoTaskMemFreeWiped(copy);
  return hr;
}

HRESULT LookupNegotiatePackage(ULONG* packageId) {
  if (!packageId) return E_INVALIDARG;
  HANDLE lsa = nullptr;
  NTSTATUS status = LsaConnectUntrusted(&lsa);
  if (status != STATUS_SUCCESS) return HRESULT_FROM_NT(status);
  LSA_STRING name;
  InitLsaString("Negotiate", &name);
  ULONG id = 0;
  status = LsaLookupAuthenticationPackage(lsa, &name, &id);
  if (status == STATUS_SUCCESS) *packageId = id;
  LsaDeregisterLogonProcess(lsa);
  return HRESULT_FROM_NT(status);
}

HRESULT CopyFieldDescriptor(const CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR& source,
                            CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR* destination) {
  if (!destination) return E_INVALIDARG;
  CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR d = source;
  d.pszLabel = nullptr;
  if (source.pszLabel) {
    HRESULT hr = SHStrDupW(source.pszLabel, &d.pszLabel);
    if (FAILED(hr)) return hr;
  }
  *destination = d;
  return S_OK;
}

HRESULT CoAllocFieldDescriptorCopy(const CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR& source,
                                   CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  auto* d =
      static_cast<CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR*>(CoTaskMemAlloc(sizeof(CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR)));
  if (!d) return E_OUTOFMEMORY;
  HRESULT hr = CopyFieldDescriptor(source, d);
  if (FAILED(hr)) {
    CoTaskMemFree(d);
    return hr;
  }
  *out = d;
  return S_OK;
}

}  // namespace credprov
