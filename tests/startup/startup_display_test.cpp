// Real Tessaly processes on an X display (Xvfb), used as a person would: clicks and keys through
// xdotool on the login window's buttons and fields, the title bar's close button, and the
// warning box of a program built without its style sheet. The program is watched through its
// debug log ("window shown: <class> ...").
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/services/dbhelper.h"
#include "app/services/settingsstore.h"
#include "app/util/appconstants.h"
#include "platform/accounts.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "tests/startup/tessaly_process.h"
#include "tests/support/installed_machine.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/modsim_fixture.h"
#include "tests/support/wait.h"

namespace {

using startuptest::Tessaly;
using testsupport::countOf;
using testsupport::eventually;
using testsupport::readFile;

std::string findProgram(const std::string& name) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    const std::string path = std::string(dir) + "/" + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return std::string();
}

// An X server of the test's own on a free display (Xvfb -displayfd).
class XServer {
 public:
  bool start() {
    const std::string xvfb = findProgram("Xvfb");
    if (xvfb.empty()) return false;
    int fds[2];
    if (::pipe(fds) != 0) return false;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      ::execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, 10000) > 0) {
      char c;
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }
  ~XServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int st;
      ::waitpid(pid_, &st, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    xdotool_ = findProgram("xdotool");
    if (xdotool_.empty() || findProgram("Xvfb").empty()) GTEST_SKIP() << "needs Xvfb and xdotool";
    ASSERT_TRUE(x_.start()) << "Xvfb did not start";
    ::setenv("DISPLAY", x_.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ASSERT_EQ(m_.status, 0) << m_.output;
    ASSERT_TRUE(sim_->start()) << sim_->error();
    if (::geteuid() == 0) ASSERT_TRUE(sim_->giveDevicesTo(testsupport::kSecondUid));
  }
  void TearDown() override {
    runs_.clear();
    sim_->stop();
    ::unsetenv("DISPLAY");
  }

  Tessaly& run(const std::vector<std::string>& args = {}, const std::string& program = "Tessaly") {
    return startuptest::startRun(runs_, machine_, program, args);
  }

  void enrolAlice() { startuptest::enrolAlice(folder_, *sim_); }

  std::string xdo(const std::vector<std::string>& args) {
    std::string out;
    testsupport::runTool(xdotool_, args, &out, 10000);
    return out;
  }
  // The visible windows whose name matches the pattern.
  std::vector<std::string> windows(const std::string& pattern) {
    std::vector<std::string> ids;
    std::istringstream in(xdo({"search", "--onlyvisible", "--name", pattern}));
    for (std::string id; in >> id;)
      if (id.find_first_not_of("0123456789") == std::string::npos) ids.push_back(id);
    return ids;
  }
  Geometry geometry(const std::string& id) {
    std::map<std::string, int> v;
    std::istringstream in(xdo({"getwindowgeometry", "--shell", id}));
    for (std::string line; std::getline(in, line);) {
      const size_t eq = line.find('=');
      if (eq != std::string::npos) v[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    }
    return Geometry{v["X"], v["Y"], v["WIDTH"], v["HEIGHT"]};
  }
  // The one visible window with the marker title and the login window's size.
  bool loginWindow(Geometry* g) {
    return eventually([&] {
      for (const std::string& id : windows("^_-_-_-\\|Tessaly\\|_-_-_-$")) {
        *g = geometry(id);
        if (g->width == 332 && g->height == 528) return true;
      }
      return false;
    });
  }
  void click(const Geometry& g, int dx, int dy) {
    xdo({"mousemove", std::to_string(g.x + dx), std::to_string(g.y + dy), "click", "1"});
  }
  // Types the text through a file of the test (mode 0600): it never goes on a command line.
  void typeText(const std::string& text) {
    const std::string path = machine_.path("typed.txt");
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << text;
    }
    ::chmod(path.c_str(), 0600);
    xdo({"type", "--delay", "20", "--file", path});
    ::unlink(path.c_str());
  }
  void key(const std::string& name) { xdo({"key", name}); }

  // Places on the login window (332 x 528, pages under the 30-pixel title bar).
  static constexpr int kSwitchX = 290, kSwitchY = 30 + 474;  // "使用电脑密码登录"
  static constexpr int kPswX = 166, kPswY = 30 + 300;        // the password field
  static constexpr int kCloseDx = 15, kCloseY = 15;          // the title bar's close button

  XServer x_;
  std::string xdotool_;
  testsupport::InstalledMachine m_{testsupport::Install()
                                       .logon("alice", "alice-pw", {"Administrators"})
                                       .simulator(testsupport::ModsimLinks().usb())};
  testsupport::TempMachine& machine_ = m_.machine;
  testsupport::Modsim* sim_ = &m_.sim();
  std::string folder_ = m_.folder;
  std::vector<std::unique_ptr<Tessaly>> runs_;
};

TEST_F(DisplayTest, PasswordLoginOnTheScreenWrongThenRightWithEscapeIgnored) {
  enrolAlice();
  Tessaly& t = run();
  ASSERT_TRUE(t.logs("window shown: MainDialog")) << t.log();
  Geometry g;
  ASSERT_TRUE(loginWindow(&g));
  click(g, kSwitchX, kSwitchY);
  click(g, kPswX, kPswY);
  typeText("not-alices");
  key("Escape");
  key("Return");
  EXPECT_TRUE(t.logs("password login refused: not the account's password")) << t.log();
  EXPECT_EQ(t.count("window hidden: MainDialog"), 0) << "Escape and a wrong password keep the window";
  EXPECT_EQ(t.count("window shown: ControlCenterDialog"), 0);
  ASSERT_EQ(windows("^_-_-_-\\|Tessaly\\|_-_-_-$").size(), 1u);

  click(g, kPswX, kPswY);
  typeText("alice-pw");
  key("Return");
  EXPECT_TRUE(t.logs("window shown: ControlCenterDialog")) << t.log();
  EXPECT_TRUE(t.logs("window hidden: MainDialog")) << t.log();
  EXPECT_EQ(t.log().find("alice-pw"), std::string::npos) << "the password is never logged";
  EXPECT_TRUE(t.running());
}

TEST_F(DisplayTest, ClosingTheLoginWindowBeforeALoginEndsTheProgramWithZero) {
  enrolAlice();
  Tessaly& t = run();
  ASSERT_TRUE(t.logs("window shown: MainDialog")) << t.log();
  Geometry g;
  ASSERT_TRUE(loginWindow(&g));
  click(g, g.width - kCloseDx, kCloseY);
  EXPECT_EQ(t.wait(20000), 0) << t.log();
  EXPECT_TRUE(t.log().find("login window closed before any login") != std::string::npos) << t.log();
}

TEST_F(DisplayTest, ClosingTheLoginWindowAfterALoginKeepsTheProgramInTheTray) {
  enrolAlice();
  Tessaly& t = run();
  ASSERT_TRUE(t.logs("登录识别任务开始")) << t.log();
  ASSERT_TRUE(sim_->ok("place alice-index"));
  ASSERT_TRUE(t.logs("window hidden: MainDialog")) << t.log();
  sim_->control("lift");
  // A second start brings the login window back; closing it now only hides it.
  Tessaly& second = run();
  EXPECT_EQ(second.wait(20000), 0) << second.log();
  ASSERT_TRUE(eventually([&] { return t.count("window shown: MainDialog") == 2; })) << t.log();
  Geometry g;
  ASSERT_TRUE(loginWindow(&g));
  click(g, g.width - kCloseDx, kCloseY);
  EXPECT_TRUE(t.logs("开始恢复指纹线程")) << t.log();
  EXPECT_TRUE(eventually([&] { return t.count("window hidden: MainDialog") == 2; })) << t.log();
  EXPECT_TRUE(eventually([&] { return t.count("启动App线程初始化指纹仪完毕") >= 2; })) << t.log();
  EXPECT_TRUE(t.running());
  EXPECT_EQ(t.wait(1000), -1) << "still running";
}

TEST_F(DisplayTest, AProgramWithoutItsStyleSheetShowsOneWarningBoxAndGoesOn) {
  Tessaly& t = run({}, "tessaly_nostyle_program");
  ASSERT_TRUE(t.logs("window shown: QMessageBox \"warning\"")) << t.log();
  std::vector<std::string> boxes;
  ASSERT_TRUE(eventually([&] { return (boxes = windows("^warning$")).size() == 1; }));
  const Geometry box = geometry(boxes[0]);
  xdo({"mousemove", std::to_string(box.x + box.width / 2), std::to_string(box.y + 10)});
  key("Return");
  EXPECT_TRUE(t.logs("window shown: UserGuideDialog")) << t.log();
  EXPECT_EQ(t.count("window shown: QMessageBox"), 1) << t.log();
  EXPECT_TRUE(t.running());
}

// The data of an earlier installation restored at the start-up brings its language: the question
// is asked in the language set before, every window after it speaks the restored one.
TEST_F(DisplayTest, AfterTheRestoreOfEarlierDataTheWindowsUseTheRestoredLanguage) {
  {
    SettingsStore now(QString::fromStdString(folder_));
    now.setLang(QStringLiteral(":/lang/I18n_cn.qm"));
  }
  const std::string old = platform::linuxPath("C:\\OldTessaly");
  ASSERT_TRUE(platform::makeFolders(old));
  {
    SettingsStore earlier(QString::fromStdString(old));
    earlier.setLang(QStringLiteral(":/lang/I18n_en.qm"));
  }
  ASSERT_TRUE(platform::RegistryHive::user("alice").writeString(
      QString::fromStdU16String(registryKeyPath()).toStdString(), "dataBakPath", "C:\\OldTessaly"));
  ASSERT_TRUE(startuptest::giveSettingsTo(folder_, testsupport::kSecondUid));

  Tessaly& t = run();
  // The question comes before the program's window log is set up: it is found on the screen.
  std::vector<std::string> boxes;
  ASSERT_TRUE(eventually([&] { return (boxes = windows("^数据恢复$")).size() == 1; }, 20000)) << t.log();
  const Geometry box = geometry(boxes[0]);
  xdo({"mousemove", std::to_string(box.x + box.width / 2), std::to_string(box.y + 10)});
  key("Return");  // "Yes", the default
  ASSERT_TRUE(t.logs("window shown: UserGuideDialog")) << t.log();

  // The languages loaded, in order, up to the first window after the question.
  const std::string log = t.log();
  const size_t shown = log.find("window shown: UserGuideDialog");
  std::vector<std::string> languages;
  for (size_t at = log.find("language: "); at < shown; at = log.find("language: ", at + 1))
    languages.push_back(log.substr(at + 10, log.find('\n', at) - at - 10));
  ASSERT_FALSE(languages.empty()) << log;
  EXPECT_EQ(languages.front(), ":/lang/I18n_cn.qm") << "the question's language";
  EXPECT_EQ(languages.back(), ":/lang/I18n_en.qm") << "the windows' language\n" << log;
  SettingsStore after(QString::fromStdString(folder_));
  EXPECT_EQ(after.lang(), QString(":/lang/I18n_en.qm"));
  EXPECT_TRUE(t.running());
}

}  // namespace
