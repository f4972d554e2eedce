// A scripted module on a real pseudo-terminal: the test answers each packet the library sends,
// so that replies no well-behaved module would give (oversized, endless, short) can be sent.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/machine_fixture.h"

namespace sptest {

using Bytes = std::vector<uint8_t>;

class FakeSerialModule {
 public:
  // Gets each packet's id and payload, returns the bytes to write back.
  using Handler = std::function<Bytes(uint8_t packetId, const Bytes& payload)>;

  // Registers the pty's far side as COM port `port` of the machine.
  FakeSerialModule(const testsupport::TempMachine& machine, int port, Handler handler);
  ~FakeSerialModule();
  FakeSerialModule(const FakeSerialModule&) = delete;
  FakeSerialModule& operator=(const FakeSerialModule&) = delete;

  bool ready() const { return master_ >= 0; }
  // Payloads of the packets received so far, with their ids.
  std::vector<std::pair<uint8_t, Bytes>> received();
  // Every byte received so far, as it came.
  Bytes raw();

  static Bytes packet(uint8_t packetId, const Bytes& payload);
  static Bytes ack(uint8_t code, const Bytes& data = Bytes());

 private:
  void run();
  int master_ = -1;
  Handler handler_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::pair<uint8_t, Bytes>> received_;
  Bytes raw_;
  std::thread thread_;
};

}  // namespace sptest
