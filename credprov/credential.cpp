#include "credprov/credential.h"

#include <cstring>
#include <new>
#include <string>

#include "credprov/dbhelper.h"
#include "credprov/helpers.h"
#include "credprov/langtexts.h"
#include "credprov/packing.h"
#include "credprov/provider.h"
#include "platform/codepage.h"
#include "platform/sysinfo.h"

namespace credprov {

namespace {

struct StatusMessage {
  NTSTATUS status;
  NTSTATUS substatus;
  const char16_t* text;
  CREDENTIAL_PROVIDER_STATUS_ICON icon;
};

const StatusMessage LogonStatusMessages[] = {
    {STATUS_LOGON_FAILURE, STATUS_SUCCESS, u"Login failed", CPSI_ERROR},
    {STATUS_ACCOUNT_RESTRICTION, STATUS_ACCOUNT_DISABLED, u"The account has been disabled", CPSI_WARNING},
    {STATUS_PASSWORD_MUST_CHANGE, STATUS_SUCCESS,
     u"The user's password must be changed before logging on the first time.", CPSI_ERROR},
    {STATUS_ACCOUNT_RESTRICTION, STATUS_PASSWORD_EXPIRED, u"The password has expired and must be changed.", CPSI_ERROR},
};

void freeBuffer(CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* pcpcs) {
  if (pcpcs->rgbSerialization) {
    SecureZeroMemory(pcpcs->rgbSerialization, pcpcs->cbSerialization);
    CoTaskMemFree(pcpcs->rgbSerialization);
  }
  pcpcs->rgbSerialization = nullptr;
  pcpcs->cbSerialization = 0;
}

bool equalStrings(LPCWSTR a, LPCWSTR b) {
  size_t na = wcslen16(a), nb = wcslen16(b);
  if (na != nb) return false;
  char16_t diff = 0;
  for (size_t i = 0; i < na; ++i) diff |= static_cast<char16_t>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

CFingerprintCredential::CFingerprintCredential() {
  debugLog("Cred: CFingerprintCredential::CFingerprintCredential");
  ModuleAddRef();
}

CFingerprintCredential::~CFingerprintCredential() {
  debugLog("Cred: CFingerprintCredential::~CFingerprintCredential");
  if (events_) events_->Release();
  for (DWORD i = 0; i < fieldCount_; ++i) {
    // Every string is wiped: on the change-password tile three of them hold passwords.
    if (strings_) CoTaskMemFreeWiped(strings_[i]);
    if (descriptors_) CoTaskMemFree(descriptors_[i].pszLabel);
  }
  delete[] strings_;
  delete[] descriptors_;
  delete[] states_;
  dropPendingPassword();
  ModuleRelease();
}

bool CFingerprintCredential::isPasswordField(DWORD id) const {
  if (scenario_ == CPUS_CHANGE_PASSWORD)
    return id == CFI_OLDPASSWORD || id == CFI_NEWPASSWORD || id == CFI_CONFIRMPASSWORD;
  return id == LFI_PASSWORD;
}

HRESULT CFingerprintCredential::Initialize(CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario,
                                           const CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR* descriptors,
                                           const FieldStatePair* states, LPCWSTR userName, LPCWSTR password) {
  debugLog("Cred: CFingerprintCredential::Initialize");
  if (!descriptors || !states || strings_) return E_INVALIDARG;
  scenario_ = scenario;
  DWORD count = scenario == CPUS_CHANGE_PASSWORD ? CFI_NUM_FIELDS : LFI_NUM_FIELDS;
  descriptors_ = new (std::nothrow) CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR[count]();
  states_ = new (std::nothrow) FieldStatePair[count]();
  strings_ = new (std::nothrow) LPWSTR[count]();
  if (!descriptors_ || !states_ || !strings_) return E_OUTOFMEMORY;
  fieldCount_ = count;
  HRESULT hr = S_OK;
  for (DWORD i = 0; i < count && SUCCEEDED(hr); ++i) {
    states_[i] = states[i];
    hr = CopyFieldDescriptor(descriptors[i], &descriptors_[i]);
  }
  LPCWSTR user = userName ? userName : u"";
  if (scenario == CPUS_CHANGE_PASSWORD) {
    debugLog("Cred: CPUS_CHANGE_PASSWORD == _cpus");
    if (SUCCEEDED(hr)) hr = SHStrDupW(user, &strings_[CFI_USERNAME]);
    for (DWORD i = CFI_OLDPASSWORD; i <= CFI_SUBMIT && SUCCEEDED(hr); ++i) hr = SHStrDupW(u"", &strings_[i]);
  } else {
    debugLog("Cred: CPUS_CHANGE_PASSWORD != _cpus");
    if (SUCCEEDED(hr)) hr = SHStrDupW(user, &strings_[LFI_LARGE_USERNAME]);
    if (SUCCEEDED(hr)) hr = SHStrDupW(user, &strings_[LFI_USERNAME]);
    if (SUCCEEDED(hr)) hr = SHStrDupW(password ? password : u"", &strings_[LFI_PASSWORD]);
    if (SUCCEEDED(hr)) hr = SHStrDupW(u"", &strings_[LFI_SUBMIT]);
  }
  return hr;
}

HRESULT CFingerprintCredential::QueryInterface(REFIID riid, void** ppv) {
  static const QITAB table[] = {{&IID_ICredentialProviderCredential, 0}, {nullptr, 0}};
  return QISearch(static_cast<ICredentialProviderCredential*>(this), table, riid, ppv);
}

ULONG CFingerprintCredential::AddRef() { return static_cast<ULONG>(++refCount_); }

ULONG CFingerprintCredential::Release() {
  int32_t count = --refCount_;
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

HRESULT CFingerprintCredential::Advise(ICredentialProviderCredentialEvents* pcpce) {
  debugLog("Cred: CFingerprintCredential::Advise");
  if (events_) {
    if (!window_) events_->OnCreatingWindow(&window_);
    events_->Release();
  }
  events_ = pcpce;
  if (events_) events_->AddRef();
  return S_OK;
}

HRESULT CFingerprintCredential::UnAdvise() {
  debugLog("Cred: CFingerprintCredential::UnAdvise");
  if (events_) events_->Release();
  events_ = nullptr;
  return S_OK;
}

HRESULT CFingerprintCredential::SetSelected(BOOL* pbAutoLogon) {
  debugLog("Cred: CFingerprintCredential::SetSelected");
  if (events_) {
    if (scenario_ == CPUS_UNLOCK_WORKSTATION) {
      events_->SetFieldState(this, LFI_LARGE_USERNAME, CPFS_DISPLAY_IN_SELECTED_TILE);
      events_->SetFieldState(this, LFI_USERNAME, CPFS_HIDDEN);
    } else if (scenario_ == CPUS_LOGON) {
      events_->SetFieldState(this, LFI_LARGE_USERNAME, CPFS_HIDDEN);
      events_->SetFieldState(this, LFI_USERNAME, CPFS_DISPLAY_IN_SELECTED_TILE);
    }
    events_->SetFieldInteractiveState(this, LFI_PASSWORD, CPFIS_FOCUSED);
    if (!window_) events_->OnCreatingWindow(&window_);
  }
  int flag = autoLogonOnSelect.exchange(0);
  if (pbAutoLogon) *pbAutoLogon = flag ? TRUE : FALSE;
  return S_OK;
}

HRESULT CFingerprintCredential::SetDeselected() {
  debugLog("Cred: CFingerprintCredential::SetDeselected");
  if (scenario_ == CPUS_CHANGE_PASSWORD || !strings_) return S_OK;
  HRESULT hr = S_OK;
  {
    std::lock_guard<std::mutex> lock(stringsMutex_);
    if (!strings_[LFI_PASSWORD]) return S_OK;
    CoTaskMemFreeWiped(strings_[LFI_PASSWORD]);
    strings_[LFI_PASSWORD] = nullptr;
    hr = SHStrDupW(u"", &strings_[LFI_PASSWORD]);
  }
  if (SUCCEEDED(hr) && events_) events_->SetFieldString(this, LFI_PASSWORD, u"");
  return hr;
}

HRESULT CFingerprintCredential::GetFieldState(DWORD dwFieldID, CREDENTIAL_PROVIDER_FIELD_STATE* pcpfs,
                                              CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE* pcpfis) {
  debugLog("Cred: CFingerprintCredential::GetFieldState");
  if (dwFieldID >= fieldCount_ || !pcpfs || !pcpfis) return E_INVALIDARG;
  *pcpfs = states_[dwFieldID].state;
  *pcpfis = states_[dwFieldID].interactive;
  return S_OK;
}

HRESULT CFingerprintCredential::GetStringValue(DWORD dwFieldID, LPWSTR* ppsz) {
  debugLog("Cred: CFingerprintCredential::GetStringValue");
  if (dwFieldID >= fieldCount_ || !ppsz) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(stringsMutex_);
  return SHStrDupW(strings_[dwFieldID], ppsz);
}

HRESULT CFingerprintCredential::GetBitmapValue(DWORD dwFieldID, HBITMAP* phbmp) {
  debugLog("Cred: CFingerprintCredential::GetBitmapValue");
  if (dwFieldID != LFI_TILEIMAGE || !phbmp) return E_INVALIDARG;
  HBITMAP bmp = LoadBitmapW(moduleHandle(), IDB_TILE_IMAGE);
  if (!bmp) return HRESULT_FROM_WIN32(GetLastError());
  *phbmp = bmp;
  return S_OK;
}

HRESULT CFingerprintCredential::GetCheckboxValue(DWORD, BOOL*, LPWSTR*) {
  debugLog("Cred: CFingerprintCredential::GetCheckboxValue");
  return E_NOTIMPL;
}

HRESULT CFingerprintCredential::GetSubmitButtonValue(DWORD dwFieldID, DWORD* pdwAdjacentTo) {
  debugLog("Cred: CFingerprintCredential::GetSubmitButtonValue");
  if (!pdwAdjacentTo) return E_INVALIDARG;
  if (scenario_ != CPUS_CHANGE_PASSWORD && dwFieldID == LFI_SUBMIT) {
    *pdwAdjacentTo = LFI_PASSWORD;
    return S_OK;
  }
  if (scenario_ == CPUS_CHANGE_PASSWORD && dwFieldID == CFI_SUBMIT) {
    *pdwAdjacentTo = CFI_CONFIRMPASSWORD;
    return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT CFingerprintCredential::GetComboBoxValueCount(DWORD, DWORD*, DWORD*) { return E_NOTIMPL; }
HRESULT CFingerprintCredential::GetComboBoxValueAt(DWORD, DWORD, LPWSTR*) { return E_NOTIMPL; }
HRESULT CFingerprintCredential::SetCheckboxValue(DWORD, BOOL) { return E_NOTIMPL; }
HRESULT CFingerprintCredential::SetComboBoxSelectedValue(DWORD, DWORD) { return E_NOTIMPL; }
HRESULT CFingerprintCredential::CommandLinkClicked(DWORD) { return E_NOTIMPL; }

HRESULT CFingerprintCredential::SetStringValue(DWORD dwFieldID, LPCWSTR psz) {
  debugLog("Cred: CFingerprintCredential::SetStringValue");
  if (dwFieldID >= fieldCount_) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(stringsMutex_);
  // The old text may be a password: wiped before it is freed.
  CoTaskMemFreeWiped(strings_[dwFieldID]);
  strings_[dwFieldID] = nullptr;
  return SHStrDupW(psz ? psz : u"", &strings_[dwFieldID]);
}

void CFingerprintCredential::SetFieldString() { debugLog("Cred: CFingerprintCredential::SetFieldString"); }

HRESULT CFingerprintCredential::GetSerialization(CREDENTIAL_PROVIDER_GET_SERIALIZATION_RESPONSE* pcpgsr,
                                                 CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* pcpcs,
                                                 LPWSTR* ppszOptionalStatusText,
                                                 CREDENTIAL_PROVIDER_STATUS_ICON* pcpsiOptionalStatusIcon) {
  debugLog("Cred: CFingerprintCredential::GetSerialization");
  if (!pcpgsr || !pcpcs || !strings_) return E_INVALIDARG;
  *pcpgsr = CPGSR_NO_CREDENTIAL_NOT_FINISHED;
  std::memset(pcpcs, 0, sizeof *pcpcs);
  if (ppszOptionalStatusText) *ppszOptionalStatusText = nullptr;
  if (pcpsiOptionalStatusIcon) *pcpsiOptionalStatusIcon = CPSI_NONE;
  std::lock_guard<std::mutex> lock(stringsMutex_);
  if (scenario_ == CPUS_CHANGE_PASSWORD) return serializeChangePassword(pcpgsr, pcpcs);
  return serializeLogon(pcpgsr, pcpcs);
}

HRESULT CFingerprintCredential::serializeLogon(CREDENTIAL_PROVIDER_GET_SERIALIZATION_RESPONSE* pcpgsr,
                                               CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* pcpcs) {
  WCHAR computer[16];
  DWORD size = 16;
  if (!GetComputerNameW(computer, &size)) return HRESULT_FROM_WIN32(GetLastError());
  LPWSTR protectedPassword = nullptr;
  HRESULT hr = ProtectPasswordIfNecessary(strings_[LFI_PASSWORD], scenario_, &protectedPassword);
  if (SUCCEEDED(hr)) {
    KERB_INTERACTIVE_UNLOCK_LOGON kiul;
    hr = InitInteractiveUnlockLogon(computer, strings_[LFI_USERNAME], protectedPassword, scenario_, &kiul);
    if (SUCCEEDED(hr)) hr = PackInteractiveUnlockLogon(kiul, &pcpcs->rgbSerialization, &pcpcs->cbSerialization);
    if (SUCCEEDED(hr)) {
      ULONG package = 0;
      hr = LookupNegotiatePackage(&package);
      if (SUCCEEDED(hr)) {
        pcpcs->ulAuthenticationPackage = package;
        pcpcs->clsidCredentialProvider = CLSID_FingerprintCredentialProvider;
        *pcpgsr = CPGSR_RETURN_CREDENTIAL_FINISHED;
      } else {
        freeBuffer(pcpcs);  // no half-made serialization is handed out
      }
    }
    CoTaskMemFreeWiped(protectedPassword);
  }
  return hr;
}

HRESULT CFingerprintCredential::serializeChangePassword(CREDENTIAL_PROVIDER_GET_SERIALIZATION_RESPONSE* pcpgsr,
                                                        CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* pcpcs) {
  debugLog("Cred: CFingerprintCredential::GetSerialization 1");
  WCHAR computer[16];
  DWORD size = 16;
  if (!GetComputerNameW(computer, &size)) return HRESULT_FROM_WIN32(GetLastError());
  debugLogf("Cred: %s", platform::utf16ToUtf8(computer).c_str());
  debugLog("Cred: CFingerprintCredential::GetSerialization 2");
  // The typed texts are compared: two protections of one password differ.
  if (!equalStrings(strings_[CFI_NEWPASSWORD], strings_[CFI_CONFIRMPASSWORD])) {
    debugLog("Cred: the new password and its confirmation differ");
    return E_INVALIDARG;
  }
  debugLog("Cred: CFingerprintCredential::GetSerialization 3");
  KERB_CHANGEPASSWORD_REQUEST request;
  std::memset(&request, 0, sizeof request);
  request.MessageType = KerbChangePasswordMessage;
  request.Impersonating = 0;
  HRESULT hr = InitUnicodeString(computer, &request.DomainName);
  debugLog("Cred: CFingerprintCredential::GetSerialization 4");
  if (SUCCEEDED(hr)) hr = InitUnicodeString(strings_[CFI_USERNAME], &request.AccountName);
  debugLog("Cred: CFingerprintCredential::GetSerialization 5");
  if (SUCCEEDED(hr)) hr = InitUnicodeString(strings_[CFI_OLDPASSWORD], &request.OldPassword);
  if (SUCCEEDED(hr)) hr = InitUnicodeString(strings_[CFI_NEWPASSWORD], &request.NewPassword);
  debugLog("Cred: CFingerprintCredential::GetSerialization 6");
  if (SUCCEEDED(hr)) hr = PackChangePasswordRequest(request, &pcpcs->rgbSerialization, &pcpcs->cbSerialization);
  debugLog("Cred: CFingerprintCredential::GetSerialization 7");
  ULONG package = 0;
  if (SUCCEEDED(hr)) hr = LookupNegotiatePackage(&package);
  debugLog("Cred: CFingerprintCredential::GetSerialization 8");
  if (FAILED(hr)) {
    freeBuffer(pcpcs);
    return hr;
  }
  pcpcs->ulAuthenticationPackage = package;
  pcpcs->clsidCredentialProvider = CLSID_FingerprintCredentialProvider;
  *pcpgsr = CPGSR_RETURN_CREDENTIAL_FINISHED;
  // The request is made; the new password is stored for the account the request names (so that
  // fingerprint logons of that account use it) only when the change succeeds: see ReportResult.
  dropPendingPassword();
  pendingAccount_ = toMultiByte(strings_[CFI_USERNAME]);
  pendingPassword_ = platform::utf16ToUtf8(strings_[CFI_NEWPASSWORD]);  // stored sealed, as UTF-8
  return hr;
}

HRESULT CFingerprintCredential::ReportResult(NTSTATUS ntsStatus, NTSTATUS ntsSubstatus, LPWSTR* ppszOptionalStatusText,
                                             CREDENTIAL_PROVIDER_STATUS_ICON* pcpsiOptionalStatusIcon) {
  debugLog("Cred: CFingerprintCredential::ReportResult");
  if (ppszOptionalStatusText) *ppszOptionalStatusText = nullptr;
  if (pcpsiOptionalStatusIcon) *pcpsiOptionalStatusIcon = CPSI_NONE;
  const StatusMessage* found = nullptr;
  for (const StatusMessage& m : LogonStatusMessages)
    if (m.status == ntsStatus && m.substatus == ntsSubstatus) {
      found = &m;
      break;
    }
  if (found == &LogonStatusMessages[0] && ppszOptionalStatusText) {
    std::u16string text =
        AutoLogonFlag.load() ? texts::get(texts::kPasswordInvalid) : texts::get(texts::kPasswordIncorrect);
    if (SUCCEEDED(SHStrDupW(text.c_str(), ppszOptionalStatusText)) && pcpsiOptionalStatusIcon)
      *pcpsiOptionalStatusIcon = found->icon;
  }
  if (FAILED(HRESULT_FROM_NT(ntsStatus)) && events_) events_->SetFieldString(this, LFI_PASSWORD, u"");
  if (scenario_ == CPUS_CHANGE_PASSWORD) {
    std::lock_guard<std::mutex> lock(stringsMutex_);
    if (!pendingAccount_.empty() && !FAILED(HRESULT_FROM_NT(ntsStatus)))
      DbHelper::instance().updatePasswordOfAccount(pendingAccount_, pendingPassword_);
    dropPendingPassword();
  }
  return S_OK;
}

void CFingerprintCredential::dropPendingPassword() {
  if (!pendingPassword_.empty()) SecureZeroMemory(&pendingPassword_[0], pendingPassword_.size());
  pendingPassword_.clear();
  pendingAccount_.clear();
}

}  // namespace credprov
