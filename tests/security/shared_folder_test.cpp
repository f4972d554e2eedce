// Another local account (nobody) against what the logon screen and a user (alice, the second test
// account, kSecondUid) rely on, on a freshly installed machine with the real processes: the logon
// host, the desktop program, the enrolment and the machine tool. Whatever nobody plants or holds in
// the shared folders, nothing outside the machine changes, every step ends within its bound, the
// logon by finger succeeds and alice's desktop program starts; nothing of alice's is nobody's to
// take, hold, talk to or replace.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/accounts.h"
#include "platform/files.h"
#include "platform/machineseal.h"
#include "platform/namedmutex.h"
#include "platform/registry.h"
#include "platform/sessionnotify.h"
#include "platform/sharedfolder.h"
#include "tests/credprov_logon/logon_fixture.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/other_account.h"
#include "tests/support/wait.h"

namespace {

using logontest::Host;
using testsupport::AccountProcess;
using testsupport::eventually;
using testsupport::kSecondUid;
using testsupport::readFile;
namespace en = logontest::en;

const char kMarkerTitle[] = "_-_-_-|Tessaly|_-_-_-";
const char kSectionName[] = "KOVA_VELORIN_SHARE_0.shm";
const char kRestName[] = "Velorin_Runing_Mutex.mutex";
constexpr int kStepMs = 30000;  // the bound of every step here: a hang fails the test

unsigned nobody() { return testsupport::nobodyUid(); }

bool sendDatagram(const std::string& path, const std::string& text) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool sent = ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr) ==
              static_cast<ssize_t>(text.size());
  ::close(fd);
  return sent;
}

// How nobody plants a name beforehand.
enum class Plant { LinkToRootFile, Fifo, Folder };

const char* plantName(Plant p) {
  switch (p) {
    case Plant::LinkToRootFile:
      return "LinkToRootFile";
    case Plant::Fifo:
      return "Fifo";
    case Plant::Folder:
      return "Folder";
  }
  return "?";
}

class SharedFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::canRunAsNobody()) GTEST_SKIP() << "needs root to run processes of other accounts";
    ASSERT_EQ(w_.m.status, 0) << w_.m.output;
    testsupport::letEveryoneReach(w_.m.machine.dir());
    std::string out;
    // The administrator records that Linux user kSecondUid runs alice's sessions.
    ASSERT_EQ(testsupport::machineTool({"session-user", "alice", "--linux-user", std::to_string(kSecondUid)}, &out), 0)
        << out;
    sealKey_ = readFile(platform::machineSealPrivateKeyPath());
    ASSERT_FALSE(sealKey_.empty());
  }
  void TearDown() override {
    runs_.clear();
    if (!sealKey_.empty())
      EXPECT_EQ(readFile(platform::machineSealPrivateKeyPath()), sealKey_) << "the root-only seal key changed";
  }

  std::string path(const std::string& relative) const { return w_.m.machine.path(relative); }

  // Alice's finger enrolled, then a logon host: the logon by finger must succeed within its bound.
  void logonByFinger() {
    ASSERT_TRUE(w_.startWithAlice()) << w_.why();
    Host host(w_, "host");
    ASSERT_TRUE(host.start({"--scenario", "logon", "--wait-ms", "15000", "--no-password"}));
    ASSERT_TRUE(logontest::waitForBanner(host.pid(), en::kAskForFingerprint, 15000))
        << host.all() << "\nbanner: " << ::testing::PrintToString(logontest::bannerTexts(host.pid()));
    ASSERT_TRUE(w_.sim.ok("place alice-index"));
    ASSERT_EQ(host.wait(kStepMs), 0) << "the logon host must end\n" << host.all();
    EXPECT_EQ(host.outcome(), "{\"event\":\"outcome\",\"result\":\"logon\",\"user\":\"alice\",\"by\":\"fingerprint\"}")
        << host.all();
  }

  // A process of nobody that runs setup, says so, and then stays (holding what setup opened).
  AccountProcess& holdAsNobody(const std::function<bool()>& setup) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    holders_.push_back(std::make_unique<AccountProcess>(nobody(), nobody(), [&, ready] {
      ::close(ready[0]);
      char c = setup() ? 1 : 0;
      if (::write(ready[1], &c, 1) != 1) return 3;
      for (;;) ::pause();
    }));
    ::close(ready[1]);
    char c = 0;
    EXPECT_TRUE(eventually([&] { return ::read(ready[0], &c, 1) == 1; }, 10000));
    ::close(ready[0]);
    EXPECT_EQ(c, 1) << "nobody's setup";
    return *holders_.back();
  }

  // The desktop program as the Linux user uid, offscreen, its output in a file of the machine.
  struct Run {
    std::string log;
    std::unique_ptr<AccountProcess> process;
    std::string text() const { return readFile(log); }
    bool logs(const std::string& needle) const {
      return eventually([&] { return text().find(needle) != std::string::npos; }, kStepMs);
    }
  };
  Run& runTessaly(unsigned uid, std::vector<std::string> env = {}, mode_t umaskValue = 022) {
    auto run = std::make_unique<Run>();
    run->log = path("tessaly-" + std::to_string(runs_.size()) + ".log");
    const std::string home = path("home-" + std::to_string(uid));
    ::mkdir(home.c_str(), 0700);
    EXPECT_EQ(::chown(home.c_str(), uid, uid), 0);
    int fd = ::open(run->log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::fchown(fd, uid, uid), 0);
    const std::string program = testsupport::toolPath("Tessaly");
    testsupport::letEveryoneReach(program.substr(0, program.rfind('/')));  // a build under /root
    env.push_back("HOME=" + home);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    run->process = std::make_unique<AccountProcess>(uid, uid, [fd, program, env, umaskValue] {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
      ::umask(umaskValue);
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      return 127;
    });
    ::close(fd);
    runs_.push_back(std::move(run));
    return *runs_.back();
  }

  // A tool of the build run as uid (with more environment), its status and output.
  int toolAs(unsigned uid, const std::string& tool, const std::vector<std::string>& args, std::string* out,
             const std::vector<std::string>& env = {}) {
    const std::string outPath = path("tool-" + std::to_string(tools_++) + ".out");
    int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_EQ(::fchown(fd, uid, uid), 0);
    const std::string program = testsupport::toolPath(tool);
    testsupport::letEveryoneReach(program.substr(0, program.rfind('/')));
    int rc = testsupport::runAsAccount(
        uid, uid,
        [&] {
          std::vector<char*> argv{const_cast<char*>(program.c_str())};
          for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
          argv.push_back(nullptr);
          ::dup2(fd, 1);
          ::dup2(fd, 2);
          for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
          ::execv(program.c_str(), argv.data());
          return 127;
        },
        kStepMs);
    ::close(fd);
    if (out) *out = readFile(outPath);
    return rc;
  }

  logontest::World w_;
  std::string sealKey_;
  std::vector<std::unique_ptr<Run>> runs_;
  std::vector<std::unique_ptr<AccountProcess>> holders_;
  int tools_ = 0;
};

// Item 1: a link planted where the logon screen's owner block was made points at the seal key.
TEST_F(SharedFolderTest, ALinkWhereTheOwnerBlockGoesIsNeverFollowed) {
  const std::string key = platform::machineSealPrivateKeyPath();
  const std::string shared = path(std::string("objects/global/") + kSectionName);
  const std::string system = path(std::string("objects/system/") + kSectionName);
  ASSERT_EQ(testsupport::runAsNobody([&] {
              if (::symlink(key.c_str(), shared.c_str()) != 0) return 1;
              // Where the system keeps its sections no other account adds anything.
              return ::symlink(key.c_str(), system.c_str()) != 0 && errno == EACCES ? 0 : 2;
            }),
            0);
  logonByFinger();
}

// Item 2: nobody makes the owner block first, holds it and names another process as its owner.
TEST_F(SharedFolderTest, AnOwnerBlockMadeByAnotherAccountIsNotUsed) {
  for (const std::string& name :
       {"objects/global/" + std::string(kSectionName), "objects/system/" + std::string(kSectionName)}) {
    const std::string file = path(name);
    holdAsNobody([file] {
      int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0666);
      if (fd < 0) return errno == EACCES;  // the system's folder refuses
      ::fchmod(fd, 0666);
      if (::ftruncate(fd, 64) != 0 || ::flock(fd, LOCK_SH) != 0) return false;
      // Another process's id (UTF-16 "1"), written again and again over the logon screen's own.
      std::thread([fd] {
        const char owner[4] = {'1', 0, 0, 0};
        for (;;) {
          if (::pwrite(fd, owner, sizeof owner, 0) != 4) return;
          ::usleep(2000);
        }
      }).detach();
      return true;
    });
  }
  logonByFinger();
}

// Item 3: the banner log's lock held for ever, or a FIFO where the banner log goes.
TEST_F(SharedFolderTest, TheLogonScreenEndsWhateverHoldsItsLogs) {
  const std::string lock = path("log/banner.log.lock"), fifo = path("log/banner.log");
  holdAsNobody([lock] {
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0666);
    return fd >= 0 && ::flock(fd, LOCK_EX) == 0;
  });
  ASSERT_EQ(testsupport::runAsNobody([&] { return ::mkfifo(fifo.c_str(), 0666) == 0 ? 0 : 1; }), 0);
  logonByFinger();
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == 0) << "the system's own banner log";
}

// Items 4 and 5: alice's program on a fresh install, her single-instance mutex out of nobody's
// reach; an account without a folder of its own is told so, not that another copy runs.
TEST_F(SharedFolderTest, AnOrdinaryAccountsProgramStartsAndNobodyHoldsItsMutex) {
  std::string mutexPath;
  {
    ::setenv("TESSALY_USER", "alice", 1);  // the system acting for alice finds her mutex's file
    platform::NamedMutex rest("Velorin_Runing_Mutex");
    mutexPath = rest.path();
    ::unsetenv("TESSALY_USER");
  }
  ASSERT_NE(mutexPath.find(platform::accountFolderOf(kSecondUid)), std::string::npos) << mutexPath;
  for (const std::string& file : {mutexPath, path("objects/session-1/") + kRestName}) {
    holdAsNobody([file] {
      int fd = ::open(file.c_str(), O_RDONLY | O_CREAT, 0644);
      if (fd >= 0) return ::flock(fd, LOCK_EX) == 0;
      return (errno == EACCES || errno == ENOENT) && ::mkfifo(file.c_str(), 0666) != 0;
    });
  }
  Run& alice = runTessaly(kSecondUid);
  EXPECT_TRUE(alice.logs("hasPreInstance return false")) << alice.text();
  EXPECT_TRUE(alice.logs("window shown: ")) << alice.text();

  // A Linux user that no account records has no objects of its own on the machine.
  Run& stranger = runTessaly(kSecondUid + 1);
  EXPECT_EQ(stranger.process->wait(kStepMs), 1) << stranger.text();
  EXPECT_NE(stranger.text().find("cannot make the single-instance mutex"), std::string::npos) << stranger.text();
  EXPECT_EQ(stranger.text().find("hasPreInstance return true"), std::string::npos) << stranger.text();
}

// Item 6: a receiver started under umask 0 is alice's alone; nobody's session events and raw
// wake-ups reach none of hers.
TEST_F(SharedFolderTest, SessionReceiversAreTheirAccountsAlone) {
  Run& alice = runTessaly(kSecondUid, {}, 0);
  ASSERT_TRUE(alice.logs("window shown: ")) << alice.text();
  const std::string notify = platform::accountFolderOf(kSecondUid) + "/sessions/1/notify";
  std::string socket;
  ASSERT_TRUE(eventually(
      [&] {
        for (const std::string& f : {notify + "/" + std::to_string(alice.process->pid()) + "-0.sock"}) {
          struct stat st {};
          if (::lstat(f.c_str(), &st) == 0) socket = f;
        }
        return !socket.empty();
      },
      kStepMs));
  struct stat st {};
  ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u) << "its own mode, not the umask's";
  EXPECT_EQ(st.st_uid, kSecondUid);

  std::string out;
  for (const char* event : {"lock", "unlock"}) {
    ASSERT_EQ(toolAs(nobody(), "tessaly-machine", {"session-event", event}, &out), 0) << out;
    EXPECT_NE(out.find("receivers=0"), std::string::npos) << "nobody reached alice's receivers: " << out;
  }
  EXPECT_EQ(testsupport::runAsNobody([&] { return sendDatagram(socket, "msg=0x0464 wparam=0 lparam=0") ? 1 : 0; }), 0)
      << "nobody's raw wake-up reached alice's socket";
  ASSERT_EQ(testsupport::machineTool({"session-event", "lock"}, &out), 0) << out;
  EXPECT_EQ(out.find("receivers=0"), std::string::npos) << "the system reaches her: " << out;
  EXPECT_EQ(alice.text().find("someone need me show up"), std::string::npos) << alice.text();
}

// A receiver takes datagrams only from its own account or the system, even where another account
// can reach its socket.
TEST_F(SharedFolderTest, AReceiverDropsDatagramsOfOtherAccounts) {
  std::atomic<int> wakeUps{0}, locks{0};
  auto receiver = platform::SessionNotifyReceiver::open([&](const platform::WindowMessage& m) {
    if (m.message == 0x0464) ++wakeUps;
    if (m.message == platform::WM_WTSSESSION_CHANGE) ++locks;
  });
  ASSERT_TRUE(receiver);
  const std::string socket = receiver->path();
  for (std::string p = socket; p.size() > w_.m.machine.dir().size(); p = p.substr(0, p.rfind('/')))
    ASSERT_EQ(::chmod(p.c_str(), 0777), 0) << p;  // as a socket under the umask 0 of old was
  ASSERT_EQ(testsupport::runAsNobody([&] { return sendDatagram(socket, "msg=0x0464 wparam=0 lparam=0") ? 0 : 1; }), 0)
      << "nobody can reach the socket here";
  ASSERT_TRUE(sendDatagram(socket, "msg=0x02B1 wparam=7 lparam=1"));
  ASSERT_TRUE(eventually([&] { return locks.load() == 1; }, kStepMs));
  EXPECT_EQ(wakeUps.load(), 0) << "nobody's datagram was taken";
}

// Item 7: nobody publishes a window with the marker title; alice's second start wakes her own copy.
TEST_F(SharedFolderTest, TheWakeUpReachesOnlyTheSameUsersCopy) {
  ASSERT_TRUE(platform::setAccountLinuxUid("bob", nobody()));
  ASSERT_TRUE(platform::makeAccountFolder(nobody(), "sessions/1/notify"));
  int got[2];
  ASSERT_EQ(::pipe(got), 0);
  const std::string own = platform::accountFolderOf(nobody()) + "/sessions/1/notify/0-0";
  const std::string shared = path("sessions/1/notify/0-0");
  holdAsNobody([&, got] {
    // The old shared place is the system's now.
    if (::mkdir(path("sessions/1").c_str(), 0777) == 0) return false;
    for (const std::string& base : {shared, own}) {
      int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strncpy(addr.sun_path, (base + ".sock").c_str(), sizeof addr.sun_path - 1);
      if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) continue;
      int title = ::open((base + ".title").c_str(), O_WRONLY | O_CREAT, 0644);
      const std::string text = std::string(kMarkerTitle) + "\n";
      if (title < 0 || ::write(title, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
      std::thread([fd, got] {
        char buf[128];
        if (::recv(fd, buf, sizeof buf, 0) > 0 && ::write(got[1], "x", 1) != 1) {
        }
      }).detach();
    }
    return true;
  });
  Run& first = runTessaly(kSecondUid);
  ASSERT_TRUE(first.logs("window shown: ")) << first.text();
  Run& second = runTessaly(kSecondUid);
  EXPECT_EQ(second.process->wait(kStepMs), 0) << second.text();
  EXPECT_NE(second.text().find("hasPreInstance return true"), std::string::npos) << second.text();
  EXPECT_TRUE(first.logs("someone need me show up")) << first.text();
  ::fcntl(got[0], F_SETFL, O_NONBLOCK);
  char c;
  EXPECT_NE(::read(got[0], &c, 1), 1) << "nobody's fake window got the wake-up";
  ::close(got[0]);
  ::close(got[1]);
}

// Two sessions each run their own copy of alice's program; a second copy in a session still ends.
TEST_F(SharedFolderTest, EachSessionRunsItsOwnCopy) {
  Run& one = runTessaly(kSecondUid, {"TESSALY_SESSION=1"});
  Run& two = runTessaly(kSecondUid, {"TESSALY_SESSION=2"});
  EXPECT_TRUE(one.logs("hasPreInstance return false")) << one.text();
  EXPECT_TRUE(two.logs("hasPreInstance return false")) << two.text();
  ASSERT_TRUE(one.logs("window shown: ")) << one.text();
  Run& again = runTessaly(kSecondUid, {"TESSALY_SESSION=1"});
  EXPECT_EQ(again.process->wait(kStepMs), 0) << again.text();
  EXPECT_NE(again.text().find("hasPreInstance return true"), std::string::npos) << again.text();
  EXPECT_TRUE(one.logs("someone need me show up")) << one.text();
  EXPECT_EQ(two.text().find("someone need me show up"), std::string::npos) << "the other session's copy stays";
}

// Item 8: nobody claiming to be alice writes nothing into her hive; her own writes keep working.
TEST_F(SharedFolderTest, NobodyWritesAnotherUsersHive) {
  std::string out;
  EXPECT_NE(toolAs(nobody(), "tessaly-machine",
                   {"reg-set", "HKCU\\Software\\KOVATech\\Tessaly_RV", "dataBakPath", "C:\\Users\\Public\\old"}, &out,
                   {"TESSALY_USER=alice"}),
            0)
      << out;
  const platform::RegistryHive hive = platform::RegistryHive::user("alice");
  std::string value;
  EXPECT_FALSE(hive.readString("Software\\KOVATech\\Tessaly_RV", "dataBakPath", &value)) << value;
  ASSERT_EQ(toolAs(kSecondUid, "tessaly-machine", {"reg-set", "HKCU\\Software\\X", "v", "1"}, &out), 0) << out;
  ASSERT_TRUE(hive.readString("Software\\X", "v", &value));
  EXPECT_EQ(value, "1");
  struct stat st {};
  ASSERT_EQ(::lstat(hive.filePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kSecondUid);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(testsupport::runAsNobody([&] {
              int fd = ::open(hive.filePath().c_str(), O_RDONLY);
              return fd < 0 && errno == EACCES ? 0 : 1;
            }),
            0);
  Run& alice = runTessaly(kSecondUid);
  EXPECT_TRUE(alice.logs("window shown: ")) << alice.text();
  EXPECT_EQ(alice.text().find("restore"), std::string::npos) << alice.text();
}

// Every name that the logon screen, the enrolment, the desktop program and the tools make in a
// folder that nobody can write, planted beforehand by nobody.
class PlantedNameTest : public SharedFolderTest, public ::testing::WithParamInterface<Plant> {};

TEST_P(PlantedNameTest, NothingOutsideChangesAndEveryStepEnds) {
  const std::string key = platform::machineSealPrivateKeyPath();
  std::vector<std::string> names;
  for (const char* log : {"banner", "input", "session", "commands", "workstation", "launch"})
    names.push_back(path(std::string("log/") + log + ".log"));
  for (const char* object : {"kova_velorin_metux.mutex", kSectionName})
    names.push_back(path(std::string("objects/global/") + object));
  const Plant how = GetParam();
  // What install made already (the device lock's file is the system's) nobody cannot replace.
  int existing = 0;
  for (const std::string& n : names) {
    struct stat st {};
    if (::lstat(n.c_str(), &st) == 0) ++existing;
  }
  ASSERT_EQ(testsupport::runAsNobody([&] {
              int planted = 0;
              for (const std::string& n : names) {
                int rc = how == Plant::LinkToRootFile ? ::symlink(key.c_str(), n.c_str())
                         : how == Plant::Fifo         ? ::mkfifo(n.c_str(), 0666)
                                                      : ::mkdir(n.c_str(), 0777);
                if (rc == 0) ++planted;
              }
              return planted;
            }),
            static_cast<int>(names.size()) - existing);
  // The names in the system's folders and in alice's own nobody cannot plant at all.
  const std::vector<std::string> closed = {path("sessions/1"), path(std::string("objects/system/") + kSectionName),
                                           path("users/1"), platform::accountFolderOf(kSecondUid) + "/log",
                                           path("registry/HKCU")};
  EXPECT_EQ(testsupport::runAsNobody([&] {
              int refused = 0;
              for (const std::string& n : closed) {
                int rc = how == Plant::LinkToRootFile ? ::symlink(key.c_str(), n.c_str())
                         : how == Plant::Fifo         ? ::mkfifo(n.c_str(), 0666)
                                                      : ::mkdir(n.c_str(), 0777);
                if (rc != 0 && errno == EACCES) ++refused;
              }
              return refused;
            }),
            static_cast<int>(closed.size()));
  logonByFinger();
  // The enrolment tool (bob's thumb) and the tools as the system.
  std::string out;
  ASSERT_EQ(testsupport::runTool(testsupport::toolPath("tessaly-enrol"),
                                 {"--user", "bob", "--hand", "0", "--finger", "1", "--control", w_.sim.controlPath(),
                                  "--place", "bob-thumb"},
                                 &out, kStepMs),
            0)
      << out;
  ASSERT_EQ(testsupport::machineTool({"session-event", "lock"}, &out), 0) << out;
  Run& alice = runTessaly(kSecondUid);
  EXPECT_TRUE(alice.logs("hasPreInstance return false")) << alice.text();
  EXPECT_TRUE(alice.logs("window shown: ")) << alice.text();
}

INSTANTIATE_TEST_SUITE_P(Plants, PlantedNameTest, ::testing::Values(Plant::LinkToRootFile, Plant::Fifo, Plant::Folder),
                         [](const ::testing::TestParamInfo<Plant>& i) { return plantName(i.param); });

// The rule itself, entry by entry: what another account left where a file is expected is never
// opened for use and never waited on; the system moves it aside and makes its own, an ordinary
// account gets a failure.
TEST(SharedFolderRule, ASquattedEntryIsNeverUsed) {
  if (!testsupport::canRunAsNobody()) GTEST_SKIP() << "needs root to run a process as nobody";
  testsupport::TempMachine m;
  testsupport::letEveryoneReach(m.dir());
  const std::string shared = m.path("shared"), target = m.path("target");
  ASSERT_EQ(::mkdir(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_TRUE(platform::replaceFile(target, "keep\n", 0644));
  struct Case {
    const char* name;
    std::function<int(const std::string&)> plant;  // run as nobody
  } cases[] = {
      {"link", [&](const std::string& p) { return ::symlink(target.c_str(), p.c_str()); }},
      {"fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0666); }},
      {"folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0777); }},
      {"file",
       [](const std::string& p) {
         int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
         ::fchmod(fd, 0666);
         return fd < 0 ? -1 : ::close(fd);
       }},
  };
  for (const Case& c : cases) {
    const std::string mine = shared + "/" + c.name + ".nobody", system = shared + "/" + c.name + ".system";
    ASSERT_EQ(testsupport::runAsNobody([&] { return c.plant(mine) == 0 && c.plant(system) == 0 ? 0 : 1; }), 0)
        << c.name;
    // Another ordinary account (alice) gets a failure at once, whatever it asks for.
    EXPECT_EQ(testsupport::runAsAccount(
                  kSecondUid, kSecondUid,
                  [&] {
                    int fd = platform::openSharedEntry(mine, O_RDWR | O_CREAT, 0600, platform::EntryOwner::Self);
                    return fd < 0 ? 0 : 1;
                  },
                  kStepMs),
              0)
        << c.name;
    // The system moves it aside and has a file of its own there.
    int fd = platform::openSharedEntry(system, O_WRONLY | O_APPEND | O_CREAT, 0644, platform::EntryOwner::Self);
    ASSERT_GE(fd, 0) << c.name;
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1) << c.name;
    EXPECT_EQ(st.st_size, 0) << c.name;
    ::close(fd);
    EXPECT_EQ(platform::openSharedEntry(mine, O_RDONLY, 0, platform::EntryOwner::Self), -1)
        << c.name << ": without O_CREAT the squatted name is gone, not used";
  }
  EXPECT_EQ(readFile(target), "keep\n") << "the link's target untouched";
}

}  // namespace
