// The local security authority as the logon side sees it: counted strings, the Kerberos logon
// and change-password structures (in-memory form), and the authentication package look-up.
// The package id of "Negotiate" is machine.ini's negotiatePackageId.
#pragma once

#include <cstdint>

#include "platform/com.h"

namespace platform {

// STATUS_* values used on the logon side.
constexpr NTSTATUS STATUS_SUCCESS = 0;
constexpr NTSTATUS STATUS_LOGON_FAILURE = static_cast<NTSTATUS>(0xC000006Du);
constexpr NTSTATUS STATUS_ACCOUNT_RESTRICTION = static_cast<NTSTATUS>(0xC000006Eu);
constexpr NTSTATUS STATUS_PASSWORD_EXPIRED = static_cast<NTSTATUS>(0xC0000071u);
constexpr NTSTATUS STATUS_ACCOUNT_DISABLED = static_cast<NTSTATUS>(0xC0000072u);
constexpr NTSTATUS STATUS_PASSWORD_MUST_CHANGE = static_cast<NTSTATUS>(0xC0000224u);
constexpr NTSTATUS STATUS_WRONG_PASSWORD = static_cast<NTSTATUS>(0xC000006Au);
constexpr NTSTATUS STATUS_NO_SUCH_PACKAGE = static_cast<NTSTATUS>(0xC00000FEu);
constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000Du);
constexpr NTSTATUS STATUS_PASSWORD_RESTRICTION = static_cast<NTSTATUS>(0xC000006Cu);

struct UNICODE_STRING {
  uint16_t Length;         // bytes, without a terminating NUL
  uint16_t MaximumLength;  // bytes
  char16_t* Buffer;
};

struct LSA_STRING {
  uint16_t Length;
  uint16_t MaximumLength;
  char* Buffer;
};

struct LUID {
  uint32_t LowPart;
  int32_t HighPart;
};

// KERB_LOGON_SUBMIT_TYPE and KERB_PROTOCOL_MESSAGE_TYPE values used here.
constexpr uint32_t KerbInteractiveLogon = 2;
constexpr uint32_t KerbWorkstationUnlockLogon = 7;
constexpr uint32_t KerbChangePasswordMessage = 7;

struct KERB_INTERACTIVE_LOGON {
  uint32_t MessageType;
  UNICODE_STRING LogonDomainName;
  UNICODE_STRING UserName;
  UNICODE_STRING Password;
};

struct KERB_INTERACTIVE_UNLOCK_LOGON {
  KERB_INTERACTIVE_LOGON Logon;
  LUID LogonId;
};

struct KERB_CHANGEPASSWORD_REQUEST {
  uint32_t MessageType;
  UNICODE_STRING DomainName;
  UNICODE_STRING AccountName;
  UNICODE_STRING OldPassword;
  UNICODE_STRING NewPassword;
  uint8_t Impersonating;
};

// LsaConnectUntrusted: a handle for the look-ups below.
NTSTATUS LsaConnectUntrusted(HANDLE* lsaHandle);
// The id of the named package; STATUS_NO_SUCH_PACKAGE for a name the machine does not have.
NTSTATUS LsaLookupAuthenticationPackage(HANDLE lsaHandle, const LSA_STRING* packageName, ULONG* packageId);
NTSTATUS LsaDeregisterLogonProcess(HANDLE lsaHandle);

}  // namespace platform
