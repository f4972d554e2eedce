// Logon buffer packing, password protection and field descriptor copies.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "credprov/packing.h"
#include "platform/credprotect.h"
#include "tests/support/machine_fixture.h"

using namespace credprov;

namespace {

uint32_t rd32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t rd16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

TEST(CredPacking, EmptyDomainPutsDomainAndUserAtTheHeaderEnd) {
  KERB_INTERACTIVE_UNLOCK_LOGON k;
  ASSERT_EQ(InitInteractiveUnlockLogon(u"", u"bob", u"pw", CPUS_LOGON, &k), S_OK);
  BYTE* b = nullptr;
  DWORD n = 0;
  ASSERT_EQ(PackInteractiveUnlockLogon(k, &b, &n), S_OK);
  EXPECT_EQ(n, 36u + 6 + 4);
  EXPECT_EQ(rd16(b + 4), 0);
  EXPECT_EQ(rd32(b + 8), 36u);
  EXPECT_EQ(rd32(b + 16), 36u);
  EXPECT_EQ(rd32(b + 24), 42u);
  CoTaskMemFree(b);
}

TEST(CredPacking, MessageTypeByScenario) {
  struct Case {
    CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario;
    HRESULT hr;
    uint32_t type;
  } cases[] = {{CPUS_LOGON, S_OK, 2},
               {CPUS_UNLOCK_WORKSTATION, S_OK, 7},
               {CPUS_CREDUI, S_OK, 0},
               {CPUS_CHANGE_PASSWORD, E_FAIL, 0},
               {CPUS_INVALID, E_FAIL, 0}};
  for (const Case& c : cases) {
    KERB_INTERACTIVE_UNLOCK_LOGON k;
    std::memset(&k, 0xAB, sizeof k);
    EXPECT_EQ(InitInteractiveUnlockLogon(u"D", u"u", u"p", c.scenario, &k), c.hr) << c.scenario;
    if (c.hr == S_OK) EXPECT_EQ(k.Logon.MessageType, c.type);
  }
  KERB_INTERACTIVE_UNLOCK_LOGON k;
  EXPECT_EQ(InitInteractiveUnlockLogon(nullptr, u"u", u"p", CPUS_LOGON, &k), E_INVALIDARG);
}

TEST(CredPacking, CountedStringOverflowIsAnError) {
  std::u16string big(0x8000, u'a');  // 65536 bytes do not fit 16 bits
  UNICODE_STRING s;
  EXPECT_EQ(InitUnicodeString(big.c_str(), &s), static_cast<HRESULT>(0x80070216u));
  std::u16string fits(0x7FFF, u'a');
  EXPECT_EQ(InitUnicodeString(fits.c_str(), &s), S_OK);
  EXPECT_EQ(s.Length, 0xFFFE);
  EXPECT_EQ(s.MaximumLength, 0xFFFE);
}

TEST(CredPacking, ChangePasswordRequestSize) {
  KERB_CHANGEPASSWORD_REQUEST r;
  std::memset(&r, 0, sizeof r);
  r.MessageType = KerbChangePasswordMessage;
  InitUnicodeString(u"PC", &r.DomainName);
  InitUnicodeString(u"Administrator", &r.AccountName);
  InitUnicodeString(u"", &r.OldPassword);
  InitUnicodeString(u"n", &r.NewPassword);
  BYTE* b = nullptr;
  DWORD n = 0;
  ASSERT_EQ(PackChangePasswordRequest(r, &b, &n), S_OK);
  EXPECT_EQ(n, 40u + 4 + 26 + 0 + 2);
  EXPECT_EQ(b[36], 0);
  EXPECT_EQ(rd32(b + 28 + 4), 40u + 4 + 26);  // new password after the empty old one
  CoTaskMemFree(b);
}

TEST(CredPacking, UnpackLeavesShortOrBadBuffersUntouched) {
  KERB_INTERACTIVE_UNLOCK_LOGON k;
  InitInteractiveUnlockLogon(u"DOM", u"bob", u"pw", CPUS_LOGON, &k);
  BYTE* b = nullptr;
  DWORD n = 0;
  ASSERT_EQ(PackInteractiveUnlockLogon(k, &b, &n), S_OK);
  KERB_INTERACTIVE_UNLOCK_LOGON out;
  std::memset(&out, 0x5A, sizeof out);
  KERB_INTERACTIVE_UNLOCK_LOGON untouched = out;
  EXPECT_FALSE(UnpackInteractiveUnlockLogonInPlace(b, 35, &out));
  EXPECT_FALSE(UnpackInteractiveUnlockLogonInPlace(b, n - 1, &out));  // password's end past the size
  EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0);
  ASSERT_TRUE(UnpackInteractiveUnlockLogonInPlace(b, n, &out));
  EXPECT_EQ(out.Logon.MessageType, 2u);
  EXPECT_EQ(std::u16string(out.Logon.UserName.Buffer, out.Logon.UserName.Length / 2), u"bob");
  EXPECT_EQ(std::u16string(out.Logon.Password.Buffer, out.Logon.Password.Length / 2), u"pw");
  CoTaskMemFree(b);
}

class CredProtection : public ::testing::Test {
 protected:
  testsupport::TempMachine machine_;
};

TEST_F(CredProtection, ProtectIfNecessary) {
  LPWSTR p = nullptr;
  ASSERT_EQ(ProtectPasswordIfNecessary(const_cast<LPWSTR>(u"s3cret"), CPUS_LOGON, &p), S_OK);
  EXPECT_NE(std::u16string(p), u"s3cret");
  CRED_PROTECTION_TYPE type = CredUnprotected;
  ASSERT_TRUE(CredIsProtectedW(p, &type));
  EXPECT_EQ(type, CredForSystemProtection);
  // Already protected: kept as it is.
  LPWSTR again = nullptr;
  ASSERT_EQ(ProtectPasswordIfNecessary(p, CPUS_LOGON, &again), S_OK);
  EXPECT_EQ(std::u16string(again), std::u16string(p));
  CoTaskMemFree(again);
  CoTaskMemFree(p);
  // Credential UI: a plain copy; empty: an empty string.
  ASSERT_EQ(ProtectPasswordIfNecessary(const_cast<LPWSTR>(u"s3cret"), CPUS_CREDUI, &p), S_OK);
  EXPECT_EQ(std::u16string(p), u"s3cret");
  CoTaskMemFree(p);
  ASSERT_EQ(ProtectPasswordIfNecessary(const_cast<LPWSTR>(u""), CPUS_LOGON, &p), S_OK);
  EXPECT_EQ(std::u16string(p), u"");
  CoTaskMemFree(p);
}

TEST_F(CredProtection, OnlyThisMachinesKeyOpensIt) {
  LPWSTR p = nullptr;
  ASSERT_EQ(ProtectPassword(const_cast<LPWSTR>(u"pässwörd-ü"), &p), S_OK);
  std::u16string prot(p);
  CoTaskMemFree(p);
  char16_t out[64];
  DWORD n = 2;
  EXPECT_FALSE(CredUnprotectW(FALSE, &prot[0], static_cast<DWORD>(prot.size() + 1), out, &n));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  n = 64;
  ASSERT_TRUE(CredUnprotectW(FALSE, &prot[0], static_cast<DWORD>(prot.size() + 1), out, &n));
  EXPECT_EQ(std::u16string(out), u"pässwörd-ü");
  struct stat st {};
  ASSERT_EQ(::stat(machine_.path("secrets/credprotect.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // One changed character: not a protection of this machine any more.
  std::u16string bad = prot;
  bad[10] = bad[10] == u'A' ? u'B' : u'A';
  CRED_PROTECTION_TYPE type = CredForSystemProtection;
  ASSERT_TRUE(CredIsProtectedW(&bad[0], &type));
  EXPECT_EQ(type, CredUnprotected);
  n = 64;
  EXPECT_FALSE(CredUnprotectW(FALSE, &bad[0], static_cast<DWORD>(bad.size() + 1), out, &n));

  // Another machine has another key.
  testsupport::TempMachine other;
  n = 64;
  EXPECT_FALSE(CredUnprotectW(FALSE, &prot[0], static_cast<DWORD>(prot.size() + 1), out, &n));
  ASSERT_TRUE(CredIsProtectedW(&prot[0], &type));
  EXPECT_EQ(type, CredUnprotected);
}

TEST(CredFieldDescriptors, CopyIsIndependent) {
  CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR src = {
      3, CPFT_PASSWORD_TEXT, const_cast<LPWSTR>(u"Password"), {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}};
  CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR* d = nullptr;
  ASSERT_EQ(CoAllocFieldDescriptorCopy(src, &d), S_OK);
  EXPECT_EQ(d->dwFieldID, 3u);
  EXPECT_EQ(d->cpft, CPFT_PASSWORD_TEXT);
  EXPECT_NE(d->pszLabel, src.pszLabel);
  EXPECT_EQ(std::u16string(d->pszLabel), u"Password");
  EXPECT_TRUE(d->guidFieldType == src.guidFieldType);
  CoTaskMemFree(d->pszLabel);
  CoTaskMemFree(d);
  src.pszLabel = nullptr;
  ASSERT_EQ(CoAllocFieldDescriptorCopy(src, &d), S_OK);
  EXPECT_EQ(d->pszLabel, nullptr);
  CoTaskMemFree(d);
}

}  // namespace
