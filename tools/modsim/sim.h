// The simulator around the firmware: plug state, reply shaping (corrupt, stall, delay, pacing),
// the device entries, and the transports that carry host writes to the firmware.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/device.h"
#include "tools/modsim/firmware.h"

namespace modsim {

// Output units waiting for host reads (USB, UDisk): a read takes bytes of the front unit only.
class UnitQueue {
 public:
  void push(std::vector<Bytes> units);
  // Waits up to waitMs for a unit; takes at most n bytes of the front unit. False on time-out
  // or when cancelled by clear().
  bool take(size_t n, unsigned waitMs, Bytes* out);
  void clear();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Bytes> units_;
  unsigned generation_ = 0;
};

struct Options {
  std::string stateFile;
  std::string controlPath;
  std::string runDir;
  int serialPort = 0;  // 0: no serial link
  bool usb = false;
  bool udisk = false;
  char udiskDrive = 0;  // also a drive letter for the UDisk link
  std::string udiskDriveType = "removable";
  bool pace = false;
  unsigned delayMs = 0;
};

class Module {
 public:
  explicit Module(const Options& options);

  Firmware firmware;
  const Options options;

  std::atomic<bool> plugged{true};
  std::atomic<bool> pace{false};
  std::atomic<unsigned> delayMs{0};

  // Runs one host write through the firmware and shapes the answer: the delay, then a pending
  // corrupt-next (the last payload byte of the first packet flipped, its sum left) or
  // stall-next (the first packet cut after half its bytes and everything after it dropped).
  std::vector<Bytes> answer(Link link, const Bytes& data);
  void corruptNext() { corruptNext_ = true; }
  void stallNext() { stallNext_ = true; }
  // The next answer is these bytes instead of the firmware's (which still runs): for tests of
  // what the host does with malformed packets.
  void replyNext(Bytes bytes);

  // The last USB control request seen: its byte 0 and its 16-bit length field.
  std::atomic<int> lastControlKind{-1};
  std::atomic<int> lastControlLength{-1};

  // Device entries: added on plug, removed on unplug and at exit.
  void setEntry(const std::string& kind, const std::string& path);  // "usb", "disk", "com"
  bool plug(std::string* error);
  void unplug();
  std::string entriesText();  // "usb=0 disk=0 drive=E com=3" for the present entries

  // Called on unplug so that transports drop what they hold.
  void onUnplug(std::function<void()> f);

 private:
  bool claimName(platform::DeviceKind kind, const std::string& name, const std::string& path, std::string* error,
                 std::map<std::string, std::string> values = {});
  std::atomic<bool> corruptNext_{false};
  std::atomic<bool> stallNext_{false};
  std::mutex replyMutex_;
  bool hasReplyNext_ = false;
  Bytes replyNext_;
  std::mutex entryMutex_;
  std::string usbPath_, diskPath_, comPath_;
  std::string usbName_, diskName_;
  bool registered_ = false;
  std::vector<std::pair<platform::DeviceKind, std::string>> added_;
  void removeEntries();  // with entryMutex_ held
  std::vector<std::function<void()>> unplugHooks_;
};

// Transports. Each starts its threads and returns false with *error when it cannot start.
bool startSerial(Module& module, std::string* error);
bool startUsb(Module& module, std::string* error);
bool startUDisk(Module& module, std::string* error);
bool startControl(Module& module, std::string* error);

// Accepts connections on listenFd for good, on a thread of its own; each connection is served on
// a further thread by serve(fd) and closed after.
void acceptConnections(int listenFd, std::function<void(int fd)> serve);
// A socket link: listens on <runDir>/<file>, makes that the device entry of kind ("usb", "disk")
// and serves its connections with acceptConnections().
bool startSocketLink(Module& module, const std::string& file, const std::string& kind,
                     std::function<void(int fd)> serve, std::string* error);

// One line of the control socket answered.
std::string controlLine(Module& module, const std::string& line);

}  // namespace modsim
