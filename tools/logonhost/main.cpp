// tessaly-logonhost: plays the Windows logon and unlock screens for the credential provider. It
// loads the provider through its COM registration in the machine's registry, drives it through one
// scenario with a typed password, unpacks the serialization it hands back, unprotects the password
// and checks it against the machine's accounts. Every event is one JSON line on standard output,
// the last one the outcome. Whatever the provider writes to standard output goes to standard error.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/accounts.h"
#include "platform/codepage.h"
#include "platform/com.h"
#include "platform/credentialprovider.h"
#include "platform/credprotect.h"
#include "platform/input.h"
#include "platform/lsa.h"
#include "platform/machine.h"
#include "platform/paths.h"
#include "platform/registry.h"

using namespace platform;

namespace {

// Plays the screen around a credential provider. main() parses the options, moves the provider's
// output off the JSON stream, loads the library and walks one fixed sequence: scenario, fields,
// tiles, selection, typed secrets, serialization, check, report. The provider calls back into
// ScreenEvents, which turns changed credentials into something main() can wait for, and into
// TileEvents, which prints field changes. Event writes the JSON lines; outcome() prints the last
// one and yields the exit status. Once the sequence has begun, a failure leaves it by break, so
// that tiles and provider are released before the library may be unloaded.
const char kProviderClsid[] = "{b84ca702-35a8-4e67-8d2a-6c2807b297d3}";

int g_out = 1;  // the JSON stream (a copy of the original standard output)

// ---- JSON lines ----------------------------------------------------------------------------
std::string jsonString(const std::string& s) {
  std::string o = "\"";
  // Read as unsigned char so that UTF-8 bytes from 0x80 up are not negative; they fail the < 0x20
  // test and go out unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        o += "\\\"";
        break;
      case '\\':
        o += "\\\\";
        break;
      case '\n':
        o += "\\n";
        break;
      case '\r':
        o += "\\r";
        break;
      case '\t':
        o += "\\t";
        break;
      default:
        if (c < 0x20) {
          char b[8];
          std::snprintf(b, sizeof b, "\\u%04x", c);
          o += b;
        } else {
          o.push_back(static_cast<char>(c));
        }
    }
  }
  return o + "\"";
}

std::string hex32(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

// Builds one JSON object piece by piece; the setters return the object so that calls chain. body_
// stays without its closing brace until emit(), which adds it to a copy. An Event that is never
// emitted prints nothing.
class Event {
 public:
  explicit Event(const std::string& name) { body_ = "{\"event\":" + jsonString(name); }
  Event& str(const std::string& k, const std::string& v) {
    body_ += "," + jsonString(k) + ":" + jsonString(v);
    return *this;
  }
  Event& num(const std::string& k, long long v) {
    body_ += "," + jsonString(k) + ":" + std::to_string(v);
    return *this;
  }
  Event& boolean(const std::string& k, bool v) {
    body_ += "," + jsonString(k) + ":" + (v ? "true" : "false");
    return *this;
  }
  Event& hr(const std::string& k, HRESULT v) { return str(k, hex32(static_cast<uint32_t>(v))); }
  void emit() {
    std::string line = body_ + "}\n";
    size_t done = 0;
    // write() may take less than the whole line, so the loop goes on from where it stopped; on an
    // error or a zero return the rest of the line is dropped.
    while (done < line.size()) {
      ssize_t n = ::write(g_out, line.data() + done, line.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }

 private:
  std::string body_;
};

std::string utf8(LPCWSTR s) { return s ? utf16ToUtf8(std::u16string(s)) : std::string(); }

// ---- secrets typed by the user -------------------------------------------------------------
struct Secret16 {
  std::u16string s;
  ~Secret16() { wipe(); }
  void wipe() {
    // Overwritten before clear(), which only sets the length to zero and would leave the
    // characters in the buffer. The size counts two bytes a character.
    if (!s.empty()) SecureZeroMemory(&s[0], s.size() * sizeof(char16_t));
    s.clear();
  }
};

bool readSecretLine(Secret16* out) {
  std::string line;
  if (!std::getline(std::cin, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  out->s = utf8ToUtf16(line);
  if (!line.empty()) SecureZeroMemory(&line[0], line.size());
  return true;
}

// ---- the screen's sinks ----------------------------------------------------------------------
class ScreenEvents final : public ICredentialProviderEvents {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    static const QITAB table[] = {{&IID_ICredentialProviderEvents, 0}, {nullptr, 0}};
    return QISearch(static_cast<ICredentialProviderEvents*>(this), table, riid, ppv);
  }
  ULONG AddRef() override { return ++refs_; }
  // Never deletes, unlike TileEvents::Release(), so the provider must be done with the object
  // before main() returns; the provider's UnAdvise() in the clean-up is there for that.
  ULONG Release() override { return --refs_; }  // lives on main()'s stack
  // May come from the provider's worker thread: queued for the host's own thread.
  HRESULT CredentialsChanged(UINT_PTR context) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++changes_;
    lastContext_ = context;
    cv_.notify_all();
    return S_OK;
  }
  // Waits up to ms for a change; true when one came (it is taken).
  bool waitForChange(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers a change that came before the wait began, so no notification is lost,
    // and it ignores spurious wake-ups.
    bool got = cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return changes_ > 0; });
    if (got) --changes_;
    return got;
  }
  bool takeChange() { return waitForChange(0); }

 private:
  std::atomic<ULONG> refs_{1};
  std::mutex mutex_;
  std::condition_variable cv_;
  int changes_ = 0;
  UINT_PTR lastContext_ = 0;
};

// Lives on the heap and deletes itself with the last reference; the private destructor keeps it
// from being made on the stack. It borrows secret_, main()'s table of password fields, which
// therefore has to outlive the tiles.
class TileEvents final : public ICredentialProviderCredentialEvents {
 public:
  TileEvents(int tile, const std::vector<bool>* secretFields) : tile_(tile), secret_(secretFields) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    static const QITAB table[] = {{&IID_ICredentialProviderCredentialEvents, 0}, {nullptr, 0}};
    return QISearch(static_cast<ICredentialProviderCredentialEvents*>(this), table, riid, ppv);
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT SetFieldState(ICredentialProviderCredential*, DWORD id, CREDENTIAL_PROVIDER_FIELD_STATE s) override {
    Event("fieldState").num("tile", tile_).num("field", id).num("state", s).emit();
    return S_OK;
  }
  HRESULT SetFieldInteractiveState(ICredentialProviderCredential*, DWORD id,
                                   CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE s) override {
    Event("fieldInteractiveState").num("tile", tile_).num("field", id).num("state", s).emit();
    return S_OK;
  }
  HRESULT SetFieldString(ICredentialProviderCredential*, DWORD id, LPCWSTR psz) override {
    Event e("fieldString");
    e.num("tile", tile_).num("field", id);
    // The screen never shows what a password box holds; only its length is told.
    if (id < secret_->size() && (*secret_)[id])
      e.num("length", static_cast<long long>(wcslen16(psz)));
    else
      e.str("text", utf8(psz));
    e.emit();
    return S_OK;
  }
  HRESULT SetFieldCheckbox(ICredentialProviderCredential*, DWORD, BOOL, LPCWSTR) override { return S_OK; }
  HRESULT SetFieldBitmap(ICredentialProviderCredential*, DWORD, HBITMAP) override { return S_OK; }
  HRESULT SetFieldComboBoxSelectedItem(ICredentialProviderCredential*, DWORD, DWORD) override { return S_OK; }
  HRESULT DeleteFieldComboBoxItem(ICredentialProviderCredential*, DWORD, DWORD) override { return S_OK; }
  HRESULT AppendFieldComboBoxItem(ICredentialProviderCredential*, DWORD, LPCWSTR) override { return S_OK; }
  HRESULT SetFieldSubmitButton(ICredentialProviderCredential*, DWORD, DWORD) override { return S_OK; }
  HRESULT OnCreatingWindow(HWND* phwnd) override {
    static char window;
    if (phwnd) *phwnd = &window;
    return S_OK;
  }

 private:
  ~TileEvents() = default;
  std::atomic<ULONG> refs_{1};
  int tile_;
  const std::vector<bool>* secret_;
};

// ---- the serialization as the authentication package reads it ------------------------------
struct Counted {
  std::u16string text;
  uint32_t offset = 0;
};

// Assembled byte by byte, low byte first, so p needs no alignment: 6D 00 00 C0 gives 0xC000006D.
// The top byte is widened to unsigned first, since shifting an int by 24 could reach its sign bit.
uint32_t rd32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t rd16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Reads the counted string whose 8-byte header is at `at`; false when it is not inside the buffer.
bool readCounted(const BYTE* b, DWORD size, DWORD at, DWORD headerSize, Counted* out) {
  // The header is two bytes of length, two of maximum length and four of offset, the offset
  // counted from the start of the buffer. Lengths are in bytes, so "alice" has length 10.
  if (at + 8 > size) return false;
  uint16_t len = rd16(b + at), max = rd16(b + at + 2);
  uint32_t off = rd32(b + at + 4);
  if (len > max || len % 2) return false;
  // Text must lie after the fixed header and end inside the buffer. The sum is made in 64 bits:
  // offset 0xFFFFFFF0 plus 0x20 would wrap to 0x10 in 32 bits and pass. An empty string needs no
  // valid offset.
  if (len && (off < headerSize || static_cast<uint64_t>(off) + len > size)) return false;
  out->offset = off;
  out->text.clear();
  for (uint16_t i = 0; i < len / 2; ++i) out->text.push_back(static_cast<char16_t>(rd16(b + off + 2 * i)));
  return true;
}

// The words for logon and unlock double as the result main() hands to outcome(), which knows them
// by the same spelling, so both have to change together.
std::string scenarioName(CREDENTIAL_PROVIDER_USAGE_SCENARIO s) {
  switch (s) {
    case CPUS_LOGON:
      return "logon";
    case CPUS_UNLOCK_WORKSTATION:
      return "unlock";
    case CPUS_CHANGE_PASSWORD:
      return "changepassword";
    case CPUS_CREDUI:
      return "credui";
    default:
      return "invalid";
  }
}

const char* iconName(CREDENTIAL_PROVIDER_STATUS_ICON i) {
  switch (i) {
    case CPSI_ERROR:
      return "error";
    case CPSI_WARNING:
      return "warning";
    case CPSI_SUCCESS:
      return "success";
    default:
      return "none";
  }
}

void printHelp() {
  std::cout << "Usage: tessaly-logonhost --scenario SCENARIO [--user NAME] [--machine DIR] [options]\n"
               "Plays the Windows logon screen for the credential provider registered in the machine's\n"
               "registry (HKLM\\Software\\Classes\\CLSID\\{b84ca702-...}\\InprocServer32), with a typed password.\n"
               "\n"
               "Scenarios:\n"
               "  logon           the logon screen: one tile per user; the password is checked and logs on\n"
               "  unlock          the unlock screen of the console session's user\n"
               "  changepassword  the change-password screen: old, new and confirmation password\n"
               "  credui          the credential dialog (the provider does not offer it)\n"
               "\n"
               "Options:\n"
               "  --user NAME        the tile to select (the user name it shows); default: the default tile\n"
               "  --no-password      type nothing (the provider's tile is submitted as it is)\n"
               "  --wait-ms N        first wait up to N ms (0..3600000) for the provider to report changed\n"
               "                     credentials (a fingerprint logon) and follow it; type only when none came\n"
               "  --provider PATH    load this library instead of the registered one\n"
               "  --machine DIR      the machine folder (else $TESSALY_MACHINE, else the default)\n"
               "  --help             this text\n"
               "\n"
               "Passwords are read from standard input, one per line: logon and unlock read one; change\n"
               "password reads the old, the new and the confirmation. They are never printed.\n"
               "\n"
               "Output: one JSON object per line on standard output; the last is the outcome, e.g.\n"
               "  {\"event\":\"outcome\",\"result\":\"logon\",\"user\":\"alice\"}\n"
               "A logon that followed the provider's changed credentials (a fingerprint logon) adds\n"
               "\"by\":\"fingerprint\"; the keys and clicks the provider synthesizes come as \"input\" events.\n"
               "results: logon, unlock, changepassword (success); failed (refused); unavailable (the\n"
               "scenario is not offered); error (the provider could not be driven). Exit status 0 on\n"
               "success, 1 when refused or unavailable, 2 on usage or load errors.\n";
}

// Set once the provider's worker reported changed credentials and the host followed them.
bool g_byFingerprint = false;
// The outcome is the last line: input that comes after it is only in the machine's log.
std::mutex g_outcomeLock;
bool g_outcomeDone = false;

// Holds the lock over both the test and the write, so an input line cannot slip in between the
// flag being set and the outcome line.
void inputEvent(const std::string& line) {
  std::lock_guard<std::mutex> guard(g_outcomeLock);
  if (!g_outcomeDone) Event("input").str("line", line).emit();
}

// Prints the closing line and returns the exit status for it: 0 for the three success words, 2 for
// "error", 1 for everything else, such as "failed" and "unavailable". Empty strings, S_OK and
// status 0 leave their keys out.
int outcome(const std::string& result, const std::string& user, const std::string& reason = std::string(),
            HRESULT hr = S_OK, NTSTATUS status = 0) {
  Event e("outcome");
  e.str("result", result);
  if (!user.empty()) e.str("user", user);
  if (g_byFingerprint) e.str("by", "fingerprint");
  if (!reason.empty()) e.str("reason", reason);
  if (hr != S_OK) e.hr("hr", hr);
  if (status != 0) e.str("status", hex32(static_cast<uint32_t>(status)));
  {
    std::lock_guard<std::mutex> guard(g_outcomeLock);
    g_outcomeDone = true;
    e.emit();
  }
  if (result == "logon" || result == "unlock" || result == "changepassword") return 0;
  if (result == "error") return 2;
  return 1;
}

// The longest first wait for changed credentials: one hour.
constexpr long kMaxWaitMs = 3600000;

struct Options {
  CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario = CPUS_INVALID;
  std::string user;
  bool typePassword = true;
  int waitMs = 0;
  std::string providerPath;
};

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the following argument and moves i on to it. Without one it returns false, the
    // option's branch is not taken, and the chain below ends in the "unexpected argument" message.
    auto next = [&](std::string* v) {
      if (i + 1 >= argc) return false;
      *v = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      printHelp();
      return 0;
    } else if (a == "--scenario" && next(&v)) {
      if (v == "logon")
        opt.scenario = CPUS_LOGON;
      else if (v == "unlock")
        opt.scenario = CPUS_UNLOCK_WORKSTATION;
      else if (v == "changepassword" || v == "change-password")
        opt.scenario = CPUS_CHANGE_PASSWORD;
      else if (v == "credui" || v == "credential-ui")
        opt.scenario = CPUS_CREDUI;
      else {
        std::cerr << "tessaly-logonhost: unknown scenario '" << v << "'\n";
        return 2;
      }
    } else if (a == "--user" && next(&v)) {
      opt.user = v;
    } else if (a == "--no-password") {
      opt.typePassword = false;
    } else if (a == "--wait-ms" && next(&v)) {
      char* end = nullptr;
      // strtol sets errno on overflow but does not clear it otherwise, so an older value has to go
      // first.
      errno = 0;
      long ms = std::strtol(v.c_str(), &end, 10);
      // Refuses text without digits, trailing text as in "500ms", overflow, and values outside 0
      // to one hour; the cast to int below relies on that range.
      if (v.empty() || *end != '\0' || errno != 0 || ms < 0 || ms > kMaxWaitMs) {
        std::cerr << "tessaly-logonhost: --wait-ms takes milliseconds 0.." << kMaxWaitMs << ", not '" << v << "'\n";
        return 2;
      }
      opt.waitMs = static_cast<int>(ms);
    } else if (a == "--provider" && next(&v)) {
      opt.providerPath = v;
    } else if (a == "--machine" && next(&v)) {
      ::setenv("TESSALY_MACHINE", v.c_str(), 1);
    } else {
      std::cerr << "tessaly-logonhost: unexpected argument '" << a << "' (see --help)\n";
      return 2;
    }
  }
  if (opt.scenario == CPUS_INVALID) {
    std::cerr << "tessaly-logonhost: --scenario is required (see --help)\n";
    return 2;
  }

  // The JSON stream keeps the real standard output; the provider's own output goes to stderr.
  g_out = ::dup(1);
  ::dup2(2, 1);
  std::cout.rdbuf(std::cerr.rdbuf());

  GUID clsid{};
  guidFromString(kProviderClsid, &clsid);
  std::string path = opt.providerPath;
  if (path.empty()) {
    std::string key = std::string("Software\\Classes\\CLSID\\") + kProviderClsid + "\\InprocServer32";
    // The empty value name reads the key's default value, where COM keeps the library's path.
    if (!RegistryHive::localMachine().readString(key, "", &path) || path.empty())
      return outcome("error", "", "the provider's class is not registered");
    path = linuxPath(path);
  }
  Event("load").str("clsid", kProviderClsid).str("path", path).emit();
  // RTLD_NOW makes a missing symbol fail here, with a message, instead of in the middle of the
  // scenario; RTLD_LOCAL keeps the provider's symbols from serving libraries loaded later.
  void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return outcome("error", "", std::string("cannot load the provider: ") + ::dlerror());
  auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(::dlsym(lib, "DllGetClassObject"));
  auto canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(lib, "DllCanUnloadNow"));
  if (!getClassObject || !canUnloadNow) return outcome("error", "", "the library has no COM entry points");

  IClassFactory* factory = nullptr;
  HRESULT hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr) || !factory) return outcome("error", "", "DllGetClassObject failed", hr);
  ICredentialProvider* provider = nullptr;
  hr = factory->CreateInstance(nullptr, IID_ICredentialProvider, reinterpret_cast<void**>(&provider));
  factory->Release();
  if (FAILED(hr) || !provider) return outcome("error", "", "CreateInstance failed", hr);

  int rc = 2;
  // The session's synthesized input (keys and clicks the provider sends) reaches this screen.
  std::unique_ptr<InputReceiver> input = InputReceiver::open(inputEvent);
  ScreenEvents screen;
  std::vector<ICredentialProviderCredential*> tiles;
  std::vector<bool> secretFields;
  // Runs once. A break leaves for the clean-up below with rc already set, which a return here
  // would skip.
  do {
    hr = provider->SetUsageScenario(opt.scenario, 0);
    Event("scenario").str("scenario", scenarioName(opt.scenario)).hr("hr", hr).emit();
    if (FAILED(hr)) {
      rc = outcome("unavailable", "", "the provider does not offer this scenario", hr);
      break;
    }
    // Advised before the tiles are read, so a change the provider reports in the meantime is
    // counted and waitForChange() finds it.
    provider->Advise(&screen, 0x5EED);

    DWORD fieldCount = 0;
    provider->GetFieldDescriptorCount(&fieldCount);
    // Sized before the first TileEvents is made; the sinks keep a pointer to this vector and look
    // in it to decide whether to print a field's text or only its length.
    secretFields.assign(fieldCount, false);
    DWORD passwordField = 0, userField = 0;
    std::vector<DWORD> passwordFields;
    for (DWORD i = 0; i < fieldCount; ++i) {
      CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR* d = nullptr;
      if (FAILED(provider->GetFieldDescriptorAt(i, &d)) || !d) continue;
      Event("field").num("id", d->dwFieldID).num("type", d->cpft).str("label", utf8(d->pszLabel)).emit();
      if (d->cpft == CPFT_PASSWORD_TEXT) {
        secretFields[i] = true;
        // Kept in the order of the descriptors, which is the order in which the input lines are
        // typed into them later.
        passwordFields.push_back(d->dwFieldID);
        if (!passwordField) passwordField = d->dwFieldID;
      }
      if (d->cpft == CPFT_LARGE_TEXT && !userField) userField = d->dwFieldID;
      // The descriptor and its label are separate allocations the caller has to free, and the
      // label goes first because its pointer is inside the descriptor.
      CoTaskMemFree(d->pszLabel);
      CoTaskMemFree(d);
    }

    // Reads the tiles (again after a change of credentials).
    DWORD count = 0, defaultIndex = 0;
    BOOL autoLogonDefault = FALSE;
    auto readTiles = [&]() {
      // The old tiles are let go before the provider is asked again. UnAdvise comes first, so that
      // the tile can drop its sink while the host still holds the tile.
      for (ICredentialProviderCredential* t : tiles) {
        t->UnAdvise();
        t->Release();
      }
      tiles.clear();
      count = 0;
      HRESULT chr = provider->GetCredentialCount(&count, &defaultIndex, &autoLogonDefault);
      Event("count")
          .hr("hr", chr)
          .num("count", count)
          .num("default", defaultIndex)
          .boolean("autoLogon", autoLogonDefault)
          .emit();
      if (FAILED(chr)) count = 0;
      for (DWORD i = 0; i < count; ++i) {
        ICredentialProviderCredential* t = nullptr;
        // Stops at the first tile that fails instead of skipping it, so a position in tiles stays
        // the provider's own index and defaultIndex still fits.
        if (FAILED(provider->GetCredentialAt(i, &t)) || !t) break;
        auto* sink = new TileEvents(static_cast<int>(i), &secretFields);
        t->Advise(sink);
        // The sink starts with one reference. A tile that keeps it takes another in Advise(), so
        // this Release() leaves the tile as its owner, and the sink goes when the tile drops it.
        sink->Release();
        LPWSTR name = nullptr;
        t->GetStringValue(userField, &name);
        HBITMAP bmp = nullptr;
        Event e("tile");
        e.num("index", i).str("user", utf8(name));
        if (SUCCEEDED(t->GetBitmapValue(0, &bmp)) && bmp) {
          e.num("imageWidth", bmp->width).num("imageHeight", bmp->height).num("imageBits", bmp->bitsPerPixel);
          DeleteObject(bmp);
        }
        e.emit();
        CoTaskMemFree(name);
        tiles.push_back(t);
      }
    };
    readTiles();

    bool fingerprint = false;
    // Blocks for up to the given time. After a change the tiles are read again, because the
    // provider may now offer others or another default, and the run counts as a fingerprint logon.
    if (opt.waitMs > 0 && screen.waitForChange(opt.waitMs)) {
      Event("credentialsChanged").emit();
      readTiles();
      fingerprint = true;
      g_byFingerprint = true;
    }
    if (tiles.empty()) {
      rc = outcome("failed", "", "the provider offers no tile");
      break;
    }
    // A default outside the list falls back to the first tile. That covers a provider without a
    // default, which reports 0xFFFFFFFF: with three tiles, 1 stays 1 and 0xFFFFFFFF becomes 0.
    size_t chosen = defaultIndex < tiles.size() ? defaultIndex : 0;
    // After a fingerprint the provider's default decides, so --user is not looked at.
    if (!opt.user.empty() && !fingerprint) {
      bool found = false;
      for (size_t i = 0; i < tiles.size() && !found; ++i) {
        LPWSTR name = nullptr;
        tiles[i]->GetStringValue(userField, &name);
        // An exact match, case included: "Alice" does not select "alice".
        if (name && utf16ToUtf8(name) == opt.user) {
          chosen = i;
          found = true;
        }
        CoTaskMemFree(name);
      }
      if (!found) {
        rc = outcome("failed", opt.user, "no tile for this user");
        break;
      }
    }
    ICredentialProviderCredential* tile = tiles[chosen];
    BOOL autoLogon = FALSE;
    // The tile can ask for autologon here, which means it can be submitted at once; then no line
    // is read from standard input.
    tile->SetSelected(&autoLogon);
    Event("selected").num("index", static_cast<long long>(chosen)).boolean("autoLogon", autoLogon).emit();

    if (!autoLogon && opt.typePassword) {
      size_t needed = opt.scenario == CPUS_CHANGE_PASSWORD ? 3 : 1;
      for (size_t i = 0; i < needed && i < passwordFields.size(); ++i) {
        Secret16 typed;
        // At the end of the input the remaining fields stay as the provider left them and the tile
        // is submitted anyway.
        if (!readSecretLine(&typed)) break;
        tile->SetStringValue(passwordFields[i], typed.s.c_str());
        Event("typed").num("field", passwordFields[i]).num("length", static_cast<long long>(typed.s.size())).emit();
      }
    }

    // Starts as not finished, so a provider that returns success without setting it is taken to
    // have given nothing.
    CREDENTIAL_PROVIDER_GET_SERIALIZATION_RESPONSE response = CPGSR_NO_CREDENTIAL_NOT_FINISHED;
    CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION cs{};
    LPWSTR statusText = nullptr;
    CREDENTIAL_PROVIDER_STATUS_ICON statusIcon = CPSI_NONE;
    hr = tile->GetSerialization(&response, &cs, &statusText, &statusIcon);
    Event se("serialization");
    se.hr("hr", hr)
        .num("response", response)
        .num("size", cs.cbSerialization)
        .num("package", cs.ulAuthenticationPackage)
        .str("provider", guidToString(cs.clsidCredentialProvider));
    if (statusText) se.str("statusText", utf8(statusText));
    CoTaskMemFree(statusText);
    if (FAILED(hr) || response != CPGSR_RETURN_CREDENTIAL_FINISHED || !cs.rgbSerialization) {
      se.emit();
      CoTaskMemFree(cs.rgbSerialization);
      rc = outcome("failed", "", "no serialization", hr);
      break;
    }
    const BYTE* b = cs.rgbSerialization;
    DWORD size = cs.cbSerialization;
    // The first four bytes hold the message type; in a shorter buffer it counts as 0 and the size
    // tests below refuse it.
    uint32_t messageType = size >= 4 ? rd32(b) : 0;
    se.num("messageType", messageType);
    bool packageOk =
        cs.ulAuthenticationPackage == machineInfo().negotiatePackageId && cs.clsidCredentialProvider == clsid;

    NTSTATUS status = STATUS_LOGON_FAILURE, substatus = 0;
    std::string user;
    std::string result;
    if (opt.scenario == CPUS_CHANGE_PASSWORD) {
      Counted domain, account, oldPw, newPw;
      // The fixed part is 40 bytes: message type at 0, four 8-byte headers at 4, 12, 20 and 28,
      // the impersonating byte at 36, padding to 40. The size test comes first, so b[36] is only
      // read when it exists.
      bool ok = size >= 40 && readCounted(b, size, 4, 40, &domain) && readCounted(b, size, 12, 40, &account) &&
                readCounted(b, size, 20, 40, &oldPw) && readCounted(b, size, 28, 40, &newPw);
      if (ok)
        se.str("domain", utf8(domain.text.c_str()))
            .str("account", utf8(account.text.c_str()))
            .num("impersonating", b[36]);
      se.boolean("packageOk", packageOk).emit();
      user = ok ? utf16ToUtf8(account.text) : std::string();
      if (!ok || !packageOk || messageType != KerbChangePasswordMessage) {
        status = STATUS_INVALID_PARAMETER;
      } else {
        std::string o = utf16ToUtf8(oldPw.text), n = utf16ToUtf8(newPw.text);
        int r = changePassword(user, o, n);
        if (!o.empty()) SecureZeroMemory(&o[0], o.size());
        if (!n.empty()) SecureZeroMemory(&n[0], n.size());
        status = r == kAccountOk               ? STATUS_SUCCESS
                 : r == kErrorInvalidPassword  ? STATUS_WRONG_PASSWORD
                 : r == kErrorPasswordTooShort ? STATUS_PASSWORD_RESTRICTION
                                               : STATUS_LOGON_FAILURE;
        if (status == STATUS_SUCCESS) result = "changepassword";
      }
      for (Counted* c : {&oldPw, &newPw})
        if (!c->text.empty()) SecureZeroMemory(&c->text[0], c->text.size() * 2);
    } else {
      Counted domain, name, password;
      // Here the fixed part is 36 bytes: the type, three headers at 4, 12 and 20, and the logon id
      // at 28 to 35, which is not read. A text offset below 36 would point into this part and
      // fails.
      bool ok = size >= 36 && readCounted(b, size, 4, 36, &domain) && readCounted(b, size, 12, 36, &name) &&
                readCounted(b, size, 20, 36, &password);
      std::string computer = machineInfo().computerName;
      if (ok) {
        CRED_PROTECTION_TYPE type = CredUnprotected;
        std::u16string pw = password.text;
        // Only for the event: the flag goes into the JSON line and decides nothing below. A copy
        // is used because the call wants a writable string.
        CredIsProtectedW(&pw[0], &type);
        se.str("domain", utf8(domain.text.c_str()))
            .str("user", utf8(name.text.c_str()))
            .boolean("passwordProtected", type != CredUnprotected);
        SecureZeroMemory(&pw[0], pw.size() * 2);
      }
      se.boolean("packageOk", packageOk).emit();
      user = ok ? utf16ToUtf8(name.text) : std::string();
      uint32_t expectedType =
          opt.scenario == CPUS_UNLOCK_WORKSTATION ? KerbWorkstationUnlockLogon : KerbInteractiveLogon;
      // The domain must be this computer's name, spelled exactly the same, because the accounts
      // are the machine's own.
      if (!ok || !packageOk || messageType != expectedType || utf16ToUtf8(domain.text) != computer) {
        status = STATUS_INVALID_PARAMETER;
      } else {
        // The package reads the protected password back.
        Secret16 clear;
        std::u16string prot = password.text;
        prot.push_back(0);
        DWORD need = 0;
        // The first call has no room for the result and only fills need with the size; the second
        // one unprotects. buf has at least one element, so data() points to a terminator even when
        // need stays 0.
        CredUnprotectW(FALSE, &prot[0], static_cast<DWORD>(prot.size()), nullptr, &need);
        std::vector<char16_t> buf(need ? need : 1, 0);
        bool opened = CredUnprotectW(FALSE, &prot[0], static_cast<DWORD>(prot.size()), buf.data(), &need);
        if (opened) clear.s.assign(buf.data());
        SecureZeroMemory(buf.data(), buf.size() * 2);
        SecureZeroMemory(&prot[0], prot.size() * 2);
        std::string pw8 = utf16ToUtf8(clear.s);
        // Text that did not open is refused without asking logonUser().
        int r = opened ? logonUser(user, pw8) : kErrorLogonFailure;
        if (!pw8.empty()) SecureZeroMemory(&pw8[0], pw8.size());
        if (r == kAccountOk && opt.scenario == CPUS_UNLOCK_WORKSTATION) {
          // Only the session's own user unlocks it.
          Account a, c;
          // Compared by rid, so two spellings that find the same account match. A session user
          // that cannot be found refuses the unlock too, even with the right password.
          if (!findAccount(user, &a) || !findAccount(consoleSessionUserName(), &c) || a.rid != c.rid)
            r = kErrorLogonFailure;
        }
        if (r == kAccountOk) {
          status = STATUS_SUCCESS;
          result = scenarioName(opt.scenario);
        } else if (r == kErrorAccountDisabled) {
          // A disabled account is reported in two parts, the restriction as the status and the
          // precise reason as the substatus.
          status = STATUS_ACCOUNT_RESTRICTION;
          substatus = STATUS_ACCOUNT_DISABLED;
        } else {
          status = STATUS_LOGON_FAILURE;
        }
      }
      if (!password.text.empty()) SecureZeroMemory(&password.text[0], password.text.size() * 2);
    }
    // Wiped before it is freed, since the buffer holds the password as the provider packed it.
    SecureZeroMemory(cs.rgbSerialization, cs.cbSerialization);
    CoTaskMemFree(cs.rgbSerialization);

    LPWSTR reportText = nullptr;
    CREDENTIAL_PROVIDER_STATUS_ICON reportIcon = CPSI_NONE;
    HRESULT rhr = tile->ReportResult(status, substatus, &reportText, &reportIcon);
    Event re("report");
    re.str("status", hex32(static_cast<uint32_t>(status)))
        .str("substatus", hex32(static_cast<uint32_t>(substatus)))
        .hr("hr", rhr)
        .str("icon", iconName(reportIcon));
    if (reportText) re.str("text", utf8(reportText));
    re.emit();
    CoTaskMemFree(reportText);
    if (!result.empty())
      rc = outcome(result, user);
    else
      rc = outcome("failed", user, "refused", S_OK, status);
  } while (false);

  // Reached on each way out of the block above. Tiles go before the provider, and the provider
  // before DllCanUnloadNow is asked: a reference still held would count against unloading.
  for (ICredentialProviderCredential* t : tiles) {
    t->UnAdvise();
    t->Release();
  }
  provider->UnAdvise();
  provider->Release();
  input.reset();
  HRESULT unload = canUnloadNow();
  // Printed after the outcome would break "the outcome is last"; it goes to standard error.
  std::cerr << "tessaly-logonhost: DllCanUnloadNow " << (unload == S_OK ? "S_OK" : "S_FALSE") << "\n";
  // As the logon screen, the library is unloaded only when it agrees (its threads may still run).
  if (unload == S_OK) ::dlclose(lib);
  return rc;
}
