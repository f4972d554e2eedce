// SCSI devices: the simulator's endpoint socket, or a real SCSI generic device through SG_IO.
#include <errno.h>
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/device.h"
#include "platform/devicewire.h"

namespace platform {

namespace {

constexpr unsigned kReplyGraceMs = 5000;

class EndpointScsi : public ScsiDevice {
 public:
  explicit EndpointScsi(int fd) : fd_(fd) {}
  ~EndpointScsi() override { ::close(fd_); }

  bool execute(const ScsiCommand& c, uint32_t* transferred) override {
    *transferred = 0;
    if (c.cdbLength == 0 || c.cdbLength > 16 || (c.length && !c.data)) return false;
    wire::Request req;
    req.op = wire::kScsiExecute;
    req.a = c.direction == ScsiDirection::In    ? wire::kScsiIn
            : c.direction == ScsiDirection::Out ? wire::kScsiOut
                                                : wire::kScsiNone;
    req.b = c.cdbLength;
    req.arg0 = c.length;
    req.arg1 = c.timeoutMs;
    req.data.assign(c.cdb, c.cdb + 16);
    if (c.direction == ScsiDirection::Out && c.length) req.data.insert(req.data.end(), c.data, c.data + c.length);
    wire::Reply rep;
    if (!wire::sendRequest(fd_, req) || !wire::receiveReply(fd_, &rep, c.timeoutMs + kReplyGraceMs)) return false;
    if (rep.status != wire::kOk) return false;
    if (c.direction == ScsiDirection::In) {
      size_t n = std::min<size_t>(c.length, rep.data.size());
      if (n) std::memcpy(c.data, rep.data.data(), n);
      *transferred = static_cast<uint32_t>(n);
    } else {
      *transferred = std::min<uint32_t>(rep.value, c.length);
    }
    return true;
  }

 private:
  int fd_;
};

class SgScsi : public ScsiDevice {
 public:
  explicit SgScsi(int fd) : fd_(fd) {}
  ~SgScsi() override { ::close(fd_); }

  bool execute(const ScsiCommand& c, uint32_t* transferred) override {
    *transferred = 0;
    if (c.cdbLength == 0 || c.cdbLength > 16 || (c.length && !c.data)) return false;
    uint8_t cdb[16];
    std::memcpy(cdb, c.cdb, sizeof cdb);
    uint8_t sense[32] = {};
    sg_io_hdr_t h;
    std::memset(&h, 0, sizeof h);
    h.interface_id = 'S';
    h.cmdp = cdb;
    h.cmd_len = c.cdbLength;
    h.dxfer_direction = c.direction == ScsiDirection::In    ? SG_DXFER_FROM_DEV
                        : c.direction == ScsiDirection::Out ? SG_DXFER_TO_DEV
                                                            : SG_DXFER_NONE;
    h.dxferp = c.data;
    h.dxfer_len = c.length;
    h.sbp = sense;
    h.mx_sb_len = sizeof sense;
    h.timeout = c.timeoutMs;  // SG_IO counts in milliseconds
    if (::ioctl(fd_, SG_IO, &h) != 0) return false;
    if ((h.info & SG_INFO_OK_MASK) != SG_INFO_OK) return false;
    int residual = h.resid < 0 ? 0 : h.resid;
    *transferred = c.length > static_cast<uint32_t>(residual) ? c.length - static_cast<uint32_t>(residual) : 0;
    return true;
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<ScsiDevice> ScsiDevice::open(const std::string& path, std::string* error) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (S_ISSOCK(st.st_mode)) {
    int fd = wire::connectUnix(path);
    if (fd < 0) {
      if (error) *error = path + ": no SCSI endpoint";
      return nullptr;
    }
    return std::unique_ptr<ScsiDevice>(new EndpointScsi(fd));
  }
  if (S_ISCHR(st.st_mode)) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      if (error) *error = path + ": " + std::strerror(errno);
      return nullptr;
    }
    int version = 0;
    if (::ioctl(fd, SG_GET_VERSION_NUM, &version) != 0 || version < 30000) {
      if (error) *error = path + ": not a SCSI generic device";
      ::close(fd);
      return nullptr;
    }
    return std::unique_ptr<ScsiDevice>(new SgScsi(fd));
  }
  if (error) *error = path + ": neither a socket nor a SCSI generic device";
  return nullptr;
}

}  // namespace platform
