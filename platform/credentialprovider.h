// The credential provider interfaces of the logon screen, with their structures and enumerations.
// Values and slot orders are those Windows documents for them.
#pragma once

#include "platform/com.h"
#include "platform/gdi.h"

namespace platform {

enum CREDENTIAL_PROVIDER_USAGE_SCENARIO : int32_t {
  CPUS_INVALID = 0,
  CPUS_LOGON = 1,
  CPUS_UNLOCK_WORKSTATION = 2,
  CPUS_CHANGE_PASSWORD = 3,
  CPUS_CREDUI = 4,
  CPUS_PLAP = 5,
};

enum CREDENTIAL_PROVIDER_FIELD_TYPE : int32_t {
  CPFT_INVALID = 0,
  CPFT_LARGE_TEXT = 1,
  CPFT_SMALL_TEXT = 2,
  CPFT_COMMAND_LINK = 3,
  CPFT_EDIT_TEXT = 4,
  CPFT_PASSWORD_TEXT = 5,
  CPFT_TILE_IMAGE = 6,
  CPFT_CHECKBOX = 7,
  CPFT_COMBOBOX = 8,
  CPFT_SUBMIT_BUTTON = 9,
};

enum CREDENTIAL_PROVIDER_FIELD_STATE : int32_t {
  CPFS_HIDDEN = 0,
  CPFS_DISPLAY_IN_SELECTED_TILE = 1,
  CPFS_DISPLAY_IN_DESELECTED_TILE = 2,
  CPFS_DISPLAY_IN_BOTH = 3,
};

enum CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE : int32_t {
  CPFIS_NONE = 0,
  CPFIS_READONLY = 1,
  CPFIS_DISABLED = 2,
  CPFIS_FOCUSED = 3,
};

enum CREDENTIAL_PROVIDER_GET_SERIALIZATION_RESPONSE : int32_t {
  CPGSR_NO_CREDENTIAL_NOT_FINISHED = 0,
  CPGSR_NO_CREDENTIAL_FINISHED = 1,
  CPGSR_RETURN_CREDENTIAL_FINISHED = 2,
  CPGSR_RETURN_NO_CREDENTIAL_FINISHED = 3,
};

enum CREDENTIAL_PROVIDER_STATUS_ICON : int32_t {
  CPSI_NONE = 0,
  CPSI_ERROR = 1,
  CPSI_WARNING = 2,
  CPSI_SUCCESS = 3,
};

// Flags of ICredentialProvider::SetUsageScenario.
constexpr DWORD CREDUIWIN_GENERIC = 0x1;
constexpr DWORD CREDUIWIN_CHECKBOX = 0x2;
constexpr DWORD CREDUIWIN_IN_CRED_ONLY = 0x20;
constexpr DWORD CREDUIWIN_ENUMERATE_ADMINS = 0x100;
constexpr DWORD CREDUIWIN_ENUMERATE_CURRENT_USER = 0x200;

struct CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR {
  DWORD dwFieldID;
  CREDENTIAL_PROVIDER_FIELD_TYPE cpft;
  LPWSTR pszLabel;
  GUID guidFieldType;
};

struct CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION {
  ULONG ulAuthenticationPackage;
  CLSID clsidCredentialProvider;
  ULONG cbSerialization;
  BYTE* rgbSerialization;
};

constexpr GUID IID_ICredentialProvider = {0xd27c3481, 0x5a1c, 0x45b2, {0x8a, 0xaa, 0xc2, 0x0e, 0xbb, 0xe8, 0x22, 0x9e}};
constexpr GUID IID_ICredentialProviderCredential = {
    0x63913a93, 0x40c1, 0x481a, {0x81, 0x8d, 0x40, 0x72, 0xff, 0x8c, 0x70, 0xcc}};
constexpr GUID IID_ICredentialProviderCredentialEvents = {
    0xfa6fa76b, 0x66b7, 0x4b11, {0x95, 0xf1, 0x86, 0x17, 0x11, 0x18, 0xe8, 0x16}};
constexpr GUID IID_ICredentialProviderEvents = {
    0x34201e5a, 0xa787, 0x41a3, {0xa5, 0xa4, 0xbd, 0x6d, 0xcf, 0x2a, 0x85, 0x4e}};

class ICredentialProviderCredential;

class ICredentialProviderCredentialEvents : public IUnknown {
 public:
  virtual HRESULT SetFieldState(ICredentialProviderCredential* pcpc, DWORD dwFieldID,
                                CREDENTIAL_PROVIDER_FIELD_STATE cpfs) = 0;
  virtual HRESULT SetFieldInteractiveState(ICredentialProviderCredential* pcpc, DWORD dwFieldID,
                                           CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE cpfis) = 0;
  virtual HRESULT SetFieldString(ICredentialProviderCredential* pcpc, DWORD dwFieldID, LPCWSTR psz) = 0;
  virtual HRESULT SetFieldCheckbox(ICredentialProviderCredential* pcpc, DWORD dwFieldID, BOOL bChecked,
                                   LPCWSTR pszLabel) = 0;
  virtual HRESULT SetFieldBitmap(ICredentialProviderCredential* pcpc, DWORD dwFieldID, HBITMAP hbmp) = 0;
  virtual HRESULT SetFieldComboBoxSelectedItem(ICredentialProviderCredential* pcpc, DWORD dwFieldID,
                                               DWORD dwSelectedItem) = 0;
  virtual HRESULT DeleteFieldComboBoxItem(ICredentialProviderCredential* pcpc, DWORD dwFieldID, DWORD dwItem) = 0;
  virtual HRESULT AppendFieldComboBoxItem(ICredentialProviderCredential* pcpc, DWORD dwFieldID, LPCWSTR pszItem) = 0;
  virtual HRESULT SetFieldSubmitButton(ICredentialProviderCredential* pcpc, DWORD dwFieldID, DWORD dwAdjacentTo) = 0;
  virtual HRESULT OnCreatingWindow(HWND* phwndOwner) = 0;

 protected:
  ~ICredentialProviderCredentialEvents() = default;
};

class ICredentialProviderCredential : public IUnknown {
 public:
  virtual HRESULT Advise(ICredentialProviderCredentialEvents* pcpce) = 0;
  virtual HRESULT UnAdvise() = 0;
  virtual HRESULT SetSelected(BOOL* pbAutoLogon) = 0;
  virtual HRESULT SetDeselected() = 0;
  virtual HRESULT GetFieldState(DWORD dwFieldID, CREDENTIAL_PROVIDER_FIELD_STATE* pcpfs,
                                CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE* pcpfis) = 0;
  virtual HRESULT GetStringValue(DWORD dwFieldID, LPWSTR* ppsz) = 0;
  virtual HRESULT GetBitmapValue(DWORD dwFieldID, HBITMAP* phbmp) = 0;
  virtual HRESULT GetCheckboxValue(DWORD dwFieldID, BOOL* pbChecked, LPWSTR* ppszLabel) = 0;
  virtual HRESULT GetSubmitButtonValue(DWORD dwFieldID, DWORD* pdwAdjacentTo) = 0;
  virtual HRESULT GetComboBoxValueCount(DWORD dwFieldID, DWORD* pcItems, DWORD* pdwSelectedItem) = 0;
  virtual HRESULT GetComboBoxValueAt(DWORD dwFieldID, DWORD dwItem, LPWSTR* ppszItem) = 0;
  virtual HRESULT SetStringValue(DWORD dwFieldID, LPCWSTR psz) = 0;
  virtual HRESULT SetCheckboxValue(DWORD dwFieldID, BOOL bChecked) = 0;
  virtual HRESULT SetComboBoxSelectedValue(DWORD dwFieldID, DWORD dwSelectedItem) = 0;
  virtual HRESULT CommandLinkClicked(DWORD dwFieldID) = 0;
  virtual HRESULT GetSerialization(CREDENTIAL_PROVIDER_GET_SERIALIZATION_RESPONSE* pcpgsr,
                                   CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* pcpcs, LPWSTR* ppszOptionalStatusText,
                                   CREDENTIAL_PROVIDER_STATUS_ICON* pcpsiOptionalStatusIcon) = 0;
  virtual HRESULT ReportResult(NTSTATUS ntsStatus, NTSTATUS ntsSubstatus, LPWSTR* ppszOptionalStatusText,
                               CREDENTIAL_PROVIDER_STATUS_ICON* pcpsiOptionalStatusIcon) = 0;

 protected:
  ~ICredentialProviderCredential() = default;
};

class ICredentialProviderEvents : public IUnknown {
 public:
  virtual HRESULT CredentialsChanged(UINT_PTR upAdviseContext) = 0;

 protected:
  ~ICredentialProviderEvents() = default;
};

class ICredentialProvider : public IUnknown {
 public:
  virtual HRESULT SetUsageScenario(CREDENTIAL_PROVIDER_USAGE_SCENARIO cpus, DWORD dwFlags) = 0;
  virtual HRESULT SetSerialization(const CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* pcpcs) = 0;
  virtual HRESULT Advise(ICredentialProviderEvents* pcpe, UINT_PTR upAdviseContext) = 0;
  virtual HRESULT UnAdvise() = 0;
  virtual HRESULT GetFieldDescriptorCount(DWORD* pdwCount) = 0;
  virtual HRESULT GetFieldDescriptorAt(DWORD dwIndex, CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR** ppcpfd) = 0;
  virtual HRESULT GetCredentialCount(DWORD* pdwCount, DWORD* pdwDefault, BOOL* pbAutoLogonWithDefault) = 0;
  virtual HRESULT GetCredentialAt(DWORD dwIndex, ICredentialProviderCredential** ppcpc) = 0;

 protected:
  ~ICredentialProvider() = default;
};

// The default credential index "none" of GetCredentialCount.
constexpr DWORD CREDENTIAL_PROVIDER_NO_DEFAULT = static_cast<DWORD>(-1);

}  // namespace platform
