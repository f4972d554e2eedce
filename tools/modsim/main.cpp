// tessaly-modsim: one simulated fingerprint module on serial, USB and UDisk links at once.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <errno.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/clock.h"
#include "platform/device.h"
#include "platform/devicewire.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "tools/modsim/sim.h"

namespace modsim {

// ---- UnitQueue ----

void UnitQueue::push(std::vector<Bytes> units) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Bytes& u : units)
      if (!u.empty()) units_.push_back(std::move(u));
  }
  cv_.notify_all();
}

bool UnitQueue::take(size_t n, unsigned waitMs, Bytes* out) {
  std::unique_lock<std::mutex> lock(mutex_);
  unsigned generation = generation_;
  bool ready = cv_.wait_for(lock, std::chrono::milliseconds(waitMs),
                            [&] { return !units_.empty() || generation_ != generation; });
  if (!ready || generation_ != generation || units_.empty()) return false;
  Bytes& front = units_.front();
  size_t m = std::min(n, front.size());
  out->assign(front.begin(), front.begin() + m);
  if (m == front.size()) {
    units_.pop_front();
  } else {
    front.erase(front.begin(), front.begin() + m);
  }
  return true;
}

void UnitQueue::clear() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    units_.clear();
    ++generation_;
  }
  cv_.notify_all();
}

// ---- Module ----

Module::Module(const Options& opts) : firmware(opts.stateFile), options(opts) {
  pace = opts.pace;
  delayMs = opts.delayMs;
}

void Module::replyNext(Bytes bytes) {
  std::lock_guard<std::mutex> lock(replyMutex_);
  hasReplyNext_ = true;
  replyNext_ = std::move(bytes);
}

std::vector<Bytes> Module::answer(Link link, const Bytes& data) {
  std::vector<Bytes> out = firmware.hostWrite(link, data);
  {
    std::lock_guard<std::mutex> lock(replyMutex_);
    if (hasReplyNext_) {
      hasReplyNext_ = false;
      out = {std::move(replyNext_)};
      replyNext_.clear();
    }
  }
  if (out.empty()) return out;
  unsigned delay = delayMs.load();
  if (delay) platform::sleepMs(delay);
  for (size_t i = 0; i < out.size(); ++i) {
    Bytes& unit = out[i];
    if (unit.size() < 11 || unit[0] != 0xEF || unit[1] != 0x01) continue;
    if (corruptNext_.exchange(false)) unit[unit.size() - 3] ^= 0x01;
    if (stallNext_.exchange(false)) {
      unit.resize(unit.size() / 2);
      out.resize(i + 1);
    }
    break;
  }
  return out;
}

void Module::setEntry(const std::string& kind, const std::string& path) {
  std::lock_guard<std::mutex> lock(entryMutex_);
  if (kind == "usb") usbPath_ = path;
  if (kind == "disk") diskPath_ = path;
  if (kind == "com") comPath_ = path;
}

// Adds an entry with a fixed name. An entry left by a simulator that is gone is taken over; one
// of a running process, or of a real device, is not.
bool Module::claimName(platform::DeviceKind kind, const std::string& name, const std::string& path, std::string* error,
                       std::map<std::string, std::string> values) {
  values["owner"] = std::to_string(::getpid());
  if (platform::addDevice(kind, name, path, values)) return true;
  platform::DeviceEntry old;
  if (platform::findDevice(kind, name, &old)) {
    long owner = std::atol(old.value("owner", "0").c_str());
    if (owner > 0 && ::kill(static_cast<pid_t>(owner), 0) != 0 && errno == ESRCH) {
      platform::removeDevice(kind, name);
      if (platform::addDevice(kind, name, path, values)) return true;
    }
  }
  *error = "device entry " + name + " is taken (" + platform::deviceListDir(kind) + ")";
  return false;
}

bool Module::plug(std::string* error) {
  std::lock_guard<std::mutex> lock(entryMutex_);
  plugged = true;
  if (registered_) return true;
  using platform::DeviceKind;
  // Whatever fails, the entries added so far go again: a half-registered module is never left.
  auto fail = [this, error](const std::string& why) {
    if (error->empty()) *error = why;
    removeEntries();
    return false;
  };
  // A numbered entry keeps the number it had before a re-plug while that one is free.
  auto addNumbered = [this](DeviceKind kind, std::string& name, const std::string& path) {
    if (name.empty() || !platform::addDevice(kind, name, path)) name = platform::addDeviceAtFreeNumber(kind, path);
    if (name.empty()) return false;
    added_.emplace_back(kind, name);
    return true;
  };
  error->clear();
  if (!comPath_.empty()) {
    std::string name = std::to_string(options.serialPort);
    if (!claimName(DeviceKind::Com, name, comPath_, error)) return fail("");
    added_.emplace_back(DeviceKind::Com, name);
  }
  if (!usbPath_.empty() && !addNumbered(DeviceKind::Usb, usbName_, usbPath_))
    return fail("cannot register the USB device");
  if (!diskPath_.empty()) {
    if (!addNumbered(DeviceKind::Disk, diskName_, diskPath_)) return fail("cannot register the UDisk device");
    if (options.udiskDrive) {
      std::string letter(1, options.udiskDrive);
      if (!claimName(DeviceKind::Drive, letter, diskPath_, error, {{"type", options.udiskDriveType}})) return fail("");
      added_.emplace_back(DeviceKind::Drive, letter);
    }
  }
  registered_ = true;
  return true;
}

void Module::removeEntries() {
  for (const auto& e : added_) platform::removeDevice(e.first, e.second);
  added_.clear();
  registered_ = false;
}

void Module::unplug() {
  std::vector<std::function<void()>> hooks;
  {
    std::lock_guard<std::mutex> lock(entryMutex_);
    plugged = false;
    removeEntries();
    hooks = unplugHooks_;
  }
  for (auto& h : hooks) h();
}

std::string Module::entriesText() {
  std::lock_guard<std::mutex> lock(entryMutex_);
  std::ostringstream out;
  if (!registered_) return "entries=none";
  const char* sep = "";
  if (!usbPath_.empty()) {
    out << sep << "usb=" << usbName_;
    sep = " ";
  }
  if (!diskPath_.empty()) {
    out << sep << "disk=" << diskName_;
    sep = " ";
    if (options.udiskDrive) out << " drive=" << options.udiskDrive;
  }
  if (!comPath_.empty()) out << sep << "com=" << options.serialPort;
  return out.str();
}

void Module::onUnplug(std::function<void()> f) {
  std::lock_guard<std::mutex> lock(entryMutex_);
  unplugHooks_.push_back(std::move(f));
}

// ---- Control lines ----

std::string controlLine(Module& m, const std::string& raw) {
  std::string line = raw;
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  std::istringstream in(line);
  std::string word;
  in >> word;
  if (word.empty()) return "error empty line";
  if (word == "unplug") {
    m.unplug();
    return "ok";
  }
  if (word == "plug") {
    std::string error;
    return m.plug(&error) ? "ok" : "error " + error;
  }
  if (word == "corrupt-next") {
    m.corruptNext();
    return "ok";
  }
  if (word == "stall-next") {
    m.stallNext();
    return "ok";
  }
  if (word == "reply-next") {
    Bytes bytes;
    std::string hex, part;
    while (in >> part) hex += part;
    if (hex.empty() || hex.size() % 2 != 0 || hex.size() > 2 * 8192) return "error usage: reply-next <hex bytes>";
    for (size_t i = 0; i < hex.size(); i += 2) {
      char* end = nullptr;
      std::string pair = hex.substr(i, 2);
      long v = std::strtol(pair.c_str(), &end, 16);
      if (*end != '\0') return "error usage: reply-next <hex bytes>";
      bytes.push_back(static_cast<uint8_t>(v));
    }
    m.replyNext(std::move(bytes));
    return "ok";
  }
  if (word == "delay") {
    long ms = -1;
    std::string rest;
    if (!(in >> ms) || ms < 0 || ms > 600000 || (in >> rest)) return "error usage: delay <ms 0..600000>";
    m.delayMs = static_cast<unsigned>(ms);
    return "ok";
  }
  if (word == "pace") {
    std::string v;
    in >> v;
    if (v != "on" && v != "off") return "error usage: pace on|off";
    m.pace = v == "on";
    return "ok";
  }
  if (word == "status") {
    std::ostringstream out;
    out << "ok " << (m.plugged ? "plugged" : "unplugged") << " " << m.entriesText()
        << " pace=" << (m.pace ? "on" : "off") << " delay=" << m.delayMs.load();
    if (m.options.usb) out << " usbcontrol=" << m.lastControlKind.load() << ":" << m.lastControlLength.load();
    out << " " << m.firmware.status();
    return out.str();
  }
  std::string answer = m.firmware.control(line);
  if (answer.empty()) return "error unknown command: " + word;
  return answer;
}

}  // namespace modsim

namespace {

const char kHelp[] =
    "Usage: tessaly-modsim [options]\n"
    "A simulated fingerprint module, served on any of its three links at once from one state file.\n"
    "\n"
    "Options:\n"
    "  --state FILE        the module's state file (created with factory defaults when missing,\n"
    "                      in a folder that must exist); default: <machine>/modsim.state\n"
    "  --serial N          serve a pseudo-terminal registered as COM port N (devices/com/N), 1..16\n"
    "  --usb               serve the vendor USB driver endpoint (devices/usb/<first free number>)\n"
    "  --udisk             serve the UDisk SCSI endpoint (devices/disk/<first free number>)\n"
    "  --udisk-drive L[:T] also register the UDisk endpoint as drive letter L, type T =\n"
    "                      removable (default), cdrom or fixed\n"
    "  --control PATH      the control socket (default: <run dir>/control.sock)\n"
    "  --run-dir DIR       where the sockets go (default: <machine>/run/modsim-<pid>)\n"
    "  --machine DIR       the machine folder (default: $TESSALY_MACHINE, else the user's)\n"
    "  --pace              send serial bytes at the port's baud rate (11 bits a byte)\n"
    "  --delay MS          delay every answer by MS milliseconds\n"
    "  --exit-with-parent  end (removing the entries) when the starting process ends\n"
    "  --help              this text\n"
    "\n"
    "Control socket: one command a line, answered with one line \"ok ...\" or \"error <why>\":\n"
    "  unplug              the module is pulled: entries removed, USB control requests fail\n"
    "  plug                the module is back: entries added again\n"
    "  corrupt-next        the next reply packet has one payload byte altered (its sum not)\n"
    "  stall-next          the next reply packet stops after half its bytes\n"
    "  reply-next <hex>    the next answer is these bytes instead of the firmware's\n"
    "  delay <ms>          delay every reply by ms (0: none)\n"
    "  pace on|off         serial output paced at the port's baud rate\n"
    "  status              plug state, entries, pacing, delay, the last USB control request\n"
    "                      (usbcontrol=<byte 0>:<length>) and the module's registers\n"
    "  register <n> <v>    set module register n (4 baud multiplier, 5 security, 6 packet code)\n"
    "  other lines         firmware commands (place, lift, uid, fail, list, ...)\n"
    "\n"
    "A serial packet is answered only when the port's baud rate equals the module's.\n"
    "When ready, one line goes to standard output: \"ready <entries> control=<path>\".\n";

bool takeValue(int argc, char** argv, int* i, std::string* out) {
  if (*i + 1 >= argc) {
    std::fprintf(stderr, "tessaly-modsim: %s needs a value\n", argv[*i]);
    return false;
  }
  *out = argv[++*i];
  return true;
}

bool parseNumber(const std::string& s, long lo, long hi, long* out) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool isFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Why the state file cannot be used, empty when it can: it must be a file or not exist yet, in a
// folder that exists.
std::string stateFileProblem(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISREG(st.st_mode) ? std::string() : "not a file";
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (::stat(folder.c_str(), &st) != 0) return "its folder " + folder + " does not exist";
  if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
  return std::string();
}

}  // namespace

int main(int argc, char** argv) {
  modsim::Options opt;
  std::string machine;
  bool exitWithParent = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i], v;
    long n = 0;
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (a == "--state") {
      if (!takeValue(argc, argv, &i, &opt.stateFile)) return 2;
    } else if (a == "--serial") {
      if (!takeValue(argc, argv, &i, &v)) return 2;
      if (!parseNumber(v, 1, 16, &n)) {
        std::fprintf(stderr, "tessaly-modsim: --serial takes a COM port number 1..16, not %s\n", v.c_str());
        return 2;
      }
      opt.serialPort = static_cast<int>(n);
    } else if (a == "--usb") {
      opt.usb = true;
    } else if (a == "--udisk") {
      opt.udisk = true;
    } else if (a == "--udisk-drive") {
      if (!takeValue(argc, argv, &i, &v)) return 2;
      if (v.empty() || !std::isalpha(static_cast<unsigned char>(v[0])) || (v.size() > 1 && v[1] != ':')) {
        std::fprintf(stderr, "tessaly-modsim: --udisk-drive takes L or L:TYPE\n");
        return 2;
      }
      opt.udisk = true;
      opt.udiskDrive = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
      if (v.size() > 2) opt.udiskDriveType = v.substr(2);
      if (opt.udiskDriveType != "removable" && opt.udiskDriveType != "cdrom" && opt.udiskDriveType != "fixed") {
        std::fprintf(stderr, "tessaly-modsim: drive type must be removable, cdrom or fixed\n");
        return 2;
      }
    } else if (a == "--control") {
      if (!takeValue(argc, argv, &i, &opt.controlPath)) return 2;
    } else if (a == "--run-dir") {
      if (!takeValue(argc, argv, &i, &opt.runDir)) return 2;
    } else if (a == "--machine") {
      if (!takeValue(argc, argv, &i, &machine)) return 2;
    } else if (a == "--exit-with-parent") {
      exitWithParent = true;
    } else if (a == "--pace") {
      opt.pace = true;
    } else if (a == "--delay") {
      if (!takeValue(argc, argv, &i, &v) || !parseNumber(v, 0, 600000, &n)) {
        std::fprintf(stderr, "tessaly-modsim: --delay takes milliseconds\n");
        return 2;
      }
      opt.delayMs = static_cast<unsigned>(n);
    } else {
      std::fprintf(stderr, "tessaly-modsim: unknown argument %s (see --help)\n", a.c_str());
      return 2;
    }
  }
  if (!machine.empty()) platform::setMachineDir(machine);
  if (!platform::isMachine(platform::machineDir())) {
    std::fprintf(stderr, "tessaly-modsim: %s is not a machine folder (tessaly-machine init makes one)\n",
                 platform::machineDir().c_str());
    return 2;
  }
  if (!opt.usb && !opt.udisk && opt.serialPort == 0) {
    std::fprintf(stderr, "tessaly-modsim: no link given (--serial N, --usb, --udisk)\n");
    return 2;
  }
  if (opt.stateFile.empty()) opt.stateFile = platform::machinePath("modsim.state");
  if (std::string why = stateFileProblem(opt.stateFile); !why.empty()) {
    std::fprintf(stderr, "tessaly-modsim: --state %s: %s\n", opt.stateFile.c_str(), why.c_str());
    return 2;
  }
  if (opt.runDir.empty()) opt.runDir = platform::machinePath("run/modsim-" + std::to_string(::getpid()));
  platform::makeFolders(opt.runDir);
  if (opt.controlPath.empty()) opt.controlPath = opt.runDir + "/control.sock";

  // Every thread inherits this mask; the main thread takes the signals with sigwait.
  sigset_t sigs;
  sigemptyset(&sigs);
  sigaddset(&sigs, SIGTERM);
  sigaddset(&sigs, SIGINT);
  sigaddset(&sigs, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  if (exitWithParent) {
    pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) return 1;  // the parent is gone already
  }

  auto* module = new modsim::Module(opt);  // lives until the process ends
  // A missing state file was made with the factory state; one that is still missing cannot be
  // written, and the module would lose every change.
  if (!isFile(opt.stateFile)) {
    std::fprintf(stderr, "tessaly-modsim: --state %s: the state file cannot be written\n", opt.stateFile.c_str());
    return 2;
  }
  std::string error;
  if ((opt.serialPort && !modsim::startSerial(*module, &error)) || (opt.usb && !modsim::startUsb(*module, &error)) ||
      (opt.udisk && !modsim::startUDisk(*module, &error)) || !module->plug(&error) ||
      !modsim::startControl(*module, &error)) {
    std::fprintf(stderr, "tessaly-modsim: %s\n", error.c_str());
    module->unplug();
    return 1;
  }
  std::printf("ready %s control=%s\n", module->entriesText().c_str(), opt.controlPath.c_str());
  std::fflush(stdout);

  int sig = 0;
  sigwait(&sigs, &sig);
  module->unplug();
  ::unlink(opt.controlPath.c_str());
  ::unlink((opt.runDir + "/usb.sock").c_str());
  ::unlink((opt.runDir + "/udisk.sock").c_str());
  ::rmdir(opt.runDir.c_str());
  std::fflush(stdout);
  std::_Exit(0);
}
