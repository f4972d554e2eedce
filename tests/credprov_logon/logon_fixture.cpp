#include "tests/credprov_logon/logon_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/accounts.h"
#include "platform/clock.h"
#include "platform/machinelog.h"
#include "touchlink/touchlink.h"

namespace logontest {

const char kAlicePw[] = "al1ce-Logon;pw";
const char kBobPw[] = "b0b\"finger-pw";

namespace en {
const char kPrepareDevice[] = "Tip: you can log on with your fingerprint. Preparing the fingerprint reader";
const char kAskForFingerprint[] = "Place your finger on the reader to log on...";
const char kLookingFor[] = "Looking up";
const char kNoUser[] = "No user has this fingerprint. Please try another finger.";
const char kRetryOrAnother[] = "Please try again or use another finger...";
const char kNewDevice[] =
    "Tip: a new fingerprint reader was found. Log on with your password and open Tessaly to set it up.";
const char kNoDevice[] = "No fingerprint reader found. Plug one in or log on with your password.";
const char kDeviceNoFingerprint[] =
    "Tip: this fingerprint reader holds no fingerprints. Log on with your password and enrol a finger in Tessaly...";
std::string helloUser(const std::string& account) { return "Hello, " + account; }
std::string logonComputerUnset(const std::string& account) {
  return "Hello, " + account + ". Fingerprint logon is not switched on for you. Switch it on in Tessaly.";
}
}  // namespace en

int templatePage(int slot, int hand, int finger) {
  int page = hand == 0 ? slot * 10 + 6 - finger : slot * 10 + 5 + finger;
  return page == KOVA_PAGE_COUNT ? 0 : page;
}

World::World() {
  m.addUser("alice", kAlicePw, {"Administrators"});
  m.addUser("bob", kBobPw, {"Users"});
  EXPECT_TRUE(platform::setConsoleSessionUser("alice"));
  aliceSid = platform::accountSidString("alice");
  bobSid = platform::accountSidString("bob");
  testsupport::RawDb db(m.dbPath);
  db.addRow(0, aliceSid, "alice", kAlicePw);
  db.addRow(1, bobSid, "bob", kBobPw);
  store = [this](int page, const std::string& sid, int hand, int finger) {
    std::vector<unsigned char> buffer(1024, 0);
    unsigned char* storage = buffer.data();
    int length = static_cast<int>(buffer.size());
    if (KOVA_ReadTemplate(page, &storage, &length) != 0) return false;
    testsupport::RawDb raw(m.dbPath);
    SQLite::Statement q(raw.db, "insert into UserFingerprint(sid, fpTemp, handNo, fingerNo) values (?, ?, ?, ?)");
    q.bind(1, sid);
    q.bind(2, buffer.data(), length);
    q.bind(3, hand);
    q.bind(4, finger);
    return q.exec() == 1;
  };
}

World::~World() { releaseModule(); }

bool World::start() {
  if (!sim.start()) {
    why_ = "the simulator did not start: " + sim.error();
    return false;
  }
  if (KOVA_Initialize("", 0) != 0) {
    why_ = "the module does not open";
    return false;
  }
  open_ = true;
  int count = -1;
  if (KOVA_GetEnrollCount(&count) != 0) {
    why_ = "the simulated module does not report its template count";
    return false;
  }
  return true;
}

bool World::readyAlice() {
  if (!enrol("alice-index", 0, aliceSid, 1, 2)) {
    why_ = "alice's index finger was not enrolled";
    return false;
  }
  if (!recordModule()) {
    why_ = "the module's identifier was not recorded";
    return false;
  }
  releaseModule();
  return true;
}

bool World::enrol(const std::string& fingerName, int slot, const std::string& sid, int hand, int finger) {
  int page = templatePage(slot, hand, finger);
  if (!sim.ok("place " + fingerName)) return false;
  int r = KOVA_Enroll(page, nullptr);
  sim.ok("lift");
  return r == 0 && store(page, sid, hand, finger);
}

bool World::recordModule() {
  char uid[64] = {};
  int length = 20;  // as much as the programs read
  if (KOVA_GetModuleUID(uid, &length) != 0) return false;
  setDeviceUid(std::string(uid, static_cast<size_t>(length)).c_str());
  return true;
}

void World::setDeviceUid(const std::string& uid) {
  testsupport::RawDb db(m.dbPath);
  db.db.exec("delete from Devices");
  SQLite::Statement q(db.db, "insert into Devices(duid) values (?)");
  q.bind(1, uid);
  q.exec();
}

void World::setFpLoginOn(const std::string& sid, bool on) {
  testsupport::RawDb db(m.dbPath);
  SQLite::Statement q(db.db, "update ComputerUser set isFpLoginOn=? where sid=?");
  q.bind(1, on ? 1 : 0);
  q.bind(2, sid);
  q.exec();
}

void World::releaseModule() {
  if (open_) KOVA_Uninitialize();
  open_ = false;
}

// ---- host ----

bool Host::start(const std::vector<std::string>& args) {
  bool ok = p_.start(testsupport::toolPath("tessaly-logonhost"), args, log_);
  pid_ = p_.pid();
  return ok;
}

int Host::wait(int timeoutMs) { return p_.wait(timeoutMs); }

std::string Host::all() const {
  std::ifstream in(log_);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> Host::jsonLines() const {
  std::vector<std::string> out;
  std::istringstream in(all());
  for (std::string l; std::getline(in, l);)
    if (l.rfind("{\"event\":", 0) == 0) out.push_back(l);
  return out;
}

std::vector<std::string> Host::events(const std::string& name) const {
  std::vector<std::string> out;
  for (const std::string& l : jsonLines())
    if (credtest::field(l, "event") == name) out.push_back(l);
  return out;
}

std::string Host::outcome() const {
  std::vector<std::string> o = events("outcome");
  return o.empty() ? std::string() : o.back();
}

// ---- logs ----

namespace {
int pidOf(const std::string& line) {
  size_t at = line.find("pid=");
  return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 4);
}
}  // namespace

std::vector<std::string> bannerLines(int pid) {
  std::vector<std::string> out;
  for (const std::string& l : platform::readMachineLog("banner"))
    if (pid == 0 || pidOf(l) == pid) out.push_back(l);
  return out;
}

std::vector<std::string> bannerTexts(int pid) {
  std::vector<std::string> out;
  for (const std::string& l : bannerLines(pid)) {
    if (l.rfind("paint ", 0) != 0) continue;
    size_t at = l.find(" text=");
    std::string text = at == std::string::npos ? std::string() : l.substr(at + 6);
    if (out.empty() || out.back() != text) out.push_back(text);
  }
  return out;
}

bool waitForBanner(int pid, const std::string& text, int timeoutMs) {
  uint64_t end = platform::tickCount64() + static_cast<uint64_t>(timeoutMs);
  do {
    std::vector<std::string> t = bannerTexts(pid);
    if (!t.empty() && t.back() == text) return true;
    platform::sleepMs(20);
  } while (platform::tickCount64() < end);
  return false;
}

bool waitForBannerEver(int pid, const std::string& text, int timeoutMs) {
  uint64_t end = platform::tickCount64() + static_cast<uint64_t>(timeoutMs);
  do {
    for (const std::string& t : bannerTexts(pid))
      if (t == text) return true;
    platform::sleepMs(20);
  } while (platform::tickCount64() < end);
  return false;
}

std::vector<InputEvent> inputEvents(int pid) {
  std::vector<InputEvent> out;
  std::string tag = "pid=" + std::to_string(pid) + " ";
  for (std::string l : platform::readMachineLog("input")) {
    size_t at = l.find(tag);
    if (at == std::string::npos) continue;
    l.erase(at, tag.size());
    InputEvent e;
    size_t time = l.rfind(" t=");
    if (time != std::string::npos) {
      e.ms = std::strtoull(l.c_str() + time + 3, nullptr, 10);
      l.erase(time);
    }
    e.line = l;
    out.push_back(e);
  }
  return out;
}

std::vector<std::string> inputLines(int pid) {
  std::vector<std::string> out;
  for (const InputEvent& e : inputEvents(pid)) out.push_back(e.line);
  return out;
}

void expectNoPassword(const World& w, const std::string& more) {
  std::string all = more;
  for (const auto& e : std::filesystem::recursive_directory_iterator(w.m.machine.dir())) {
    if (!e.is_regular_file()) continue;
    std::string p = e.path().string();
    if (p.find("/log/") == std::string::npos && p.size() > 4 && p.compare(p.size() - 4, 4, ".out") != 0 &&
        p.find("debug") == std::string::npos)
      continue;
    std::ifstream in(e.path(), std::ios::binary);
    all.append((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  for (const char* pw : {kAlicePw, kBobPw}) EXPECT_EQ(all.find(pw), std::string::npos) << "password " << pw;
}

}  // namespace logontest
