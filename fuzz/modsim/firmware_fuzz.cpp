// A fresh module per input; the input is a series of host writes:
//   [kind][length][bytes...] with kind % 3 the link (USB, serial, UDisk) and kind / 3 % 4 how the
//   bytes go: 0 as they are, 1 framed as a command packet, 2 as a data packet (id 2), 3 as the
//   last data packet (id 8).
// Captures are left out (without a finger each waits 20 ms, which would only slow the search).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/modsim/firmware.h"

namespace {

std::vector<uint8_t> frame(uint8_t pid, const uint8_t* data, size_t n) {
  std::vector<uint8_t> p{0xEF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, pid, uint8_t((n + 2) >> 8), uint8_t(n + 2)};
  p.insert(p.end(), data, data + n);
  unsigned sum = 0;
  for (size_t i = 6; i < p.size(); ++i) sum += p[i];
  p.push_back(uint8_t(sum >> 8));
  p.push_back(uint8_t(sum));
  return p;
}

bool isCapture(uint8_t op) { return op == 0x01 || op == 0x29 || op == 0x10 || op == 0x11; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  modsim::Firmware fw{std::string()};
  size_t pos = 0;
  int writes = 0;
  while (pos + 2 <= size && writes < 64) {
    uint8_t kind = data[pos];
    size_t n = data[pos + 1];
    pos += 2;
    if (n > size - pos) n = size - pos;
    const uint8_t* bytes = data + pos;
    pos += n;
    ++writes;
    modsim::Link link = static_cast<modsim::Link>(kind % 3);
    std::vector<uint8_t> write;
    switch (kind / 3 % 4) {
      case 0:
        write.assign(bytes, bytes + n);
        break;
      case 1:
        if (n == 0 || isCapture(bytes[0])) continue;
        write = frame(0x01, bytes, n);
        break;
      case 2:
        write = frame(0x02, bytes, n);
        break;
      default:
        write = frame(0x08, bytes, n);
        break;
    }
    if (write.size() >= 11 && write[6] == 0x01 && isCapture(write[9])) continue;
    for (const auto& unit : fw.hostWrite(link, write)) {
      if (unit.size() > 80000) __builtin_trap();  // no answer is larger than an image
    }
  }
  return 0;
}
