// The UDisk link: the SCSI endpoint socket. Command blocks: 0x87 the probe (answers "U3"),
// 0x86 a data-out block (one host write), 0x85 a data-in block (one host read).
#include "platform/devicewire.h"
#include "tools/modsim/sim.h"

namespace modsim {

namespace {

namespace wire = platform::wire;

constexpr uint8_t kScsiProbe = 0x87;
constexpr uint8_t kScsiWrite = 0x86;
constexpr uint8_t kScsiRead = 0x85;

class UDiskLink {
 public:
  explicit UDiskLink(Module& m) : m_(m) {
    m_.onUnplug([this] { queue_.clear(); });
  }

  void connection(int fd) {
    wire::Request req;
    Bytes work;  // a data-out block, for the firmware once it is answered
    while (wire::receiveRequest(fd, &req)) {
      wire::Reply rep;
      if (req.op != wire::kScsiExecute || req.data.size() < 16 || req.b == 0 || req.b > 16) {
        rep.status = wire::kBadRequest;
      } else if (!m_.plugged) {
        rep.status = wire::kUnplugged;
      } else {
        execute(req, &rep, &work);
      }
      if (!wire::sendReply(fd, rep)) return;
      // A data-out block is complete once answered; the firmware then works on it.
      if (!work.empty()) {
        std::vector<Bytes> out = m_.answer(Link::UDisk, work);
        work.clear();
        if (m_.plugged) queue_.push(std::move(out));
      }
    }
  }

 private:
  void execute(const wire::Request& req, wire::Reply* rep, Bytes* work) {
    uint8_t op = req.data[0];
    uint32_t length = req.arg0;
    if (op == kScsiProbe && req.a == wire::kScsiIn) {
      Bytes answer{'U', '3'};
      answer.resize(std::min<size_t>(length, answer.size()));
      rep->data = answer;
    } else if (op == kScsiWrite && req.a == wire::kScsiOut) {
      Bytes data(req.data.begin() + 16, req.data.end());
      if (data.size() > length) data.resize(length);
      rep->value = static_cast<uint32_t>(data.size());
      *work = std::move(data);
    } else if (op == kScsiRead && req.a == wire::kScsiIn) {
      Bytes out;
      if (queue_.take(length, req.arg1, &out)) {
        rep->data = std::move(out);
      } else {
        rep->status = wire::kTimedOut;
      }
    } else {
      rep->status = wire::kFailed;
    }
  }

  Module& m_;
  UnitQueue queue_;
};

}  // namespace

bool startUDisk(Module& m, std::string* error) {
  auto* link = new UDiskLink(m);
  return startSocketLink(
      m, "udisk.sock", "disk", [link](int fd) { link->connection(fd); }, error);
}

}  // namespace modsim
