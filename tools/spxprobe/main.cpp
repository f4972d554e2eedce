// tessaly-spxprobe: opens the fingerprint module over each link with sensorport and prints what
// it answered: the password check and the module identifier on notepad page 0.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/machine.h"
#include "sensorport/codes.h"
#include "sensorport/sensorport.h"

using namespace sensorport;

namespace {

const char kHelp[] =
    "Usage: tessaly-spxprobe [--com N] [--baud M] [--password-stdin] [--auto]\n"
    "Counts the modules on USB and UDisk, opens each link with sensorport (USB device 0, UDisk\n"
    "device 0, COM port N (1..16) at M x 9600 baud (M 1..12, default 6) when --com is given),\n"
    "checks the module password and prints the module's answer (password 00000000, or 8 hex\n"
    "digits on standard input with --password-stdin). --auto also runs SPXAutoOpen. The machine\n"
    "folder is $TESSALY_MACHINE. Exit status 0 when every link tried answered 0, 1 when one did\n"
    "not or there is no machine folder, 2 on a bad argument.\n";

// The COM ports sensorport opens, and the module's baud multipliers (9600 to 115200 baud).
constexpr int kFirstCom = 1, kLastCom = 16;
constexpr int kFirstBaud = 1, kLastBaud = 12;

// A whole decimal number from lo to hi.
bool Number(const char* text, int lo, int hi, int* out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (!*text || *end != '\0' || errno != 0 || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

const char* Meaning(int code) {
  switch (code) {
    case kResultOk:
      return "password accepted";
    case kResultPasswordError:
      return "password refused";
    case kResultSendFailed:
      return "the command did not go out";
    case kResultReceiveFailed:
      return "no reply within the wait";
    case kResultBadReply:
      return "a reply of the wrong kind";
    default:
      return "module code";
  }
}

bool Probe(const char* what, int type, int com, int baud, int index, const unsigned char* password) {
  SPXHandle link = nullptr;
  if (SPXOpenDeviceEx(&link, type, com, baud, 2, index) != 0) {
    std::printf("%-22s open failed\n", what);
    return false;
  }
  unsigned char copy[4];
  std::memcpy(copy, password, 4);
  int code = SPXVfyPwd(link, 0xFFFFFFFF, copy);
  std::printf("%-22s opened; SPXVfyPwd answered %d (%s)", what, code, Meaning(code));
  if (code == kResultOk) {
    unsigned char page[33] = {};
    int read = SPXReadInfo(link, 0xFFFFFFFF, 0, page);
    if (read == kResultOk) {
      std::printf("; module identifier \"%s\"", reinterpret_cast<const char*>(page));
    } else {
      std::printf("; notepad page 0: %s", SPXErr2Str(read));
    }
  }
  std::printf("\n");
  SPXCloseDeviceEx(link);
  return code == kResultOk;
}

}  // namespace

int main(int argc, char** argv) {
  int com = 0, baud = 6;
  bool autoOpen = false;
  unsigned char password[4] = {0, 0, 0, 0};
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (a == "--com" && i + 1 < argc) {
      if (!Number(argv[++i], kFirstCom, kLastCom, &com)) {
        std::fprintf(stderr, "tessaly-spxprobe: --com takes a COM port number %d..%d, not '%s'\n", kFirstCom, kLastCom,
                     argv[i]);
        return 2;
      }
    } else if (a == "--baud" && i + 1 < argc) {
      if (!Number(argv[++i], kFirstBaud, kLastBaud, &baud)) {
        std::fprintf(stderr, "tessaly-spxprobe: --baud takes a multiple of 9600 baud %d..%d, not '%s'\n", kFirstBaud,
                     kLastBaud, argv[i]);
        return 2;
      }
    } else if (a == "--password") {
      std::fprintf(stderr,
                   "tessaly-spxprobe: --password is not taken (every account can read a command line); "
                   "use --password-stdin\n");
      return 2;
    } else if (a == "--password-stdin") {
      // The module password: 8 hex digits on the first line of standard input.
      char line[64] = {};
      std::string hex = std::fgets(line, sizeof line, stdin) ? line : "";
      std::memset(line, 0, sizeof line);
      while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
      if (hex.size() != 8 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        std::fprintf(stderr, "tessaly-spxprobe: --password-stdin takes 8 hex digits on standard input\n");
        return 2;
      }
      for (int b = 0; b < 4; ++b)
        password[b] = static_cast<unsigned char>(std::stoul(hex.substr(b * 2, 2), nullptr, 16));
    } else if (a == "--auto") {
      autoOpen = true;
    } else {
      std::fprintf(stderr, "tessaly-spxprobe: unknown argument %s (see --help)\n", a.c_str());
      return 2;
    }
  }
  // The modules are the machine's devices: without its folder there is nothing to count.
  const std::string machine = platform::machineDir();
  if (!platform::isMachine(machine)) {
    std::fprintf(stderr, "tessaly-spxprobe: no machine folder %s (tessaly-machine init %s makes one)\n",
                 machine.c_str(), machine.c_str());
    return 1;
  }
  int usb = 0, udisk = 0;
  SPXGetUSBDevNum(&usb);
  SPXGetUDiskNum(&udisk);
  std::printf("modules found: USB %d, UDisk %d\n", usb, udisk);
  bool ok = true;
  if (usb > 0) ok = Probe("USB device 0", SPX_LINK_USB, 0, 0, 0, password) && ok;
  if (udisk > 0) ok = Probe("UDisk device 0", SPX_LINK_UDISK, 0, 0, 0, password) && ok;
  if (com > 0) {
    char what[32];
    std::snprintf(what, sizeof what, "COM%d at %d baud", com, baud * 9600);
    ok = Probe(what, SPX_LINK_SERIAL, com, baud, 0, password) && ok;
  }
  if (autoOpen) {
    SPXHandle link = nullptr;
    int type = -1;
    SPXPassword p;
    std::memcpy(p.bytes, password, 4);
    int r = SPXAutoOpen(&link, &type, 0xFFFFFFFF, p, 1);
    static const char* names[] = {"USB", "serial", "UDisk"};
    if (r == 0) {
      std::printf("%-22s found the module on %s\n", "SPXAutoOpen", type >= 0 && type <= 2 ? names[type] : "?");
      SPXCloseDeviceEx(link);
    } else {
      std::printf("%-22s found no module\n", "SPXAutoOpen");
      ok = false;
    }
  }
  return ok ? 0 : 1;
}
