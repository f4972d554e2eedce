#include "credprov/provider.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "credprov/helpers.h"
#include "credprov/logonworker.h"
#include "credprov/packing.h"
#include "platform/accounts.h"
#include "platform/codepage.h"

namespace credprov {

std::atomic<bool> AutoLogonFlag{false};
std::atomic<bool> WorkerStopFlag{false};

namespace {

// Process-wide: the tiles made for logon/unlock and for change password, and the one worker.
std::atomic<bool> g_logonTilesMade{false};
std::atomic<bool> g_changePasswordTileMade{false};
std::mutex g_workerMutex;
bool g_workerStarted = false;
std::unique_ptr<LogonWorker> g_worker;
CFingerprintProvider* g_workerOwner = nullptr;

LPWSTR label(const char16_t* s) { return const_cast<LPWSTR>(s); }

constexpr GUID kNoFieldType = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

}  // namespace

const CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR LogonFieldDescriptors[LFI_NUM_FIELDS] = {
    {LFI_TILEIMAGE, CPFT_TILE_IMAGE, label(u"Image"), kNoFieldType},
    {LFI_LARGE_USERNAME, CPFT_LARGE_TEXT, label(u"Username"), kNoFieldType},
    {LFI_USERNAME, CPFT_EDIT_TEXT, label(u"Username"), kNoFieldType},
    {LFI_PASSWORD, CPFT_PASSWORD_TEXT, label(u"Password"), kNoFieldType},
    {LFI_SUBMIT, CPFT_SUBMIT_BUTTON, label(u"Submit"), kNoFieldType},
};

const FieldStatePair LogonFieldStates[LFI_NUM_FIELDS] = {
    {CPFS_DISPLAY_IN_BOTH, CPFIS_NONE},          {CPFS_DISPLAY_IN_DESELECTED_TILE, CPFIS_NONE},
    {CPFS_DISPLAY_IN_SELECTED_TILE, CPFIS_NONE}, {CPFS_DISPLAY_IN_SELECTED_TILE, CPFIS_FOCUSED},
    {CPFS_DISPLAY_IN_SELECTED_TILE, CPFIS_NONE},
};

const CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR ChangePasswordFieldDescriptors[CFI_NUM_FIELDS] = {
    {CFI_TILEIMAGE, CPFT_TILE_IMAGE, label(u"Image"), kNoFieldType},
    {CFI_USERNAME, CPFT_LARGE_TEXT, label(u"Username"), kNoFieldType},
    {CFI_OLDPASSWORD, CPFT_PASSWORD_TEXT, label(u"Old Password"), kNoFieldType},
    {CFI_NEWPASSWORD, CPFT_PASSWORD_TEXT, label(u"New Password"), kNoFieldType},
    {CFI_CONFIRMPASSWORD, CPFT_PASSWORD_TEXT, label(u"Confirm Password"), kNoFieldType},
    {CFI_SUBMIT, CPFT_SUBMIT_BUTTON, label(u"Submit"), kNoFieldType},
};

const FieldStatePair ChangePasswordFieldStates[CFI_NUM_FIELDS] = {
    {CPFS_DISPLAY_IN_BOTH, CPFIS_NONE},
    {CPFS_DISPLAY_IN_BOTH, CPFIS_NONE},
    {CPFS_DISPLAY_IN_SELECTED_TILE, CPFIS_FOCUSED},
    {CPFS_DISPLAY_IN_SELECTED_TILE, CPFIS_NONE},
    {CPFS_DISPLAY_IN_SELECTED_TILE, CPFIS_NONE},
    {CPFS_DISPLAY_IN_SELECTED_TILE, CPFIS_NONE},
};

HRESULT CreateProviderInstance(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  auto* provider = new (std::nothrow) CFingerprintProvider();
  if (!provider) return E_OUTOFMEMORY;
  HRESULT hr = provider->QueryInterface(riid, ppv);
  provider->Release();
  return hr;
}

CFingerprintProvider::CFingerprintProvider() { ModuleAddRef(); }

CFingerprintProvider::~CFingerprintProvider() {
  {
    // The provider that started the worker stops it; the process keeps it counted as started,
    // so no second worker is made. The worker uses tile 0 and the events sink, so it is gone
    // before they are released.
    std::lock_guard<std::mutex> lock(g_workerMutex);
    if (g_worker && g_workerOwner == this) {
      WorkerStopFlag = true;
      g_worker->stopAndJoin();
      g_worker.reset();
      g_workerOwner = nullptr;
    }
  }
  for (DWORD i = 0, n = tileCount(); i < n; ++i) {
    if (CFingerprintCredential* t = takeTile(i)) t->Release();
  }
  UnAdvise();
  wipeAndFreePendingSerialization();
  ModuleRelease();
}

HRESULT CFingerprintProvider::QueryInterface(REFIID riid, void** ppv) {
  static const QITAB table[] = {{&IID_ICredentialProvider, 0}, {nullptr, 0}};
  return QISearch(static_cast<ICredentialProvider*>(this), table, riid, ppv);
}

ULONG CFingerprintProvider::AddRef() { return static_cast<ULONG>(++refCount_); }

ULONG CFingerprintProvider::Release() {
  int32_t count = --refCount_;
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

HRESULT CFingerprintProvider::SetUsageScenario(CREDENTIAL_PROVIDER_USAGE_SCENARIO cpus, DWORD) {
  HRESULT hr = S_OK;
  switch (cpus) {
    case CPUS_LOGON:
      if (!g_logonTilesMade.exchange(true)) {
        scenario_ = cpus;
        hr = EnumerateLocalUsers();
      }
      break;
    case CPUS_UNLOCK_WORKSTATION:
      if (!g_logonTilesMade.exchange(true)) {
        scenario_ = cpus;
        std::u16string user = toWide(consoleSessionUserName());
        hr = AddCredential(0, user.c_str());
      }
      break;
    case CPUS_CHANGE_PASSWORD:
      if (!g_changePasswordTileMade.exchange(true)) {
        scenario_ = cpus;
        hr = CreateChangePasswordCredential();
      }
      break;
    case CPUS_CREDUI:
      hr = E_NOTIMPL;
      break;
    default:
      hr = E_INVALIDARG;
      break;
  }
  if (scenario_ != CPUS_CHANGE_PASSWORD) {
    std::lock_guard<std::mutex> lock(g_workerMutex);
    if (!g_workerStarted) {
      g_workerStarted = true;
      WorkerStopFlag = false;
      g_worker = startLogonWorker(this);
      g_workerOwner = this;
    }
  }
  return hr;
}

HRESULT CFingerprintProvider::EnumerateLocalUsers() {
  HRESULT hr = S_OK;
  DWORD slot = 0;
  for (const std::u16string& name : localUserNames()) {
    if (slot >= kMaxTiles) {
      debugLog("Cred: more local users than tiles; the rest get none");
      break;
    }
    hr = AddCredential(slot++, name.c_str());
  }
  return hr;
}

HRESULT CFingerprintProvider::AddCredential(DWORD slot, LPCWSTR userName) {
  if (slot >= kMaxTiles || tiles_[slot]) return E_INVALIDARG;
  auto* tile = new (std::nothrow) CFingerprintCredential();
  if (!tile) return E_OUTOFMEMORY;
  HRESULT hr = tile->Initialize(scenario_, LogonFieldDescriptors, LogonFieldStates, userName, nullptr);
  if (FAILED(hr)) {
    tile->Release();
    return hr;
  }
  putTile(slot, tile);
  return S_OK;
}

HRESULT CFingerprintProvider::CreateChangePasswordCredential() {
  if (tiles_[0]) return E_UNEXPECTED;
  auto* tile = new (std::nothrow) CFingerprintCredential();
  if (!tile) return E_OUTOFMEMORY;
  HRESULT hr =
      tile->Initialize(scenario_, ChangePasswordFieldDescriptors, ChangePasswordFieldStates, u"Administrator", nullptr);
  if (FAILED(hr)) {
    tile->Release();
    return hr;
  }
  putTile(0, tile);
  return S_OK;
}

void CFingerprintProvider::wipeAndFreePendingSerialization() {
  if (pendingBuffer_) {
    SecureZeroMemory(pendingBuffer_, pendingSize_);
    std::free(pendingBuffer_);
  }
  if (pendingSerialization_) {
    SecureZeroMemory(pendingSerialization_, sizeof *pendingSerialization_);
    delete pendingSerialization_;
  }
  pendingBuffer_ = nullptr;
  pendingSize_ = 0;
  pendingSerialization_ = nullptr;
}

HRESULT CFingerprintProvider::SetSerialization(const CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* pcpcs) {
  if (!pcpcs || pcpcs->clsidCredentialProvider != CLSID_FingerprintCredentialProvider) return E_INVALIDARG;
  ULONG negotiate = 0;
  if (FAILED(LookupNegotiatePackage(&negotiate))) return E_INVALIDARG;
  if (pcpcs->ulAuthenticationPackage != negotiate || pcpcs->cbSerialization == 0 || !pcpcs->rgbSerialization)
    return S_OK;
  // The message type is only read from a buffer that holds it.
  if (pcpcs->cbSerialization < 4) return E_INVALIDARG;
  const BYTE* b = pcpcs->rgbSerialization;
  uint32_t messageType = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  if (messageType != KerbInteractiveLogon) return S_OK;
  // A logon buffer whose strings are not wholly inside it is refused, before anything is copied.
  if (pcpcs->cbSerialization < kPackedLogonHeaderSize || pcpcs->cbSerialization > kMaxPackedLogonSize)
    return E_INVALIDARG;
  auto* copy = static_cast<BYTE*>(std::malloc(pcpcs->cbSerialization));
  auto* logon = new (std::nothrow) KERB_INTERACTIVE_UNLOCK_LOGON;
  if (!copy || !logon) {
    std::free(copy);
    delete logon;
    return E_OUTOFMEMORY;
  }
  std::memcpy(copy, pcpcs->rgbSerialization, pcpcs->cbSerialization);
  if (!UnpackInteractiveUnlockLogonInPlace(copy, pcpcs->cbSerialization, logon)) {
    SecureZeroMemory(copy, pcpcs->cbSerialization);
    std::free(copy);
    delete logon;
    debugLog("Cred: a logon buffer with bad string bounds was refused");
    return E_INVALIDARG;
  }
  wipeAndFreePendingSerialization();
  if (serializationTileIndex_ != -1 && tileCount_ == static_cast<DWORD>(serializationTileIndex_) + 1) {
    // The worker may hold the tile: it goes when the last reference does.
    if (CFingerprintCredential* t = takeTile(static_cast<DWORD>(serializationTileIndex_))) t->Release();
    serializationTileIndex_ = -1;
  }
  pendingBuffer_ = copy;
  pendingSize_ = pcpcs->cbSerialization;
  pendingSerialization_ = logon;
  return S_OK;
}

HRESULT CFingerprintProvider::CreateCredentialFromSerialization() {
  serializationAutoSubmit_ = false;
  if (!pendingSerialization_) return E_UNEXPECTED;
  const KERB_INTERACTIVE_LOGON& l = pendingSerialization_->Logon;
  WCHAR user[kSerializationStringChars];
  WCHAR password[kSerializationStringChars];
  auto copyCounted = [](const UNICODE_STRING& s, WCHAR* out) -> bool {
    size_t chars = s.Length / sizeof(char16_t);
    if (chars >= kSerializationStringChars) return false;
    if (chars) std::memcpy(out, s.Buffer, chars * sizeof(char16_t));
    out[chars] = 0;
    return true;
  };
  HRESULT hr = S_OK;
  if (!copyCounted(l.UserName, user) || !copyCounted(l.Password, password)) hr = STRSAFE_E_INSUFFICIENT_BUFFER;
  DWORD slot = tileCount_;
  if (SUCCEEDED(hr) && slot >= kMaxTiles) hr = E_FAIL;
  CFingerprintCredential* tile = nullptr;
  if (SUCCEEDED(hr)) {
    tile = new (std::nothrow) CFingerprintCredential();
    if (!tile) hr = E_OUTOFMEMORY;
  }
  if (SUCCEEDED(hr)) {
    hr = tile->Initialize(scenario_, LogonFieldDescriptors, LogonFieldStates, user, password);
    if (FAILED(hr)) {
      tile->Release();
    } else {
      putTile(slot, tile);
      serializationTileIndex_ = static_cast<int32_t>(slot);
      if (password[0]) serializationAutoSubmit_ = true;
    }
  }
  SecureZeroMemory(password, sizeof password);
  return hr;
}

HRESULT CFingerprintProvider::Advise(ICredentialProviderEvents* pcpe, UINT_PTR upAdviseContext) {
  if (pcpe) pcpe->AddRef();
  ICredentialProviderEvents* old = nullptr;
  {
    std::lock_guard<std::mutex> lock(lock_);
    old = events_;
    events_ = pcpe;
    adviseContext_ = upAdviseContext;
  }
  if (old) old->Release();
  return S_OK;
}

HRESULT CFingerprintProvider::UnAdvise() {
  ICredentialProviderEvents* old = nullptr;
  {
    std::lock_guard<std::mutex> lock(lock_);
    old = events_;
    events_ = nullptr;
  }
  if (old) old->Release();
  return S_OK;
}

void CFingerprintProvider::NotifyCredentialsChanged() {
  // Called outside the lock: the screen may call back into the provider from its sink.
  ICredentialProviderEvents* events = nullptr;
  UINT_PTR context = 0;
  {
    std::lock_guard<std::mutex> lock(lock_);
    events = events_;
    context = adviseContext_;
    if (events) events->AddRef();
  }
  if (!events) return;
  events->CredentialsChanged(context);
  events->Release();
}

CFingerprintCredential* CFingerprintProvider::acquireTile(DWORD index) const {
  std::lock_guard<std::mutex> lock(lock_);
  CFingerprintCredential* t = index < tileCount_ ? tiles_[index] : nullptr;
  if (t) t->AddRef();
  return t;
}

CFingerprintCredential* CFingerprintProvider::tile(DWORD index) const {
  std::lock_guard<std::mutex> lock(lock_);
  return index < tileCount_ ? tiles_[index] : nullptr;
}

DWORD CFingerprintProvider::tileCount() const {
  std::lock_guard<std::mutex> lock(lock_);
  return tileCount_;
}

// The tiles fill slots 0..tileCount_-1; the count follows a tile put past it or taken from the end.
void CFingerprintProvider::putTile(DWORD slot, CFingerprintCredential* tile) {
  std::lock_guard<std::mutex> lock(lock_);
  tiles_[slot] = tile;
  if (slot >= tileCount_) tileCount_ = slot + 1;
}

CFingerprintCredential* CFingerprintProvider::takeTile(DWORD slot) {
  std::lock_guard<std::mutex> lock(lock_);
  CFingerprintCredential* t = tiles_[slot];
  tiles_[slot] = nullptr;
  if (slot + 1 == tileCount_) tileCount_ = slot;
  return t;
}

HRESULT CFingerprintProvider::GetFieldDescriptorCount(DWORD* pdwCount) {
  if (!pdwCount) return E_INVALIDARG;
  *pdwCount = scenario_ == CPUS_CHANGE_PASSWORD ? CFI_NUM_FIELDS : LFI_NUM_FIELDS;
  return S_OK;
}

HRESULT CFingerprintProvider::GetFieldDescriptorAt(DWORD dwIndex, CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR** ppcpfd) {
  if (!ppcpfd) return E_INVALIDARG;
  if (scenario_ == CPUS_CHANGE_PASSWORD) {
    if (dwIndex < CFI_NUM_FIELDS) return CoAllocFieldDescriptorCopy(ChangePasswordFieldDescriptors[dwIndex], ppcpfd);
  } else if (dwIndex < LFI_NUM_FIELDS) {
    return CoAllocFieldDescriptorCopy(LogonFieldDescriptors[dwIndex], ppcpfd);
  }
  return E_INVALIDARG;
}

HRESULT CFingerprintProvider::GetCredentialCount(DWORD* pdwCount, DWORD* pdwDefault, BOOL* pbAutoLogonWithDefault) {
  debugLogf("Cred: _dwNumCreds:%d", static_cast<int>(tileCount_));
  if (!pdwCount || !pdwDefault || !pbAutoLogonWithDefault) return E_INVALIDARG;
  *pdwDefault = 0;
  if (AutoLogonFlag.load()) {
    *pdwCount = 1;
    *pbAutoLogonWithDefault = FALSE;
    return S_OK;
  }
  if (pendingSerialization_ && serializationTileIndex_ == -1) CreateCredentialFromSerialization();
  *pdwCount = tileCount_;
  if (tileCount_ > 0) {
    *pbAutoLogonWithDefault = serializationAutoSubmit_ ? TRUE : FALSE;
    // The automatic logon is the handed-in serialization's: its tile is the default, never a
    // local user's tile that the logon screen would submit in its place.
    if (serializationAutoSubmit_ && serializationTileIndex_ >= 0 &&
        static_cast<DWORD>(serializationTileIndex_) < tileCount_)
      *pdwDefault = static_cast<DWORD>(serializationTileIndex_);
    return S_OK;
  }
  *pbAutoLogonWithDefault = FALSE;
  return E_FAIL;
}

HRESULT CFingerprintProvider::GetCredentialAt(DWORD dwIndex, ICredentialProviderCredential** ppcpc) {
  if (!ppcpc) return E_INVALIDARG;
  *ppcpc = nullptr;
  if (AutoLogonFlag.load()) {
    if (tileCount_ == 0 || !tiles_[0]) return E_INVALIDARG;
    return tiles_[0]->QueryInterface(IID_ICredentialProviderCredential, reinterpret_cast<void**>(ppcpc));
  }
  if (dwIndex >= tileCount_ || !tiles_[dwIndex]) return E_INVALIDARG;
  return tiles_[dwIndex]->QueryInterface(IID_ICredentialProviderCredential, reinterpret_cast<void**>(ppcpc));
}

}  // namespace credprov
