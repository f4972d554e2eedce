// Devices of the machine: the device lists of the machine folder, serial ports, the module's
// vendor USB driver endpoint and SCSI devices (UDisk). docs/links.md describes the folder entries
// and the endpoint protocols.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// ---- Device lists: devices/usb/N, devices/disk/N, devices/drives/<letter>, devices/com/N ----

enum class DeviceKind { Usb, Disk, Drive, Com };

struct DeviceEntry {
  std::string name;                           // "0", "3", "E"
  std::string path;                           // first line: what is behind the entry (tty, socket, /dev/sgN)
  std::map<std::string, std::string> values;  // further key=value lines
  std::string value(const std::string& key, const std::string& fallback = std::string()) const;
};

std::string deviceListDir(DeviceKind kind);
// Present entries: numeric names in numeric order (usb, disk, com), letters in order (drives).
std::vector<DeviceEntry> listDevices(DeviceKind kind);
bool findDevice(DeviceKind kind, const std::string& name, DeviceEntry* out);
// Adds an entry; false when the name is taken. The entry appears whole or not at all.
bool addDevice(DeviceKind kind, const std::string& name, const std::string& path,
               const std::map<std::string, std::string>& values = {});
// Adds an entry under the lowest free number from first on; returns the name, empty on failure.
std::string addDeviceAtFreeNumber(DeviceKind kind, const std::string& path,
                                  const std::map<std::string, std::string>& values = {}, int first = 0);
bool removeDevice(DeviceKind kind, const std::string& name);

enum class DriveType { NoRootDir, Removable, Fixed, CdRom };
// Type of drive letter (the "type=" of devices/drives/<letter>); NoRootDir when there is none.
DriveType driveType(char letter);

// ---- Serial ports over termios ----

// The time-outs of a port, in ms, with the meaning of the Windows comm time-outs: a read of n
// bytes ends after readTotalMultiplier * n + readTotalConstant (0 and 0: no limit), a write
// after writeTotalMultiplier * n + writeTotalConstant.
struct SerialTimeouts {
  unsigned readInterval = 0;
  unsigned readTotalMultiplier = 0;
  unsigned readTotalConstant = 0;
  unsigned writeTotalMultiplier = 0;
  unsigned writeTotalConstant = 0;
};

class SerialPort {
 public:
  // Opens a tty for reading and writing, not shared with other openers.
  static std::unique_ptr<SerialPort> open(const std::string& path, std::string* error = nullptr);
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Drops received bytes not yet read. Written bytes have left with their write, so nothing is
  // taken back from the other side.
  bool purge();
  // Raw 8-bit line: any baud rate (non-standard rates through the arbitrary-rate call),
  // dataBits 5..8, parity 0 none / 1 odd / 2 even, stopBits 1 or 2.
  bool setLine(unsigned baud, int dataBits, int parity, int stopBits);
  unsigned baud() const;
  SerialTimeouts timeouts() const { return timeouts_; }
  void setTimeouts(const SerialTimeouts& t) { timeouts_ = t; }
  // False when the line is gone (the other side hung up).
  bool clearError();
  // Bytes received and not read yet (the input queue count of the comm error state); 0 when it
  // cannot be told.
  size_t queued() const;
  // Both return false on an I/O error; a time-out returns true with fewer bytes moved.
  bool write(const uint8_t* data, size_t n, size_t* written);
  bool read(uint8_t* data, size_t n, size_t* got);
  int fd() const { return fd_; }

 private:
  explicit SerialPort(int fd) : fd_(fd) {}
  int fd_;
  SerialTimeouts timeouts_;
};

// The tty of COM port n from devices/com/n; empty when there is none.
std::string comPortPath(int port);

// Baud rate of an open tty or pty (either side of a pseudo-terminal); 0 when unknown.
unsigned ttyBaud(int fd);
// The line settings of SerialPort::setLine on any tty or pty side.
bool setTtyLine(int fd, unsigned baud, int dataBits, int parity, int stopBits);
// Puts a tty or pty side into raw mode (no echo, no line editing, no translation).
bool makeRaw(int fd);

// ---- The module's vendor USB driver ----

class UsbEndpoint {
 public:
  // path: a devices/usb entry's path; with "\PIPE01" or "\PIPE00" appended, the OUT or IN pipe.
  static std::unique_ptr<UsbEndpoint> open(const std::string& path, std::string* error = nullptr);
  ~UsbEndpoint();
  UsbEndpoint(const UsbEndpoint&) = delete;
  UsbEndpoint& operator=(const UsbEndpoint&) = delete;

  // A device I/O control request; true when the driver completed it (false: a pulled module).
  bool control(uint32_t code, const uint8_t* in, size_t inLength, uint8_t* out, size_t outCapacity, size_t* outLength);
  bool write(const uint8_t* data, size_t n, size_t* written);
  // Blocks until the module has data or waitMs passed; false on time-out or failure. A read
  // takes at most n bytes of one unit the module sent.
  bool read(uint8_t* data, size_t n, size_t* got, unsigned waitMs);

 private:
  explicit UsbEndpoint(int fd) : fd_(fd) {}
  int fd_;
};

// ---- SCSI devices: a simulator endpoint socket, or a real SCSI generic device /dev/sgN ----

enum class ScsiDirection { None, In, Out };

struct ScsiCommand {
  uint8_t cdb[16] = {};
  uint8_t cdbLength = 10;
  ScsiDirection direction = ScsiDirection::None;
  uint8_t* data = nullptr;  // In: filled; Out: sent
  uint32_t length = 0;
  unsigned timeoutMs = 2000;
};

class ScsiDevice {
 public:
  static std::unique_ptr<ScsiDevice> open(const std::string& path, std::string* error = nullptr);
  virtual ~ScsiDevice() = default;
  // True when the command completed with good status; *transferred = bytes moved.
  virtual bool execute(const ScsiCommand& command, uint32_t* transferred) = 0;
};

}  // namespace platform
