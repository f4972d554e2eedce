// The simulated module's firmware: the state of one module and its answers to what the host
// writes, independent of the link that carries them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace modsim {

using Bytes = std::vector<uint8_t>;

enum class Link { Usb = 0, Serial = 1, UDisk = 2 };

// The transports call the firmware like this:
// - serial: the transport cuts the byte stream into packets (header 0xEF 0x01, 9 + length bytes)
//   and hands each packet as the host framed it, sum unchecked; the firmware checks the sum.
// - USB: each bulk OUT write is one host write; UDisk: each SCSI data-out block (0x86) is one.
// What the firmware returns is a list of units. On serial they are written to the port back to
// back; on USB and UDisk each host read takes bytes from the front unit only (a read never spans
// two units; what a read leaves of a unit is there for the next read).
class Firmware {
 public:
  // stateFile keeps the module across restarts (created with factory defaults when missing).
  explicit Firmware(std::string stateFile);
  ~Firmware();

  // One host write. May take as long as the module would (a capture with a finger placed).
  std::vector<Bytes> hostWrite(Link link, const Bytes& data);

  // A firmware command of the control socket (place, lift, uid, fail, list, ...), answered with
  // "ok", "ok <text>" or "error <why>". An empty answer means the line is not the firmware's.
  std::string control(const std::string& line);

  // One line describing the module, for the control socket's status.
  std::string status();

  // The module identifier kept on notepad page 0.
  std::string uid();

  // The module's serial baud rate (its baud register x 9600).
  unsigned baud();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace modsim
