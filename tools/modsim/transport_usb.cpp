// The USB link: the vendor driver's endpoint socket. Three kinds of connection: the device
// (control requests), the OUT pipe (host writes: each is answered as soon as it arrived, then
// the firmware works on it) and the IN pipe (reads that block until the module has answered).
#include "platform/devicewire.h"
#include "tools/modsim/sim.h"

namespace modsim {

namespace {

namespace wire = platform::wire;

class UsbLink {
 public:
  explicit UsbLink(Module& m) : m_(m) {
    m_.onUnplug([this] { queue_.clear(); });
  }

  void connection(int fd) {
    wire::Request req;
    if (!wire::receiveRequest(fd, &req) || req.op != wire::kUsbOpen) return;
    uint8_t kind = req.a;
    wire::Reply rep;
    rep.status = m_.plugged ? wire::kOk : wire::kUnplugged;
    if (kind > wire::kUsbInPipe) rep.status = wire::kBadRequest;
    if (!wire::sendReply(fd, rep) || rep.status != wire::kOk) return;
    while (wire::receiveRequest(fd, &req)) {
      rep = wire::Reply();
      if (!m_.plugged) {
        rep.status = wire::kUnplugged;
      } else if (req.op == wire::kUsbControl && kind == wire::kUsbMain) {
        if (req.data.size() >= 4) {
          m_.lastControlKind = req.data[0];
          m_.lastControlLength = req.data[2] | (req.data[3] << 8);
          // A new command starts: what the host left unread of earlier answers is dropped, so it
          // is never taken for this command's reply.
          if (req.data[0] == 0) queue_.clear();
        }
        rep.data.assign(std::min<uint32_t>(req.arg1, 4096), 0);
      } else if (req.op == wire::kUsbWrite && kind == wire::kUsbOutPipe) {
        // The write is done once the module has the bytes: answer it, then let the firmware work
        // (the next write on this pipe waits for that, as the module takes one packet at a time).
        rep.value = static_cast<uint32_t>(req.data.size());
        if (!wire::sendReply(fd, rep)) return;
        std::vector<Bytes> out = m_.answer(Link::Usb, req.data);
        if (m_.plugged) queue_.push(std::move(out));
        continue;
      } else if (req.op == wire::kUsbRead && kind == wire::kUsbInPipe) {
        Bytes out;
        if (queue_.take(req.arg0, req.arg1, &out)) {
          rep.data = std::move(out);
        } else {
          rep.status = m_.plugged ? wire::kTimedOut : wire::kUnplugged;
        }
      } else {
        rep.status = wire::kBadRequest;
      }
      if (!wire::sendReply(fd, rep)) return;
    }
  }

 private:
  Module& m_;
  UnitQueue queue_;
};

}  // namespace

bool startUsb(Module& m, std::string* error) {
  auto* link = new UsbLink(m);
  return startSocketLink(
      m, "usb.sock", "usb", [link](int fd) { link->connection(fd); }, error);
}

}  // namespace modsim
