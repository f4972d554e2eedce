// The in-process server: DllGetClassObject, DllCanUnloadNow, the class factory, the module
// reference count, DllMain and the debug output.
#include <dlfcn.h>

#include <cstdio>
#include <new>

#include "credprov/common.h"
#include "credprov/provider.h"
#include "credprov/workercontrol.h"
#include "platform/sysinfo.h"

namespace credprov {

namespace {

std::atomic<int32_t> g_moduleRefs{0};
std::atomic<HINSTANCE> g_module{nullptr};

class CClassFactory final : public IClassFactory {
 public:
  CClassFactory() = default;

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    static const QITAB table[] = {{&IID_IClassFactory, 0}, {nullptr, 0}};
    return QISearch(static_cast<IClassFactory*>(this), table, riid, ppv);
  }
  ULONG AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG Release() override {
    int32_t count = InterlockedDecrement(&refs_);
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (outer) {
      if (ppv) *ppv = nullptr;
      return CLASS_E_NOAGGREGATION;
    }
    return CreateProviderInstance(riid, ppv);
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock)
      ModuleAddRef();
    else
      ModuleRelease();
    return S_OK;
  }

 private:
  ~CClassFactory() = default;
  std::atomic<int32_t> refs_{1};
};

HRESULT GetProviderClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (clsid != CLSID_FingerprintCredentialProvider) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) CClassFactory();
  if (!factory) return E_OUTOFMEMORY;
  HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

constexpr DWORD DLL_PROCESS_ATTACH = 1;

BOOL DllMain(HINSTANCE instance, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    // Thread attach and detach notifications do not exist here; nothing to turn off.
    registerTileImage(instance);
  }
  g_module = instance;
  return TRUE;
}

// Runs when the library is loaded, as the loader's process attach would.
__attribute__((constructor)) void onLibraryLoad() {
  Dl_info info{};
  HINSTANCE self = nullptr;
  if (dladdr(reinterpret_cast<void*>(&onLibraryLoad), &info)) self = info.dli_fbase;
  DllMain(self, DLL_PROCESS_ATTACH, nullptr);
}

}  // namespace

void ModuleAddRef() { InterlockedIncrement(&g_moduleRefs); }
void ModuleRelease() { InterlockedDecrement(&g_moduleRefs); }
int32_t moduleReferenceCount() { return g_moduleRefs.load(); }

HINSTANCE moduleHandle() { return g_module.load(); }
void setModuleHandle(HINSTANCE module) { g_module = module; }

void debugLog(const char* text) { OutputDebugStringA(text); }

void debugLogf(const char* format, ...) {
  char buf[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  OutputDebugStringA(buf);
}

}  // namespace credprov

extern "C" __attribute__((visibility("default"))) platform::HRESULT DllGetClassObject(const platform::CLSID& clsid,
                                                                                      const platform::IID& riid,
                                                                                      void** ppv) {
  return credprov::GetProviderClassObject(clsid, riid, ppv);
}

extern "C" __attribute__((visibility("default"))) platform::HRESULT DllCanUnloadNow() {
  // Not while a thread of the library still runs (the fingerprint logon thread, its cancel watch,
  // the banner's threads).
  return credprov::moduleReferenceCount() <= 0 && !credprov::libraryThreadsRunning() ? platform::S_OK
                                                                                     : platform::S_FALSE;
}
