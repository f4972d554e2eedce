// CFingerprintCredential: one tile of the logon, unlock or change-password screen.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "credprov/common.h"
#include "platform/lsa.h"

namespace credprov {

// A field's state pair.
struct FieldStatePair {
  CREDENTIAL_PROVIDER_FIELD_STATE state;
  CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE interactive;
};

// Field ids of the logon and unlock tiles.
enum LogonField : DWORD {
  LFI_TILEIMAGE = 0,
  LFI_LARGE_USERNAME = 1,
  LFI_USERNAME = 2,
  LFI_PASSWORD = 3,
  LFI_SUBMIT = 4,
  LFI_NUM_FIELDS = 5
};
// Field ids of the change-password tile.
enum ChangePasswordField : DWORD {
  CFI_TILEIMAGE = 0,
  CFI_USERNAME = 1,
  CFI_OLDPASSWORD = 2,
  CFI_NEWPASSWORD = 3,
  CFI_CONFIRMPASSWORD = 4,
  CFI_SUBMIT = 5,
  CFI_NUM_FIELDS = 6
};

class CFingerprintCredential final : public ICredentialProviderCredential {
 public:
  CFingerprintCredential();

  HRESULT Initialize(CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario,
                     const CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR* descriptors, const FieldStatePair* states,
                     LPCWSTR userName, LPCWSTR password);

  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // ICredentialProviderCredential
  HRESULT Advise(ICredentialProviderCredentialEvents* pcpce) override;
  HRESULT UnAdvise() override;
  HRESULT SetSelected(BOOL* pbAutoLogon) override;
  HRESULT SetDeselected() override;
  HRESULT GetFieldState(DWORD dwFieldID, CREDENTIAL_PROVIDER_FIELD_STATE* pcpfs,
                        CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE* pcpfis) override;
  HRESULT GetStringValue(DWORD dwFieldID, LPWSTR* ppsz) override;
  HRESULT GetBitmapValue(DWORD dwFieldID, HBITMAP* phbmp) override;
  HRESULT GetCheckboxValue(DWORD dwFieldID, BOOL* pbChecked, LPWSTR* ppszLabel) override;
  HRESULT GetSubmitButtonValue(DWORD dwFieldID, DWORD* pdwAdjacentTo) override;
  HRESULT GetComboBoxValueCount(DWORD dwFieldID, DWORD* pcItems, DWORD* pdwSelectedItem) override;
  HRESULT GetComboBoxValueAt(DWORD dwFieldID, DWORD dwItem, LPWSTR* ppszItem) override;
  HRESULT SetStringValue(DWORD dwFieldID, LPCWSTR psz) override;
  HRESULT SetCheckboxValue(DWORD dwFieldID, BOOL bChecked) override;
  HRESULT SetComboBoxSelectedValue(DWORD dwFieldID, DWORD dwSelectedItem) override;
  HRESULT CommandLinkClicked(DWORD dwFieldID) override;
  HRESULT GetSerialization(CREDENTIAL_PROVIDER_GET_SERIALIZATION_RESPONSE* pcpgsr,
                           CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* pcpcs, LPWSTR* ppszOptionalStatusText,
                           CREDENTIAL_PROVIDER_STATUS_ICON* pcpsiOptionalStatusIcon) override;
  HRESULT ReportResult(NTSTATUS ntsStatus, NTSTATUS ntsSubstatus, LPWSTR* ppszOptionalStatusText,
                       CREDENTIAL_PROVIDER_STATUS_ICON* pcpsiOptionalStatusIcon) override;

  void SetFieldString();

  // Set by the fingerprint logon thread before it fills the tile; the next SetSelected reports it.
  std::atomic<int> autoLogonOnSelect{0};

  CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario() const { return scenario_; }

 private:
  ~CFingerprintCredential();
  HRESULT serializeLogon(CREDENTIAL_PROVIDER_GET_SERIALIZATION_RESPONSE* pcpgsr,
                         CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* pcpcs);
  HRESULT serializeChangePassword(CREDENTIAL_PROVIDER_GET_SERIALIZATION_RESPONSE* pcpgsr,
                                  CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* pcpcs);
  bool isPasswordField(DWORD id) const;
  void dropPendingPassword();

  // The fingerprint logon worker holds a tile from its own thread.
  std::atomic<int32_t> refCount_{1};
  CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario_ = CPUS_INVALID;
  CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR* descriptors_ = nullptr;
  FieldStatePair* states_ = nullptr;
  LPWSTR* strings_ = nullptr;
  DWORD fieldCount_ = 0;
  ICredentialProviderCredentialEvents* events_ = nullptr;
  HWND window_ = nullptr;
  // Field strings are also written by the fingerprint logon thread.
  mutable std::mutex stringsMutex_;
  // Change password: the account and new password of the request handed out, stored in the
  // database once ReportResult says that the change succeeded (wiped either way).
  std::string pendingAccount_;
  std::string pendingPassword_;
};

}  // namespace credprov
