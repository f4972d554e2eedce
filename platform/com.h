// COM basics for the logon side: result codes, GUIDs, IUnknown, IClassFactory, task memory and
// the shell's string copy. Windows text is UTF-16 (char16_t). Layouts follow the COM binary
// conventions: an interface is a table of virtual operations in a fixed slot order, with no
// virtual destructor.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

using HRESULT = int32_t;
using ULONG = uint32_t;
using DWORD = uint32_t;
using BOOL = int32_t;
using BYTE = uint8_t;
using WCHAR = char16_t;
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;
using UINT_PTR = uintptr_t;
using HANDLE = void*;
using HWND = void*;
using HINSTANCE = void*;
using NTSTATUS = int32_t;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
// ERROR_INSUFFICIENT_BUFFER as HRESULT, the result of the safe string copies.
constexpr HRESULT STRSAFE_E_INSUFFICIENT_BUFFER = static_cast<HRESULT>(0x8007007Au);

// Windows error codes used on the logon side.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
constexpr DWORD ERROR_ARITHMETIC_OVERFLOW = 534;
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr HRESULT HRESULT_FROM_WIN32(DWORD error) {
  return static_cast<int32_t>(error) <= 0 ? static_cast<HRESULT>(error)
                                          : static_cast<HRESULT>((error & 0xFFFFu) | 0x80070000u);
}
// An NTSTATUS carried as HRESULT: the status with the facility bit 28 set.
constexpr HRESULT HRESULT_FROM_NT(NTSTATUS status) {
  return static_cast<HRESULT>(static_cast<uint32_t>(status) | 0x10000000u);
}

// The last Windows error of the calling thread (GetLastError / SetLastError).
DWORD GetLastError();
void SetLastError(DWORD error);

// A GUID as Windows keeps it: 16 bytes, the first three fields little-endian numbers.
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID must be 16 bytes");
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

bool operator==(const GUID& a, const GUID& b);
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool IsEqualGUID(const GUID& a, const GUID& b) { return a == b; }
// "{b84ca702-35a8-4e67-8d2a-6c2807b297d3}" (lower case, with braces).
std::string guidToString(const GUID& guid);
// Parses the form above (braces optional, any case); false when the text is not a GUID.
bool guidFromString(const std::string& text, GUID* guid);

constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
 public:
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// The exported entry points of an in-process server.
using DllGetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID riid, void** ppv);
using DllCanUnloadNowFn = HRESULT (*)();

// One row of a QueryInterface table: the interface id and the offset of that interface inside the
// object (0 for single inheritance). The table ends with a row whose iid is null.
struct QITAB {
  const IID* iid;
  ptrdiff_t offset;
};
// Answers riid from the table (IUnknown is answered by the first row); AddRefs the result.
HRESULT QISearch(void* object, const QITAB* table, REFIID riid, void** ppv);

// Task memory (CoTaskMemAlloc / CoTaskMemFree); CoTaskMemFree(nullptr) does nothing.
void* CoTaskMemAlloc(size_t bytes);
void CoTaskMemFree(void* p);
// A task-memory copy of a NUL-terminated UTF-16 string (SHStrDupW). Null source: E_INVALIDARG.
HRESULT SHStrDupW(LPCWSTR source, LPWSTR* copy);

// Length in characters of a NUL-terminated UTF-16 string (wcslen).
size_t wcslen16(LPCWSTR s);
// Overwrites n bytes with zeros in a way the compiler does not remove (SecureZeroMemory).
void SecureZeroMemory(void* p, size_t n);
// Zeros the characters of a UTF-16 string, then frees it with CoTaskMemFree.
void CoTaskMemFreeWiped(LPWSTR s);

// Interlocked operations on a 32-bit counter; return the new value.
inline int32_t InterlockedIncrement(std::atomic<int32_t>* v) { return v->fetch_add(1) + 1; }
inline int32_t InterlockedDecrement(std::atomic<int32_t>* v) { return v->fetch_sub(1) - 1; }

}  // namespace platform
