#include "platform/lsa.h"

#include <cstring>

#include "platform/machine.h"

namespace platform {

namespace {
// Any non-null value serves as the handle; it carries no state.
char g_lsaHandle;
}  // namespace

NTSTATUS LsaConnectUntrusted(HANDLE* lsaHandle) {
  if (!lsaHandle) return STATUS_INVALID_PARAMETER;
  *lsaHandle = &g_lsaHandle;
  return STATUS_SUCCESS;
}

NTSTATUS LsaLookupAuthenticationPackage(HANDLE lsaHandle, const LSA_STRING* packageName, ULONG* packageId) {
  if (lsaHandle != &g_lsaHandle || !packageName || !packageId || !packageName->Buffer) return STATUS_INVALID_PARAMETER;
  static const char kNegotiate[] = "Negotiate";
  if (packageName->Length != sizeof kNegotiate - 1 ||
      std::memcmp(packageName->Buffer, kNegotiate, packageName->Length) != 0)
    return STATUS_NO_SUCH_PACKAGE;
  *packageId = machineInfo().negotiatePackageId;
  return STATUS_SUCCESS;
}

NTSTATUS LsaDeregisterLogonProcess(HANDLE lsaHandle) {
  return lsaHandle == &g_lsaHandle ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

}  // namespace platform
