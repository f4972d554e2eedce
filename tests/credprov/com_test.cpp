// The built library loaded as the logon screen loads it (dlopen, DllGetClassObject), on a machine
// with the product installed: the COM server's rules, the serialization byte for byte, and the
// refusal of bad logon buffers handed in by the system.
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "platform/accounts.h"
#include "platform/credentialprovider.h"
#include "platform/credprotect.h"
#include "platform/machine.h"
#include "tests/credprov/credprov_fixture.h"

using namespace platform;

namespace {

const GUID kClsid = {0xb84ca702, 0x35a8, 0x4e67, {0x8d, 0x2a, 0x6c, 0x28, 0x07, 0xb2, 0x97, 0xd3}};

class Library {
 public:
  Library() {
    handle_ = ::dlopen(TESSALY_LIB_DIR "/libKOVACredentialProvider.so", RTLD_NOW | RTLD_LOCAL);
    if (!handle_) return;
    getClassObject = reinterpret_cast<DllGetClassObjectFn>(::dlsym(handle_, "DllGetClassObject"));
    canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(handle_, "DllCanUnloadNow"));
  }
  ~Library() {
    if (handle_) ::dlclose(handle_);
  }
  bool ok() const { return handle_ && getClassObject && canUnloadNow; }
  ICredentialProvider* provider() {
    IClassFactory* f = nullptr;
    if (FAILED(getClassObject(kClsid, IID_IClassFactory, reinterpret_cast<void**>(&f)))) return nullptr;
    ICredentialProvider* p = nullptr;
    f->CreateInstance(nullptr, IID_ICredentialProvider, reinterpret_cast<void**>(&p));
    f->Release();
    return p;
  }
  DllGetClassObjectFn getClassObject = nullptr;
  DllCanUnloadNowFn canUnloadNow = nullptr;

 private:
  void* handle_ = nullptr;
};

std::vector<uint8_t> utf16le(const std::u16string& s) {
  std::vector<uint8_t> b;
  for (char16_t c : s) {
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
  return b;
}
uint32_t rd32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void wr32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void wr16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A packed interactive logon written by hand in the 32-bit layout.
std::vector<uint8_t> packedLogon(const std::u16string& domain, const std::u16string& user, const std::u16string& pw,
                                 uint32_t type = 2) {
  std::vector<uint8_t> b(36, 0);
  wr32(b, 0, type);
  uint32_t off = 36;
  size_t at = 4;
  for (const std::u16string* s : {&domain, &user, &pw}) {
    std::vector<uint8_t> bytes = utf16le(*s);
    wr16(b, at, static_cast<uint16_t>(bytes.size()));
    wr16(b, at + 2, static_cast<uint16_t>(bytes.size()));
    wr32(b, at + 4, off);
    b.insert(b.end(), bytes.begin(), bytes.end());
    off += static_cast<uint32_t>(bytes.size());
    at += 8;
  }
  return b;
}

// Memory whose last byte sits just before a page that cannot be read, so a read past the end
// of the buffer stops the test instead of passing unseen.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(const std::vector<uint8_t>& bytes) {
    long page = ::sysconf(_SC_PAGESIZE);
    size_t pages = (bytes.size() + page - 1) / page + 1;
    size_ = pages * page;
    base_ = static_cast<uint8_t*>(::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ::mprotect(base_ + size_ - page, page, PROT_NONE);
    // Keep 2-byte alignment as the system's buffers have it.
    size_t start = size_ - page - ((bytes.size() + 1) & ~static_cast<size_t>(1));
    data_ = base_ + start;
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
  }
  ~GuardedBuffer() { ::munmap(base_, size_); }
  uint8_t* data() { return data_; }

 private:
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

class CredComTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib_.ok()) << ::dlerror();
    m_.addUser("alice", "alice-pw", {"Administrators"});
  }
  testsupport::InstalledMachine m_;
  Library lib_;
};

TEST_F(CredComTest, ClassObjectOnlyForTheProvidersClass) {
  GUID other = kClsid;
  other.Data4[7] ^= 1;
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(lib_.getClassObject(other, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(lib_.getClassObject(kClsid, IID_ICredentialProvider, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(lib_.canUnloadNow(), S_OK);  // the refused factory left nothing behind

  IClassFactory* f = nullptr;
  ASSERT_EQ(lib_.getClassObject(kClsid, IID_IUnknown, reinterpret_cast<void**>(&f)), S_OK);
  IUnknown* outer = f;
  void* p = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(f->CreateInstance(outer, IID_ICredentialProvider, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);
  f->Release();
}

TEST_F(CredComTest, CanUnloadOnlyWhenNothingIsAlive) {
  EXPECT_EQ(lib_.canUnloadNow(), S_OK);
  IClassFactory* f = nullptr;
  ASSERT_EQ(lib_.getClassObject(kClsid, IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
  f->LockServer(TRUE);
  f->Release();
  EXPECT_EQ(lib_.canUnloadNow(), S_FALSE);  // a server lock
  ASSERT_EQ(lib_.getClassObject(kClsid, IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
  f->LockServer(FALSE);
  f->Release();
  EXPECT_EQ(lib_.canUnloadNow(), S_OK);

  ICredentialProvider* p = lib_.provider();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(lib_.canUnloadNow(), S_FALSE);  // a provider
  ASSERT_EQ(p->SetUsageScenario(CPUS_CHANGE_PASSWORD, 0), S_OK);
  ICredentialProviderCredential* tile = nullptr;
  ASSERT_EQ(p->GetCredentialAt(0, &tile), S_OK);
  p->Release();
  EXPECT_EQ(lib_.canUnloadNow(), S_FALSE);  // a tile outlives its provider
  tile->Release();
  EXPECT_EQ(lib_.canUnloadNow(), S_OK);
}

TEST_F(CredComTest, LogonSerializationHasTheWindowsLayout) {
  ASSERT_TRUE(platform::setMachineValue("negotiatePackageId", "7"));
  ICredentialProvider* p = lib_.provider();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->SetUsageScenario(CPUS_LOGON, 0), S_OK);
  ICredentialProviderCredential* tile = nullptr;
  ASSERT_EQ(p->GetCredentialAt(0, &tile), S_OK);
  ASSERT_EQ(tile->SetStringValue(3, u"alice-pw"), S_OK);
  CREDENTIAL_PROVIDER_GET_SERIALIZATION_RESPONSE r = CPGSR_NO_CREDENTIAL_FINISHED;
  CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION cs{};
  LPWSTR text = nullptr;
  CREDENTIAL_PROVIDER_STATUS_ICON icon = CPSI_SUCCESS;
  ASSERT_TRUE(SUCCEEDED(tile->GetSerialization(&r, &cs, &text, &icon)));
  EXPECT_EQ(r, CPGSR_RETURN_CREDENTIAL_FINISHED);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(icon, CPSI_NONE);
  EXPECT_EQ(cs.ulAuthenticationPackage, 7u);
  EXPECT_TRUE(cs.clsidCredentialProvider == kClsid);
  const uint8_t* b = cs.rgbSerialization;
  ASSERT_NE(b, nullptr);
  ASSERT_GE(cs.cbSerialization, 36u);

  std::vector<uint8_t> domain = utf16le(u"TESSALY-PC"), user = utf16le(u"alice");
  uint16_t pwLen = rd16(b + 20);
  // Header: message type, then length, maximum length and offset of each string, then the logon id.
  EXPECT_EQ(rd32(b), 2u);
  EXPECT_EQ(rd16(b + 4), domain.size());
  EXPECT_EQ(rd16(b + 6), domain.size());
  EXPECT_EQ(rd32(b + 8), 36u);
  EXPECT_EQ(rd16(b + 12), user.size());
  EXPECT_EQ(rd16(b + 14), user.size());
  EXPECT_EQ(rd32(b + 16), 36u + domain.size());
  EXPECT_EQ(rd16(b + 22), pwLen);
  EXPECT_EQ(rd32(b + 24), 36u + domain.size() + user.size());
  for (int i = 28; i < 36; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(cs.cbSerialization, 36u + domain.size() + user.size() + pwLen);
  EXPECT_EQ(std::vector<uint8_t>(b + 36, b + 36 + domain.size()), domain);
  EXPECT_EQ(std::vector<uint8_t>(b + 56, b + 56 + user.size()), user);
  // The password is the protected form, which the machine opens back to the typed text.
  std::u16string prot;
  for (uint16_t i = 0; i < pwLen / 2; ++i) prot.push_back(static_cast<char16_t>(rd16(b + 66 + 2 * i)));
  EXPECT_EQ(prot.find(u"alice-pw"), std::u16string::npos);
  CRED_PROTECTION_TYPE type = CredUnprotected;
  ASSERT_TRUE(CredIsProtectedW(&prot[0], &type));
  EXPECT_NE(type, CredUnprotected);
  prot.push_back(0);
  char16_t clear[64];
  DWORD n = 64;
  ASSERT_TRUE(CredUnprotectW(FALSE, &prot[0], static_cast<DWORD>(prot.size()), clear, &n));
  EXPECT_EQ(std::u16string(clear), u"alice-pw");
  CoTaskMemFree(cs.rgbSerialization);
  tile->Release();
  p->Release();
}

TEST_F(CredComTest, ChangePasswordRequestHasTheWindowsLayout) {
  ICredentialProvider* p = lib_.provider();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->SetUsageScenario(CPUS_CHANGE_PASSWORD, 0), S_OK);
  ICredentialProviderCredential* tile = nullptr;
  ASSERT_EQ(p->GetCredentialAt(0, &tile), S_OK);
  tile->SetStringValue(2, u"old-1");
  tile->SetStringValue(3, u"new-22");
  tile->SetStringValue(4, u"new-22");
  CREDENTIAL_PROVIDER_GET_SERIALIZATION_RESPONSE r{};
  CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION cs{};
  LPWSTR text = nullptr;
  CREDENTIAL_PROVIDER_STATUS_ICON icon{};
  ASSERT_TRUE(SUCCEEDED(tile->GetSerialization(&r, &cs, &text, &icon)));
  EXPECT_EQ(r, CPGSR_RETURN_CREDENTIAL_FINISHED);
  std::vector<uint8_t> expected(40, 0);
  wr32(expected, 0, 7);
  uint32_t off = 40;
  size_t at = 4;
  for (const char16_t* s : {u"TESSALY-PC", u"Administrator", u"old-1", u"new-22"}) {
    std::vector<uint8_t> bytes = utf16le(s);
    wr16(expected, at, static_cast<uint16_t>(bytes.size()));
    wr16(expected, at + 2, static_cast<uint16_t>(bytes.size()));
    wr32(expected, at + 4, off);
    expected.insert(expected.end(), bytes.begin(), bytes.end());
    off += static_cast<uint32_t>(bytes.size());
    at += 8;
  }
  // Byte 36 is the impersonating flag (FALSE), 37..39 padding.
  ASSERT_EQ(cs.cbSerialization, expected.size());
  EXPECT_EQ(std::vector<uint8_t>(cs.rgbSerialization, cs.rgbSerialization + cs.cbSerialization), expected);
  CoTaskMemFree(cs.rgbSerialization);
  tile->Release();
  p->Release();
}

// Bad logon buffers handed in by the system are refused without a read outside them, and no
// tile is made from them.
TEST_F(CredComTest, BadLogonBuffersAreRefused) {
  std::vector<uint8_t> good = packedLogon(u"DOM", u"bob", u"pw");  // strings at 36, 42, 48; size 52
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"shorter than the message type", {2, 0}});
  cases.push_back({"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 35)});
  cases.push_back({"password cut off", std::vector<uint8_t>(good.begin(), good.end() - 2)});
  {
    auto b = good;
    wr16(b, 22, 0xFFFE);  // maximum length far past the end
    cases.push_back({"oversized maximum length", b});
  }
  {
    auto b = good;
    wr32(b, 24, 0xFFFFFFF0u);  // offset that wraps
    cases.push_back({"offset past the end", b});
  }
  {
    auto b = good;
    wr32(b, 16, 8);  // user name inside the header
    cases.push_back({"string inside the header", b});
  }
  {
    auto b = good;
    wr32(b, 24, 42);  // password on top of the user name
    cases.push_back({"overlapping strings", b});
  }
  {
    auto b = good;
    wr16(b, 12, 8);  // length above the maximum
    cases.push_back({"length above maximum", b});
  }
  {
    auto b = good;
    wr32(b, 16, 0);  // no place for the user name's characters
    cases.push_back({"null offset with characters", b});
  }
  {
    auto b = good;
    wr32(b, 16, 41);
    cases.push_back({"odd offset", b});
  }
  {
    auto b = good;
    b.resize(36 + 3 * 0xFFFF + 2, 0);
    cases.push_back({"larger than any logon", b});
  }
  for (Case& c : cases) {
    ICredentialProvider* p = lib_.provider();
    ASSERT_NE(p, nullptr);
    p->SetUsageScenario(CPUS_LOGON, 0);  // the first makes alice's tile; later ones none
    DWORD before = 0, def = 0;
    BOOL autoLogon = FALSE;
    p->GetCredentialCount(&before, &def, &autoLogon);
    GuardedBuffer buf(c.bytes);
    CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION cs{};
    cs.ulAuthenticationPackage = machineInfo().negotiatePackageId;
    cs.clsidCredentialProvider = kClsid;
    cs.cbSerialization = static_cast<ULONG>(c.bytes.size());
    cs.rgbSerialization = buf.data();
    EXPECT_EQ(p->SetSerialization(&cs), E_INVALIDARG) << c.name;
    DWORD after = 0;
    p->GetCredentialCount(&after, &def, &autoLogon);
    EXPECT_EQ(after, before) << c.name;
    EXPECT_FALSE(autoLogon) << c.name;
    p->Release();
  }
}

TEST_F(CredComTest, HandedInLogonBecomesAnAutoSubmitTile) {
  ICredentialProvider* p = lib_.provider();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->SetUsageScenario(CPUS_LOGON, 0), S_OK);
  CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION cs{};
  cs.ulAuthenticationPackage = machineInfo().negotiatePackageId;
  cs.clsidCredentialProvider = kClsid;
  auto submit = [&](const std::vector<uint8_t>& bytes) {
    GuardedBuffer buf(bytes);
    cs.cbSerialization = static_cast<ULONG>(bytes.size());
    cs.rgbSerialization = buf.data();
    return p->SetSerialization(&cs);
  };
  // Another class: refused; another package or message type: ignored.
  GUID other = kClsid;
  other.Data1 ^= 1;
  cs.clsidCredentialProvider = other;
  EXPECT_EQ(submit(packedLogon(u"D", u"bob", u"pw")), E_INVALIDARG);
  cs.clsidCredentialProvider = kClsid;
  cs.ulAuthenticationPackage = machineInfo().negotiatePackageId + 1;
  EXPECT_EQ(submit(packedLogon(u"D", u"bob", u"pw")), S_OK);
  cs.ulAuthenticationPackage = machineInfo().negotiatePackageId;
  EXPECT_EQ(submit(packedLogon(u"D", u"bob", u"pw", 7)), S_OK);
  DWORD count = 0, def = 9;
  BOOL autoLogon = TRUE;
  EXPECT_EQ(p->GetCredentialCount(&count, &def, &autoLogon), S_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_FALSE(autoLogon);

  EXPECT_EQ(submit(packedLogon(u"D", u"bob", u"bob-pw")), S_OK);
  EXPECT_EQ(p->GetCredentialCount(&count, &def, &autoLogon), S_OK);
  EXPECT_EQ(count, 2u);
  // The automatic logon is the serialization's: its tile (the last one), never tile 0's user.
  EXPECT_EQ(def, 1u);
  EXPECT_TRUE(autoLogon);
  auto stringOf = [&](DWORD index, DWORD fieldId) {
    ICredentialProviderCredential* t = nullptr;
    std::u16string s = u"<none>";
    if (SUCCEEDED(p->GetCredentialAt(index, &t))) {
      LPWSTR v = nullptr;
      if (SUCCEEDED(t->GetStringValue(fieldId, &v))) s = v;
      CoTaskMemFree(v);
      t->Release();
    }
    return s;
  };
  EXPECT_EQ(stringOf(1, 2), u"bob");
  EXPECT_EQ(stringOf(1, 3), u"bob-pw");
  // A second one replaces the tile of the first.
  EXPECT_EQ(submit(packedLogon(u"D", u"erin", u"")), S_OK);
  EXPECT_EQ(p->GetCredentialCount(&count, &def, &autoLogon), S_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_FALSE(autoLogon);  // no password, no automatic submit
  EXPECT_EQ(def, 0u);
  EXPECT_EQ(stringOf(1, 2), u"erin");
  // A user name longer than a tile takes makes no tile.
  EXPECT_EQ(submit(packedLogon(u"D", std::u16string(260, u'x'), u"pw")), S_OK);
  EXPECT_EQ(p->GetCredentialCount(&count, &def, &autoLogon), S_OK);
  EXPECT_EQ(count, 1u);
  p->Release();
}

TEST_F(CredComTest, ScenarioTilesAreMadeOncePerProcess) {
  ICredentialProvider* p = lib_.provider();
  ASSERT_EQ(p->SetUsageScenario(CPUS_LOGON, 0), S_OK);
  EXPECT_EQ(p->SetUsageScenario(CPUS_LOGON, 0), S_OK);
  EXPECT_EQ(p->SetUsageScenario(CPUS_UNLOCK_WORKSTATION, 0), S_OK);
  DWORD count = 0, def = 0;
  BOOL autoLogon = FALSE;
  EXPECT_EQ(p->GetCredentialCount(&count, &def, &autoLogon), S_OK);
  EXPECT_EQ(count, 1u);
  ICredentialProvider* second = lib_.provider();
  EXPECT_EQ(second->SetUsageScenario(CPUS_LOGON, 0), S_OK);
  EXPECT_EQ(second->GetCredentialCount(&count, &def, &autoLogon), E_FAIL);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(second->SetUsageScenario(static_cast<CREDENTIAL_PROVIDER_USAGE_SCENARIO>(9), 0), E_INVALIDARG);
  EXPECT_EQ(second->SetUsageScenario(CPUS_CREDUI, 0), E_NOTIMPL);
  second->Release();
  p->Release();
}

TEST_F(CredComTest, FieldDescriptorsPerScenario) {
  struct Case {
    CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario;
    DWORD count;
    std::vector<std::pair<CREDENTIAL_PROVIDER_FIELD_TYPE, std::u16string>> fields;
  } cases[] = {
      {CPUS_LOGON,
       5,
       {{CPFT_TILE_IMAGE, u"Image"},
        {CPFT_LARGE_TEXT, u"Username"},
        {CPFT_EDIT_TEXT, u"Username"},
        {CPFT_PASSWORD_TEXT, u"Password"},
        {CPFT_SUBMIT_BUTTON, u"Submit"}}},
      {CPUS_CHANGE_PASSWORD,
       6,
       {{CPFT_TILE_IMAGE, u"Image"},
        {CPFT_LARGE_TEXT, u"Username"},
        {CPFT_PASSWORD_TEXT, u"Old Password"},
        {CPFT_PASSWORD_TEXT, u"New Password"},
        {CPFT_PASSWORD_TEXT, u"Confirm Password"},
        {CPFT_SUBMIT_BUTTON, u"Submit"}}},
  };
  for (const Case& c : cases) {
    ICredentialProvider* p = lib_.provider();
    ASSERT_EQ(p->SetUsageScenario(c.scenario, 0), S_OK);
    DWORD n = 0;
    EXPECT_EQ(p->GetFieldDescriptorCount(&n), S_OK);
    EXPECT_EQ(n, c.count);
    for (DWORD i = 0; i < c.count; ++i) {
      CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR* d = nullptr;
      ASSERT_EQ(p->GetFieldDescriptorAt(i, &d), S_OK);
      EXPECT_EQ(d->dwFieldID, i);
      EXPECT_EQ(d->cpft, c.fields[i].first);
      EXPECT_EQ(std::u16string(d->pszLabel), c.fields[i].second);
      CoTaskMemFree(d->pszLabel);
      CoTaskMemFree(d);
    }
    CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR* d = nullptr;
    EXPECT_EQ(p->GetFieldDescriptorAt(c.count, &d), E_INVALIDARG);
    EXPECT_EQ(p->GetFieldDescriptorAt(0, nullptr), E_INVALIDARG);
    p->Release();
  }
}

}  // namespace
