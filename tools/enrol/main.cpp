// tessaly-enrol: enrols one finger of the current user into the module and the database through
// the desktop program's fingerprint service, as its enrolment dialog does, without a window.
#include <QCoreApplication>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "app/services/accounthelper.h"
#include "app/services/dbhelper.h"
#include "app/services/enrollbo.h"
#include "app/services/fingerprintservice.h"
#include "platform/accounts.h"
#include "platform/clock.h"
#include "platform/codepage.h"

namespace {

// Enrols one finger from the command line. run() reads the options, finds the account and its
// database row, then starts a session thread that opens the module and starts the enrolment. From
// there the service's callbacks drive the work, and g_run is what they share with run(), since
// plain functions can capture nothing. Whichever call of Run::end() comes first settles the
// result; run() sleeps until then or until the deadline, stops the service and turns the result
// into the exit status. When the module cannot be freed, the process ends without joining the
// thread.
const char kUsage[] =
    "Usage: tessaly-enrol [options]\n"
    "Enrols one finger of the current user into the fingerprint module and the database through\n"
    "the desktop program's fingerprint service (three presses), without a window.\n"
    "\n"
    "Options:\n"
    "  --user NAME        act as this machine account (sets TESSALY_USER)\n"
    "  --hand H           0 left, 1 right (default 1)\n"
    "  --finger F         1 thumb, 2 index, 3 middle, 4 ring, 5 little (default 2)\n"
    "  --control PATH     the simulator's control socket: the finger named by --place is laid on\n"
    "                     it for each press and lifted after each capture\n"
    "  --place NAME       the simulator's name of the finger (with --control)\n"
    "  --timeout-ms N     give up when opening the module and the enrolment have not ended\n"
    "                     after N ms (default 20000)\n"
    "  --verbose          also print the fingerprint service's debug output (standard error)\n"
    "  --help             this text\n"
    "\n"
    "A user the database does not know yet is added first: the account's password is read from\n"
    "standard input (one line), checked against the account and stored for fingerprint logon,\n"
    "which is switched on. A module the database does not know yet becomes the machine's reader\n"
    "(the stored templates are written to it, then its identifier is recorded).\n"
    "Exit status: 0 enrolled and stored, 1 failed, 2 usage error.\n";

bool g_verbose = false;

// The service's debug output only with --verbose; warnings and worse always.
void messages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtDebugMsg && !g_verbose) return;
  std::cerr << text.toLocal8Bit().constData() << "\n";
}

int fail(const std::string& why, int code = 1) {
  std::cerr << "tessaly-enrol: " << why << "\n";
  return code;
}

// Accepts a whole decimal number from low to high and leaves *value alone otherwise. "12x" is
// refused because strtol stops at the x, so *end is not the final zero; a number too big for long
// comes back as LONG_MAX or LONG_MIN, outside the ranges used here.
bool parseInt(const std::string& text, int low, int high, int* value) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || !end || *end || v < low || v > high) return false;
  *value = static_cast<int>(v);
  return true;
}

// One line to the simulator's control socket; true when it answered "ok".
bool control(const std::string& path, const std::string& line, std::string* answer) {
  answer->clear();
  sockaddr_un addr{};
  // The path needs its closing zero inside sun_path, so a path exactly as long as the array is
  // refused already. addr is zeroed above, which supplies that zero after the memcpy.
  if (path.size() >= sizeof addr.sun_path) {
    *answer = "control socket path too long";
    return false;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  bool ok = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    std::string out = line + "\n";
    if (::write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size())) {
      char c = 0;
      while (::read(fd, &c, 1) == 1 && c != '\n') answer->push_back(c);
      // A prefix test: an answer such as "ok 3" counts as success as well.
      ok = answer->rfind("ok", 0) == 0;
    }
  } else {
    *answer = std::string("cannot connect: ") + std::strerror(errno);
  }
  ::close(fd);
  return ok;
}

// The enrolment is given up after the time-out; a session thread stuck in a module call (a module
// that does not answer, a device mutex another program keeps) cannot be joined, so the tool ends
// without it.
[[noreturn]] void endNow(int code) {
  // _Exit flushes no stream and runs no destructor, so whatever was printed must be pushed out
  // first.
  std::cout.flush();
  std::cerr.flush();
  std::_Exit(code);
}

const char* handName(int hand) { return hand == kLeftHand ? "left" : "right"; }
// finger must be 1 to 5: it indexes the table directly, and entry 0 only fills the unused place.
// run() has checked the range with parseInt() before it calls this.
const char* fingerWord(int finger) {
  static const char* const names[] = {"", "thumb", "index finger", "middle finger", "ring finger", "little finger"};
  return names[finger];
}

// What the enrolment callback reaches: it is a plain function.
struct Run {
  // Borrowed pointers to locals of run(). Both are set before the session thread starts, and the
  // callbacks use them without a null check.
  FingerPrintService* service = nullptr;
  DbHelper* db = nullptr;
  std::string sid, controlPath, fingerName;
  int hand = 1, finger = 2;
  // Guards ended, saved and why; changed is signalled once ended turns true.
  std::mutex lock;
  std::condition_variable changed;
  bool ended = false, saved = false;
  std::string why;
  std::atomic<bool> enrolling{false};

  // The first caller decides and later calls change nothing. So a time-out that races with the
  // last callback cannot overwrite a result already given, and why stays fixed once ended is true.
  void end(bool ok, const std::string& reason) {
    {
      std::lock_guard<std::mutex> guard(lock);
      if (ended) return;
      ended = true;
      saved = ok;
      why = reason;
    }
    changed.notify_all();
  }
  bool isEnded() {
    std::lock_guard<std::mutex> guard(lock);
    return ended;
  }
  // Does nothing without --control, so callers need not ask. A refused command is printed but does
  // not end the run; the deadline still bounds the wait.
  void touch(const std::string& line) {
    if (controlPath.empty()) return;
    std::string answer;
    if (!control(controlPath, line, &answer))
      std::cerr << "tessaly-enrol: simulator: " << line << ": " << answer << "\n";
  }
};
Run g_run;

void enrollCallback(int code, int value) {
  switch (code) {
    case KOVA_EVENT_PRESS1:
    case KOVA_EVENT_PRESS2:
    case KOVA_EVENT_PRESS3: {
      // Relies on the three press codes being consecutive: PRESS3 - PRESS1 + 1 then gives 3.
      int press = code - KOVA_EVENT_PRESS1 + 1;
      std::cout << "press " << press << " of 3: lay the finger on the reader" << std::endl;
      if (!g_run.fingerName.empty()) g_run.touch("place " + g_run.fingerName);
      break;
    }
    case KOVA_EVENT_CAPTURED:
      std::cout << "captured; lift the finger" << std::endl;
      g_run.touch("lift");
      break;
    case KOVA_EVENT_DUPLICATE:
      // The enrolment is stopped first and end() called last, here and after a stored template,
      // because end() lets run() go on to tear the service down.
      g_run.service->stopEnroll();
      g_run.end(false, "this finger is already enrolled (page " + std::to_string(value) + ")");
      break;
    case KOVA_EVENT_STORED:
      if (value == KOVA_NO_VALUE) {
        // As the enrolment dialog does: save on the first (0, -1), then stop the enrolment.
        bool ok = EnrollBO(g_run.db).saveEnrolledTemplate(g_run.service->curEnrollingId(), g_run.sid, g_run.hand,
                                                          g_run.finger);
        g_run.service->stopEnroll();
        g_run.end(ok, ok ? std::string() : "the template could not be stored in the database");
      }
      break;
    default:
      std::cout << "module event " << code << " " << value << std::endl;
      break;
  }
}

// What the module check reports while the tool works: the service's device dialog callback.
void deviceCallback(int type) {
  switch (type) {
    case kDeviceBack:
      g_run.service->resumeForDialog();
      break;
    case kDeviceOther:
      g_run.end(false, "another fingerprint module was attached during the enrolment");
      break;
    case kDeviceMissingFirst:
    case kDeviceMissingAgain:
      g_run.end(false, "the fingerprint module went away (no module answers)");
      break;
    case kDeviceCountDiffers:
      // The module's templates differ from the database's: they are written again, as the
      // new-device dialog does, and the enrolment goes on.
      std::cout << "the module's templates differ from the database's; writing them again" << std::endl;
      if (g_run.service->rewriteTemplatesToModule())
        g_run.service->resumeForDialog();
      else
        g_run.end(false, "the stored templates could not be written to the module again");
      break;
    default:
      break;
  }
}

std::string now() {
  std::time_t t = std::time(nullptr);
  char text[32] = {};
  std::tm local{};
  localtime_r(&t, &local);
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Waits until no thread of the service holds the module.
bool waitForModuleFree(FingerPrintService& service, int timeoutMs) {
  // Counts its sleeps, not the clock: 10000 ms means at most 1000 looks 10 ms apart, so the real
  // wait can be somewhat longer.
  for (int waited = 0; waited < timeoutMs; waited += 10) {
    if (!service.deviceMutex().heldInProcess()) return true;
    platform::sleepMs(10);
  }
  return false;
}

int run(int argc, char** argv) {
  std::string user, hand = "1", finger = "2", timeout = "20000";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument and moves i past it, whatever it looks like: in "--user --verbose"
    // the name is "--verbose". False when nothing follows.
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
    bool ok = true;
    if (a == "--user")
      ok = value(&user);
    else if (a == "--hand")
      ok = value(&hand);
    else if (a == "--finger")
      ok = value(&finger);
    else if (a == "--control")
      ok = value(&g_run.controlPath);
    else if (a == "--place")
      ok = value(&g_run.fingerName);
    else if (a == "--timeout-ms")
      ok = value(&timeout);
    else if (a == "--verbose")
      g_verbose = true;
    else
      return fail("unknown option '" + a + "' (see --help)", 2);
    if (!ok) return fail(a + " needs a value", 2);
  }
  int timeoutMs = 0;
  if (!parseInt(hand, 0, 1, &g_run.hand)) return fail("bad --hand '" + hand + "' (0 or 1)", 2);
  if (!parseInt(finger, 1, 5, &g_run.finger)) return fail("bad --finger '" + finger + "' (1 to 5)", 2);
  if (!parseInt(timeout, 1, 600000, &timeoutMs)) return fail("bad --timeout-ms '" + timeout + "'", 2);
  // Both or neither: a socket without a finger name could not place anything, and a name without a
  // socket has nowhere to go.
  if (g_run.fingerName.empty() != g_run.controlPath.empty()) return fail("--place and --control go together", 2);
  // Has to precede currentUserName() for --user to take effect, and the session thread, since
  // setenv must not run beside threads that read the environment.
  if (!user.empty()) ::setenv("TESSALY_USER", user.c_str(), 1);

  std::string account = platform::currentUserName();
  platform::Account found;
  if (!platform::findAccount(account, &found)) return fail("no machine account '" + account + "'");
  g_run.sid = platform::accountSidString(account);

  DbHelper db(DbHelper::defaultPath());
  if (!db.isOpen()) return fail("the database does not open (is the product installed?): " + db.openError());
  g_run.db = &db;

  UserRecord row = db.userBySid(g_run.sid);
  if (row.sid.empty()) {
    std::string password;
    std::getline(std::cin, password);
    // A line from a file with CRLF endings keeps its \r after getline, which would make the
    // password wrong.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    bool right = checkWindowsPassword(account, password);
    NewUserRecord add;
    add.sid = g_run.sid;
    add.account = platform::toMultiByte(platform::utf8ToUtf16(account));  // as the desktop program stores it
    add.psw = password;
    add.isFpLoginOn = 1;
    add.createdOn = now();
    std::fill(password.begin(), password.end(), '\0');
    if (!right) return fail("the password on standard input is not " + account + "'s");
    bool added = db.insertUser(add);
    std::fill(add.psw.begin(), add.psw.end(), '\0');
    if (!added) return fail("the user " + account + " could not be added to the database");
    // Read again for userIndex, which is not set in add and which templateIdOf() needs below.
    row = db.userBySid(g_run.sid);
    if (row.sid.empty()) return fail("the user " + account + " is not in the database after adding it");
    std::cout << "user " << account << " added to the database (slot " << row.userIndex << ", fingerprint logon on)"
              << std::endl;
  }

  FingerPrintService service(&db);
  g_run.service = &service;
  service.setDeviceDialogCallback(deviceCallback);
  // The direct connection runs the lambda on the thread that emits. A queued call would not
  // arrive: this thread blocks in wait_until() below and runs no Qt event loop.
  QObject::connect(
      &service, &FingerPrintService::s_showDeviceDetectDlg, &service,
      [](QPoint, QString) { g_run.end(false, "another fingerprint module was attached during the enrolment"); },
      Qt::DirectConnection);

  // The time-out covers opening the module as well as the enrolment.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The page follows from the user's slot, the hand and the finger; a negative one means there is
  // none. It is worked out before the session thread starts, which uses it.
  const int page = FingerPrintService::templateIdOf(row.userIndex, g_run.hand, g_run.finger);
  if (page < 0) return fail("no template page for this finger");
  std::atomic<bool> sessionDone{false};
  std::thread session([&] {
    if (service.init() != 0) {
      g_run.end(false, "no fingerprint module opens");
    } else if (!service.readModuleInfo()) {
      g_run.end(false, "the module's identifier and template count cannot be read");
    } else {
      std::string uid = service.cachedDeviceUid();
      bool ready = true;
      // A different identifier means a new reader: it must hold the stored templates before an
      // enrolment may use it.
      if (db.deviceUid() != uid) {
        ready = service.syncTemplatesToModule();
        if (ready)
          std::cout << "module " << service.cachedDeviceUid() << " is now the machine's reader" << std::endl;
        else
          g_run.end(false, "the module '" + uid + "' cannot be made the machine's reader");
      }
      // The deadline may have passed while the module was opening; an enrolment started then would
      // have nobody waiting for it.
      if (ready && !g_run.isEnded()) {
        std::cout << "enrolling " << account << "'s " << handName(g_run.hand) << " " << fingerWord(g_run.finger)
                  << " on page " << page << std::endl;
        // Set before startEnroll(), because enrollCallback() reads the page back through
        // curEnrollingId() when it saves.
        service.setCurEnrollingId(page);
        g_run.enrolling = true;
        service.startEnroll(enrollCallback);
      }
    }
    sessionDone = true;
  });

  bool ended = false;
  {
    std::unique_lock<std::mutex> guard(g_run.lock);
    // The predicate reads g_run.ended directly: the mutex is held here, and isEnded() would lock
    // it a second time. A result that came before the wait is seen at once.
    ended = g_run.changed.wait_until(guard, deadline, [] { return g_run.ended; });
  }
  if (!ended)
    g_run.end(false, g_run.enrolling ? "the enrolment did not end within " + timeout + " ms"
                                     : "the module did not open within " + timeout + " ms");
  service.stopEnroll();
  // sessionDone is tested first: with the session still inside a module call, the 10 s wait for
  // the module is skipped.
  bool settled = sessionDone && waitForModuleFree(service, 10000);
  if (!settled) {
    // Something still waits on the module: it is not waited for.
    if (!g_run.controlPath.empty()) g_run.touch("lift");
    std::cerr << "tessaly-enrol: " << g_run.why << "\n";
    // Returning would destroy service and db while the thread may still use them by reference;
    // endNow() leaves them in place.
    session.detach();
    endNow(1);
  }
  session.join();
  service.shutdown();
  if (!g_run.controlPath.empty()) g_run.touch("lift");
  if (!g_run.saved) return fail(g_run.why);
  std::cout << "enrolled: " << account << "'s " << handName(g_run.hand) << " " << fingerWord(g_run.finger)
            << " on page " << page << ", stored in the module and the database" << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Installed before QCoreApplication is made, so messages from Qt's start-up are filtered too.
  qInstallMessageHandler(messages);
  QCoreApplication app(argc, argv);
  return run(argc, argv);
}
