// Logon buffers handed to SetSerialization: the unpack must accept only buffers whose strings lie
// wholly inside them, and a tile made from an accepted one reads nothing outside it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "credprov/packing.h"
#include "credprov/provider.h"
#include "platform/machine.h"

using namespace credprov;

namespace {
std::string g_tempDir;
void removeTempDir() { std::filesystem::remove_all(g_tempDir); }
const GUID kClsid = {0xb84ca702, 0x35a8, 0x4e67, {0x8d, 0x2a, 0x6c, 0x28, 0x07, 0xb2, 0x97, 0xd3}};
ICredentialProvider* g_provider = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/tessaly-fuzz-machine-XXXXXX";
  if (!::mkdtemp(dir) || !platform::initMachine(dir)) std::abort();
  g_tempDir = dir;
  std::atexit(removeTempDir);
  ::setenv("TESSALY_MACHINE", dir, 1);
  ::setenv("TESSALY_DEBUG_LOG", "/dev/null", 1);
  CreateProviderInstance(IID_ICredentialProvider, reinterpret_cast<void**>(&g_provider));
  g_provider->SetUsageScenario(CPUS_LOGON, 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size heap copy, so any read past its end is seen.
  auto* buf = static_cast<BYTE*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(buf, data, size);
  KERB_INTERACTIVE_UNLOCK_LOGON k;
  if (UnpackInteractiveUnlockLogonInPlace(buf, static_cast<DWORD>(size), &k)) {
    unsigned sum = 0;
    for (const UNICODE_STRING* s : {&k.Logon.LogonDomainName, &k.Logon.UserName, &k.Logon.Password}) {
      if (s->Length > s->MaximumLength) std::abort();
      for (uint16_t i = 0; i < s->Length / 2; ++i) sum += s->Buffer[i];
    }
    (void)sum;
  }
  std::free(buf);

  CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION cs{};
  cs.clsidCredentialProvider = kClsid;
  cs.ulAuthenticationPackage = 0;
  cs.cbSerialization = static_cast<ULONG>(size);
  auto* copy = static_cast<BYTE*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(copy, data, size);
  cs.rgbSerialization = copy;
  g_provider->SetSerialization(&cs);
  std::free(copy);  // the provider keeps its own copy
  DWORD count = 0, def = 0;
  BOOL autoLogon = FALSE;
  g_provider->GetCredentialCount(&count, &def, &autoLogon);
  return 0;
}
