// The provider and its tiles called directly: selection, field answers, result texts, automatic
// logon answers and the start of the logon worker.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "credprov/packing.h"
#include "credprov/provider.h"
#include "platform/accounts.h"
#include "platform/lsa.h"
#include "tests/support/machine_fixture.h"

using namespace credprov;

namespace {

// Records what a tile tells the screen.
class RecordingSink final : public ICredentialProviderCredentialEvents {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    static const QITAB t[] = {{&IID_ICredentialProviderCredentialEvents, 0}, {nullptr, 0}};
    return QISearch(static_cast<ICredentialProviderCredentialEvents*>(this), t, riid, ppv);
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT SetFieldState(ICredentialProviderCredential*, DWORD id, CREDENTIAL_PROVIDER_FIELD_STATE s) override {
    log += "state " + std::to_string(id) + "=" + std::to_string(s) + ";";
    return S_OK;
  }
  HRESULT SetFieldInteractiveState(ICredentialProviderCredential*, DWORD id,
                                   CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE s) override {
    log += "istate " + std::to_string(id) + "=" + std::to_string(s) + ";";
    return S_OK;
  }
  HRESULT SetFieldString(ICredentialProviderCredential*, DWORD id, LPCWSTR s) override {
    log += "string " + std::to_string(id) + "=" + std::to_string(wcslen16(s)) + ";";
    return S_OK;
  }
  HRESULT SetFieldCheckbox(ICredentialProviderCredential*, DWORD, BOOL, LPCWSTR) override { return S_OK; }
  HRESULT SetFieldBitmap(ICredentialProviderCredential*, DWORD, HBITMAP) override { return S_OK; }
  HRESULT SetFieldComboBoxSelectedItem(ICredentialProviderCredential*, DWORD, DWORD) override { return S_OK; }
  HRESULT DeleteFieldComboBoxItem(ICredentialProviderCredential*, DWORD, DWORD) override { return S_OK; }
  HRESULT AppendFieldComboBoxItem(ICredentialProviderCredential*, DWORD, LPCWSTR) override { return S_OK; }
  HRESULT SetFieldSubmitButton(ICredentialProviderCredential*, DWORD, DWORD) override { return S_OK; }
  HRESULT OnCreatingWindow(HWND* h) override {
    log += "window;";
    *h = this;
    return S_OK;
  }
  ULONG refs = 1;
  std::string log;
};

class CredTileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(platform::addAccount("alice", "pw-a", false, {"Users"}, 0, &error)) << error;
    ASSERT_TRUE(platform::addAccount("bob", "pw-b", false, {"Users"}, 0, &error)) << error;
    ASSERT_TRUE(platform::setConsoleSessionUser("bob"));
    ::setenv("TESSALY_DEBUG_LOG", machine_.path("debug.log").c_str(), 1);
    AutoLogonFlag = false;
  }
  void TearDown() override {
    ::unsetenv("TESSALY_DEBUG_LOG");
    AutoLogonFlag = false;
  }
  ICredentialProvider* provider(CREDENTIAL_PROVIDER_USAGE_SCENARIO s, HRESULT expected = S_OK) {
    ICredentialProvider* p = nullptr;
    EXPECT_EQ(CreateProviderInstance(IID_ICredentialProvider, reinterpret_cast<void**>(&p)), S_OK);
    EXPECT_EQ(p->SetUsageScenario(s, 0), expected);
    return p;
  }
  CFingerprintCredential* tileOf(ICredentialProvider* p, DWORD i) {
    return static_cast<CFingerprintProvider*>(p)->tile(i);
  }
  int workerStarts() {
    std::ifstream in(machine_.path("debug.log"));
    int n = 0;
    for (std::string l; std::getline(in, l);) n += l == "Cred: FingerLogonWorker started";
    return n;
  }
  testsupport::TempMachine machine_;
};

TEST_F(CredTileTest, SelectionReportsTheFingerprintFlagOnce) {
  ICredentialProvider* p = provider(CPUS_LOGON);
  CFingerprintCredential* t = tileOf(p, 0);
  ASSERT_NE(t, nullptr);
  BOOL autoLogon = TRUE;
  t->autoLogonOnSelect = 1;
  EXPECT_EQ(t->SetSelected(&autoLogon), S_OK);
  EXPECT_TRUE(autoLogon);
  EXPECT_EQ(t->SetSelected(&autoLogon), S_OK);
  EXPECT_FALSE(autoLogon);
  p->Release();
}

TEST_F(CredTileTest, SelectionShowsTheScenariosFields) {
  struct Case {
    CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario;
    const char* log;
  } cases[] = {
      {CPUS_LOGON, "state 1=0;state 2=1;istate 3=3;window;"},
      {CPUS_UNLOCK_WORKSTATION, "state 1=1;state 2=0;istate 3=3;window;"},
  };
  for (const Case& c : cases) {
    CFingerprintCredential* t = nullptr;
    ICredentialProviderCredential* tile = nullptr;
    {
      // A fresh tile of the scenario, as the provider makes it.
      auto* made = new CFingerprintCredential();
      ASSERT_EQ(made->Initialize(c.scenario, LogonFieldDescriptors, LogonFieldStates, u"bob", nullptr), S_OK);
      t = made;
      tile = made;
    }
    BOOL autoLogon = TRUE;
    // Without a sink nothing is told, and the flag is still answered.
    EXPECT_EQ(t->SetSelected(&autoLogon), S_OK);
    EXPECT_FALSE(autoLogon);
    RecordingSink sink;
    t->Advise(&sink);
    EXPECT_EQ(t->SetSelected(&autoLogon), S_OK);
    EXPECT_EQ(sink.log, c.log) << c.scenario;
    t->UnAdvise();
    tile->Release();
    EXPECT_EQ(sink.refs, 1u);
  }
}

TEST_F(CredTileTest, FieldAnswers) {
  ICredentialProvider* p = provider(CPUS_CHANGE_PASSWORD);
  CFingerprintCredential* cp = tileOf(p, 0);
  ASSERT_NE(cp, nullptr);
  auto* logon = new CFingerprintCredential();
  ASSERT_EQ(logon->Initialize(CPUS_LOGON, LogonFieldDescriptors, LogonFieldStates, u"bob", u"pw"), S_OK);
  struct Case {
    CFingerprintCredential* tile;
    DWORD field;
    HRESULT hr;
    DWORD adjacent;
  } cases[] = {{logon, 4, S_OK, 3},
               {logon, 5, E_INVALIDARG, 0},
               {logon, 3, E_INVALIDARG, 0},
               {cp, 4, E_INVALIDARG, 0},
               {cp, 5, S_OK, 4}};
  for (const Case& c : cases) {
    DWORD adj = 99;
    EXPECT_EQ(c.tile->GetSubmitButtonValue(c.field, &adj), c.hr) << c.field;
    if (c.hr == S_OK) EXPECT_EQ(adj, c.adjacent);
  }
  LPWSTR s = nullptr;
  EXPECT_EQ(logon->GetStringValue(0, &s), E_INVALIDARG);  // the image has no string
  EXPECT_EQ(logon->GetStringValue(5, &s), E_INVALIDARG);
  ASSERT_EQ(cp->GetStringValue(1, &s), S_OK);
  EXPECT_EQ(std::u16string(s), u"Administrator");
  CoTaskMemFree(s);
  CREDENTIAL_PROVIDER_FIELD_STATE st;
  CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE is;
  ASSERT_EQ(cp->GetFieldState(2, &st, &is), S_OK);
  EXPECT_EQ(st, CPFS_DISPLAY_IN_SELECTED_TILE);
  EXPECT_EQ(is, CPFIS_FOCUSED);
  EXPECT_EQ(cp->GetFieldState(6, &st, &is), E_INVALIDARG);
  EXPECT_EQ(cp->SetStringValue(6, u"x"), E_INVALIDARG);
  HBITMAP bmp = nullptr;
  ASSERT_EQ(logon->GetBitmapValue(0, &bmp), S_OK);
  EXPECT_EQ(bmp->width, 128);
  EXPECT_EQ(bmp->height, 128);
  DeleteObject(bmp);
  EXPECT_EQ(logon->GetBitmapValue(1, &bmp), E_INVALIDARG);
  EXPECT_EQ(logon->GetCheckboxValue(0, nullptr, nullptr), E_NOTIMPL);

  // Deselecting empties a logon tile's password; a change-password tile keeps its fields.
  RecordingSink sink;
  logon->Advise(&sink);
  EXPECT_EQ(logon->SetDeselected(), S_OK);
  EXPECT_EQ(sink.log, "string 3=0;");
  ASSERT_EQ(logon->GetStringValue(3, &s), S_OK);
  EXPECT_EQ(std::u16string(s), u"");
  CoTaskMemFree(s);
  cp->SetStringValue(3, u"typed");
  EXPECT_EQ(cp->SetDeselected(), S_OK);
  ASSERT_EQ(cp->GetStringValue(3, &s), S_OK);
  EXPECT_EQ(std::u16string(s), u"typed");
  CoTaskMemFree(s);
  logon->UnAdvise();
  logon->Release();
  p->Release();
}

TEST_F(CredTileTest, ResultTexts) {
  struct Case {
    NTSTATUS status, substatus;
    bool fingerprint;
    const char16_t* text;  // nullptr: none
    CREDENTIAL_PROVIDER_STATUS_ICON icon;
    const char* told;
  } cases[] = {
      {platform::STATUS_LOGON_FAILURE, 0, false, u"用户和密码不匹配，请检查用户名和密码", CPSI_ERROR, "string 3=0;"},
      {platform::STATUS_LOGON_FAILURE, 0, true,
       u"Tessaly温馨提示：您的指纹所关联的开机密码已经失效，请到[Tessaly->设置->账号信息]更新电脑密码。", CPSI_ERROR,
       "string 3=0;"},
      {platform::STATUS_ACCOUNT_RESTRICTION, platform::STATUS_ACCOUNT_DISABLED, false, nullptr, CPSI_NONE,
       "string 3=0;"},
      {platform::STATUS_PASSWORD_MUST_CHANGE, 0, false, nullptr, CPSI_NONE, "string 3=0;"},
      {platform::STATUS_SUCCESS, 0, false, nullptr, CPSI_NONE, ""},
  };
  auto* t = new CFingerprintCredential();
  ASSERT_EQ(t->Initialize(CPUS_LOGON, LogonFieldDescriptors, LogonFieldStates, u"bob", u"pw"), S_OK);
  RecordingSink sink;
  t->Advise(&sink);
  for (const Case& c : cases) {
    AutoLogonFlag = c.fingerprint;
    sink.log.clear();
    LPWSTR text = reinterpret_cast<LPWSTR>(1);
    CREDENTIAL_PROVIDER_STATUS_ICON icon = CPSI_SUCCESS;
    EXPECT_EQ(t->ReportResult(c.status, c.substatus, &text, &icon), S_OK);
    if (c.text) {
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(std::u16string(text), c.text);
    } else {
      EXPECT_EQ(text, nullptr);
    }
    CoTaskMemFree(text);
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(sink.log, c.told);
  }
  LPWSTR s = nullptr;
  ASSERT_EQ(t->GetStringValue(3, &s), S_OK);
  EXPECT_EQ(std::u16string(s), u"pw");  // the tile's own string is kept
  CoTaskMemFree(s);
  t->UnAdvise();
  t->Release();
}

TEST_F(CredTileTest, AutomaticLogonAnswersWithTileZero) {
  ICredentialProvider* p = provider(CPUS_LOGON);
  AutoLogonFlag = true;
  DWORD count = 0, def = 7;
  BOOL autoLogon = TRUE;
  EXPECT_EQ(p->GetCredentialCount(&count, &def, &autoLogon), S_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(def, 0u);
  EXPECT_FALSE(autoLogon);
  ICredentialProviderCredential* c = nullptr;
  ASSERT_EQ(p->GetCredentialAt(5, &c), S_OK);
  EXPECT_EQ(c, static_cast<ICredentialProviderCredential*>(tileOf(p, 0)));
  c->Release();
  AutoLogonFlag = false;
  EXPECT_EQ(p->GetCredentialAt(5, &c), E_INVALIDARG);
  EXPECT_EQ(p->GetCredentialCount(&count, &def, &autoLogon), S_OK);
  EXPECT_EQ(count, 2u);
  p->Release();
}

TEST_F(CredTileTest, ChangePasswordStartsNoWorker) {
  ICredentialProvider* p = provider(CPUS_CHANGE_PASSWORD);
  DWORD count = 0, def = 0;
  BOOL autoLogon = FALSE;
  EXPECT_EQ(p->GetCredentialCount(&count, &def, &autoLogon), S_OK);
  EXPECT_EQ(count, 1u);
  p->Release();
  EXPECT_EQ(workerStarts(), 0);
}

TEST_F(CredTileTest, OneWorkerPerProcess) {
  // Credential UI is not offered, but the worker still starts (no scenario stored).
  ICredentialProvider* p = provider(CPUS_CREDUI, E_NOTIMPL);
  ICredentialProvider* q = provider(CPUS_LOGON);
  ICredentialProvider* r = provider(CPUS_UNLOCK_WORKSTATION);
  r->Release();
  q->Release();
  p->Release();  // stops the worker it started
  ICredentialProvider* s = provider(CPUS_LOGON);
  s->Release();
  EXPECT_EQ(workerStarts(), 1);
}

TEST_F(CredTileTest, UnlockTileIsTheSessionUser) {
  ICredentialProvider* p = provider(CPUS_UNLOCK_WORKSTATION);
  ASSERT_NE(tileOf(p, 0), nullptr);
  LPWSTR s = nullptr;
  ASSERT_EQ(tileOf(p, 0)->GetStringValue(1, &s), S_OK);
  EXPECT_EQ(std::u16string(s), u"bob");
  CoTaskMemFree(s);
  EXPECT_EQ(tileOf(p, 1), nullptr);
  p->Release();
}

// The fingerprint logon worker takes a tile from its own thread while the logon screen's thread
// hands in logons, each of which releases the tile of the one before. A tile the worker holds stays
// valid after that release, and the tiles change under the provider's lock (a ThreadSanitizer build
// reports the race otherwise).
TEST_F(CredTileTest, AHeldTileOutlivesItsReleaseByTheNextHandedInLogon) {
  ICredentialProvider* p = provider(CPUS_LOGON);
  auto* fp = static_cast<CFingerprintProvider*>(p);
  const DWORD users = fp->tileCount();
  ULONG negotiate = 0;
  ASSERT_TRUE(SUCCEEDED(LookupNegotiatePackage(&negotiate)));
  auto handIn = [&](const char16_t* user) {
    KERB_INTERACTIVE_UNLOCK_LOGON k;
    EXPECT_EQ(InitInteractiveUnlockLogon(u"", user, u"pw", CPUS_LOGON, &k), S_OK);
    BYTE* bytes = nullptr;
    DWORD size = 0;
    EXPECT_EQ(PackInteractiveUnlockLogon(k, &bytes, &size), S_OK);
    CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION cs{};
    cs.ulAuthenticationPackage = negotiate;
    cs.clsidCredentialProvider = CLSID_FingerprintCredentialProvider;
    cs.cbSerialization = size;
    cs.rgbSerialization = bytes;
    EXPECT_EQ(p->SetSerialization(&cs), S_OK);
    CoTaskMemFree(bytes);
    DWORD count = 0, def = 0;
    BOOL autoLogon = FALSE;
    EXPECT_EQ(p->GetCredentialCount(&count, &def, &autoLogon), S_OK);
    EXPECT_EQ(count, users + 1);
  };
  auto userOf = [](CFingerprintCredential* t) {
    LPWSTR v = nullptr;
    std::u16string s = t->GetStringValue(LFI_USERNAME, &v) == S_OK ? std::u16string(v) : u"<none>";
    CoTaskMemFree(v);
    return s;
  };

  handIn(u"alice");
  CFingerprintCredential* held = fp->acquireTile(users);
  ASSERT_NE(held, nullptr);
  handIn(u"bob");
  EXPECT_NE(fp->tile(users), held);
  EXPECT_EQ(userOf(held), u"alice");
  held->Release();
  EXPECT_EQ(fp->acquireTile(users + 1), nullptr);

  std::atomic<bool> done{false};
  std::thread worker([&] {
    while (!done.load()) {
      if (CFingerprintCredential* t = fp->acquireTile(users)) {
        const std::u16string user = userOf(t);
        EXPECT_TRUE(user == u"alice" || user == u"bob" || user == u"carol");
        t->Release();
      }
    }
  });
  for (int i = 0; i < 200; ++i) handIn(i % 2 ? u"carol" : u"alice");
  done = true;
  worker.join();
  p->Release();
}

}  // namespace
