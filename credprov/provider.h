// CFingerprintProvider: the object the logon and unlock screens talk to. It makes the tiles for
// the usage scenario, hands out the field descriptors, starts the fingerprint logon worker once
// per process and turns a serialized interactive logon handed in by the system into a tile.
#pragma once

#include <atomic>
#include <mutex>

#include "credprov/common.h"
#include "credprov/credential.h"
#include "platform/lsa.h"

namespace credprov {

// Process-wide flags shared with the fingerprint logon worker.
extern std::atomic<bool> AutoLogonFlag;
extern std::atomic<bool> WorkerStopFlag;

extern const CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR LogonFieldDescriptors[LFI_NUM_FIELDS];
extern const FieldStatePair LogonFieldStates[LFI_NUM_FIELDS];
extern const CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR ChangePasswordFieldDescriptors[CFI_NUM_FIELDS];
extern const FieldStatePair ChangePasswordFieldStates[CFI_NUM_FIELDS];

constexpr DWORD kMaxTiles = 1024;
// Characters (with the NUL) a user name or password taken from a handed-in serialization may have.
constexpr DWORD kSerializationStringChars = 260;

HRESULT CreateProviderInstance(REFIID riid, void** ppv);

class CFingerprintProvider final : public ICredentialProvider {
 public:
  CFingerprintProvider();

  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // ICredentialProvider
  HRESULT SetUsageScenario(CREDENTIAL_PROVIDER_USAGE_SCENARIO cpus, DWORD dwFlags) override;
  HRESULT SetSerialization(const CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* pcpcs) override;
  HRESULT Advise(ICredentialProviderEvents* pcpe, UINT_PTR upAdviseContext) override;
  HRESULT UnAdvise() override;
  HRESULT GetFieldDescriptorCount(DWORD* pdwCount) override;
  HRESULT GetFieldDescriptorAt(DWORD dwIndex, CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR** ppcpfd) override;
  HRESULT GetCredentialCount(DWORD* pdwCount, DWORD* pdwDefault, BOOL* pbAutoLogonWithDefault) override;
  HRESULT GetCredentialAt(DWORD dwIndex, ICredentialProviderCredential** ppcpc) override;

  // For the fingerprint logon worker, from its own thread while the logon screen's thread may
  // change the tiles or the sink.
  void NotifyCredentialsChanged();
  // Tile `index` with a reference of the caller's own, which it releases; nullptr when there is
  // none. The tile stays valid while it is held, even if the provider releases it meanwhile.
  CFingerprintCredential* acquireTile(DWORD index) const;
  // Tile `index` without a reference, valid until the logon screen's thread changes the tiles:
  // other threads only compare it with nullptr.
  CFingerprintCredential* tile(DWORD index) const;
  DWORD tileCount() const;

 private:
  ~CFingerprintProvider();
  HRESULT EnumerateLocalUsers();
  HRESULT AddCredential(DWORD slot, LPCWSTR userName);
  HRESULT CreateChangePasswordCredential();
  HRESULT CreateCredentialFromSerialization();
  void wipeAndFreePendingSerialization();

  void putTile(DWORD slot, CFingerprintCredential* tile);
  CFingerprintCredential* takeTile(DWORD slot);

  // tiles_, tileCount_ and events_ change under it: the worker reads them from its thread.
  mutable std::mutex lock_;
  CFingerprintCredential* tiles_[kMaxTiles] = {};
  int32_t refCount_ = 1;
  DWORD tileCount_ = 0;
  // The heap copy of a handed-in logon buffer and its strings (pointing into the copy).
  BYTE* pendingBuffer_ = nullptr;
  DWORD pendingSize_ = 0;
  KERB_INTERACTIVE_UNLOCK_LOGON* pendingSerialization_ = nullptr;
  int32_t serializationTileIndex_ = -1;
  bool serializationAutoSubmit_ = false;
  CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario_ = CPUS_INVALID;
  ICredentialProviderEvents* events_ = nullptr;
  UINT_PTR adviseContext_ = 0;
};

}  // namespace credprov
