#include "platform/com.h"

#include <openssl/crypto.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

std::string guidToString(const GUID& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

bool guidFromString(const std::string& text, GUID* guid) {
  std::string t = text;
  if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
  if (t.size() != 36) return false;
  std::string hex;
  for (size_t i = 0; i < t.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash) {
      if (t[i] != '-') return false;
      continue;
    }
    if (!std::isxdigit(static_cast<unsigned char>(t[i]))) return false;
    hex.push_back(t[i]);
  }
  auto num = [&](size_t pos, size_t len) { return std::strtoul(hex.substr(pos, len).c_str(), nullptr, 16); };
  GUID g{};
  g.Data1 = static_cast<uint32_t>(num(0, 8));
  g.Data2 = static_cast<uint16_t>(num(8, 4));
  g.Data3 = static_cast<uint16_t>(num(12, 4));
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<uint8_t>(num(16 + 2 * i, 2));
  if (guid) *guid = g;
  return true;
}

HRESULT QISearch(void* object, const QITAB* table, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!object || !table || !table[0].iid) return E_NOINTERFACE;
  const QITAB* hit = nullptr;
  if (riid == IID_IUnknown) {
    hit = &table[0];
  } else {
    for (const QITAB* row = table; row->iid; ++row) {
      if (*row->iid == riid) {
        hit = row;
        break;
      }
    }
  }
  if (!hit) return E_NOINTERFACE;
  IUnknown* unk = reinterpret_cast<IUnknown*>(static_cast<char*>(object) + hit->offset);
  unk->AddRef();
  *ppv = unk;
  return S_OK;
}

void* CoTaskMemAlloc(size_t bytes) { return std::malloc(bytes ? bytes : 1); }
void CoTaskMemFree(void* p) { std::free(p); }

size_t wcslen16(LPCWSTR s) {
  size_t n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

HRESULT SHStrDupW(LPCWSTR source, LPWSTR* copy) {
  if (!copy) return E_INVALIDARG;
  *copy = nullptr;
  if (!source) return E_INVALIDARG;
  size_t n = wcslen16(source);
  auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((n + 1) * sizeof(char16_t)));
  if (!p) return E_OUTOFMEMORY;
  std::memcpy(p, source, (n + 1) * sizeof(char16_t));
  *copy = p;
  return S_OK;
}

void SecureZeroMemory(void* p, size_t n) {
  if (p && n) OPENSSL_cleanse(p, n);
}

void CoTaskMemFreeWiped(LPWSTR s) {
  if (!s) return;
  SecureZeroMemory(s, wcslen16(s) * sizeof(char16_t));
  CoTaskMemFree(s);
}

}  // namespace platform
