// The module commands: one export per command, its payload, acknowledge and data phases.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/clock.h"
#include "sensorport/commands_internal.h"

namespace sensorport {

int Reply::dataLength() const {
  const int n = lengthField() - 3;
  return std::clamp(n, 0, static_cast<int>(kReplyCapacity) - 4);
}

bool SendData(DeviceLink* link, uint32_t address, int packetId, const uint8_t* data, int n) {
  if (!link) return false;
  uint8_t block[kMaxBodyBlock + 8];
  if (n < 0 || n > kMaxFramedPayload) return false;
  const int len = BuildBodyBlock(block, packetId, n, data);
  return len > 0 && SendPacket(link, address, block, len);
}

bool SendCommand(DeviceLink* link, uint32_t address, const uint8_t* payload, int n) {
  return SendData(link, address, kPidCommand, payload, n);
}

int ReadAck(DeviceLink* link, Reply* reply, int expectedLength, unsigned waitMs) {
  std::memset(reply->body, 0, sizeof reply->body);
  if (!link || !ReceivePacket(link, reply->body, sizeof reply->body, expectedLength, waitMs))
    return kResultReceiveFailed;
  return GetAckCode(kPidAck, reply->body);
}

int Exchange(DeviceLink* link, uint32_t address, const uint8_t* payload, int n, Reply* reply, int expectedLength,
             unsigned waitMs) {
  std::memset(reply->body, 0, sizeof reply->body);
  if (!SendCommand(link, address, payload, n)) return kResultSendFailed;
  return ReadAck(link, reply, expectedLength, waitMs);
}

int DataPacketSize(const DeviceLink* link) { return std::clamp(static_cast<int>(link->packetSize), 32, 256); }

int ReceiveDataPhase(DeviceLink* link, uint8_t* out, int capacity, int* received, bool* ackInside, unsigned phaseMs) {
  *received = 0;
  *ackInside = false;
  const uint64_t start = platform::tickCount64();
  // Every data packet brings at least one byte, so capacity + a few strays bound the loop.
  for (int packets = 0; packets < capacity + 16; ++packets) {
    Reply r;
    if (!ReceivePacket(link, r.body, sizeof r.body, kMaxPacket, kAckWait)) return kResultReceiveFailed;
    if (phaseMs && platform::tickCount64() - start > phaseMs) return kResultReceiveFailed;
    const int id = r.packetId();
    if (id == kPidAck) {
      if (r.body[3] != 0) *ackInside = true;
      continue;
    }
    if (id != kPidData && id != kPidLastData) continue;
    const int n = std::max(0, r.lengthField() - 2);
    if (n > static_cast<int>(sizeof r.body) - 3 || *received + n > capacity) return kResultReceiveFailed;
    std::memcpy(out + *received, r.body + 3, static_cast<size_t>(n));
    *received += n;
    if (id == kPidLastData) return 0;
  }
  return kResultReceiveFailed;
}

}  // namespace sensorport

using namespace sensorport;

namespace {

void Put16(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// A command with no reply data.
int Simple(SPXHandle h, uint32_t address, std::initializer_list<uint8_t> payload, unsigned waitMs = kAckWait) {
  Reply r;
  std::vector<uint8_t> p(payload);
  return Exchange(AsLink(h), address, p.data(), static_cast<int>(p.size()), &r, 64, waitMs);
}

// A command whose 16-bit reply value at offset 4 goes to *value.
int WithWord(SPXHandle h, uint32_t address, uint8_t opcode, int* value) {
  Reply r;
  const int code = Exchange(AsLink(h), address, &opcode, 1, &r);
  if (value) *value = r.word(4);
  return code;
}

void Progress(SPXProgressWindow* w, int percent) {
  if (w && w->progress) w->progress(w->context, percent);
}

int PercentOf(long long sent, long long total) { return total > 0 ? static_cast<int>(sent * 100 / total) : 100; }

int SearchWith(uint8_t opcode, SPXHandle h, uint32_t address, int bufferId, int startPage, int pageCount, int* page,
               int* score) {
  if (bufferId < 1 || bufferId > 3 || startPage < 0 || pageCount < 0) return kResultBadArgument;
  uint8_t p[6] = {opcode, static_cast<uint8_t>(bufferId)};
  Put16(p + 2, startPage);
  Put16(p + 4, pageCount);
  Reply r;
  const int code = Exchange(AsLink(h), address, p, 6, &r);
  if (page) *page = r.word(4);
  if (score) *score = r.word(6);
  return code;
}

// A raw upload of n bytes after the command packet on USB or UDisk; a short one is a failure.
int RawUpload(DeviceLink* link, uint8_t* out, int n, int* moved) {
  if (link->linkType == kLinkUsb) {
    *moved = n;
    if (n <= 0 || n > kMaxRawTransfer) return kRawBadLength;
    return UsbRawRead(link, out, n, kRawWait);
  }
  *moved = 0;
  if (n <= 0 || n > kMaxRawTransfer) return kRawFailed;
  int got = n;
  const int code = UDiskScsiReceive(link, out, &got, kRawWait);
  *moved = std::clamp(got, 0, n);
  if (code != 0) return code;
  return got < n ? kRawFailed : kRawOk;
}

// Upload of a char buffer or the information page into out (capacity bytes).
int Upload(SPXHandle h, uint32_t address, const uint8_t* payload, int n, uint8_t* out, int capacity, int rawLength,
           int* length) {
  DeviceLink* link = AsLink(h);
  int dummy = 0;
  if (!length) length = &dummy;
  *length = 0;
  if (!out) return kResultSendFailed;
  if (!SendCommand(link, address, payload, n)) return kResultSendFailed;
  if (link->linkType != kLinkSerial) {
    if (rawLength > capacity) rawLength = capacity;
    return RawUpload(link, out, rawLength, length);
  }
  Reply r;
  const int ack = ReadAck(link, &r);
  if (ack != 0) return ack;
  int received = 0;
  bool ackInside = false;
  const int code = ReceiveDataPhase(link, out, capacity, &received, &ackInside, kAckWait);
  *length = received;
  if (code != 0) return code;
  if (received == 0) return kResultReceiveFailed;
  return ackInside ? kResultBadReply : 0;
}

// Serial data packets of the link's packet size: id 2 while more than one packet remains, then 8.
int SendDataPackets(DeviceLink* link, uint32_t address, const uint8_t* data, int length,
                    SPXProgressWindow* progress = nullptr, unsigned pauseMs = 0) {
  const int size = DataPacketSize(link);
  int sent = 0;
  while (length - sent > size) {
    if (!SendData(link, address, kPidData, data + sent, size)) return kResultSendFailed;
    sent += size;
    if (progress) Progress(progress, PercentOf(sent, length));
    if (pauseMs) platform::sleepMs(pauseMs);
  }
  return SendData(link, address, kPidLastData, data + sent, length - sent) ? 0 : kResultSendFailed;
}

// The raw write of a template on USB and UDisk: always CharLen bytes, padded with zeros when the
// caller gave fewer.
int RawTemplateWrite(DeviceLink* link, const uint8_t* data, int length) {
  const int n = CharLen();
  const bool usb = link->linkType == kLinkUsb;
  if (n <= 0 || n > kMaxRawTransfer) return usb ? kRawBadLength : kRawFailed;
  std::vector<uint8_t> block(static_cast<size_t>(n), 0);
  std::memcpy(block.data(), data, static_cast<size_t>(std::min(n, length)));
  return usb ? UsbRawWrite(link, block.data(), n, kRawWait) : UDiskScsiSend(link, block.data(), n, kRawWait);
}

int DownTemplate(SPXHandle h, uint32_t address, int bufferId, const uint8_t* data, int length, bool testFrames,
                 uint32_t frameAddress, int truncateAt, int headerWord, int forcedSum, int randomBytes);

int DownElf(uint8_t opcode, SPXHandle h, uint32_t address, uint32_t flashAddress, const uint8_t* data, int length,
            int value, SPXProgressWindow* progress);

}  // namespace

extern "C" {

SPX_API int SPXGetImage(SPXHandle link, unsigned int address) {
  return Simple(link, address, {kOpGetImage}, kCaptureWait);
}

SPX_API int SPXGenChar(SPXHandle link, unsigned int address, int bufferId) {
  return Simple(link, address, {kOpGenChar, static_cast<uint8_t>(bufferId)});
}

SPX_API int SPXMatch(SPXHandle link, unsigned int address, int* score) {
  return WithWord(link, address, kOpMatch, score);
}

SPX_API int SPXSearch(SPXHandle link, unsigned int address, int bufferId, int startPage, int pageCount, int* page,
                      int* score) {
  return SearchWith(kOpSearch, link, address, bufferId, startPage, pageCount, page, score);
}

SPX_API int SPXHighSpeedSearch(SPXHandle link, unsigned int address, int bufferId, int startPage, int pageCount,
                               int* page, int* score) {
  return SearchWith(kOpHighSpeedSearch, link, address, bufferId, startPage, pageCount, page, score);
}

SPX_API int SPXRegModule(SPXHandle link, unsigned int address) { return Simple(link, address, {kOpRegModule}); }

SPX_API int SPXStoreChar(SPXHandle link, unsigned int address, int bufferId, int page) {
  if (bufferId <= 0 || page < 0) return kResultBadArgument;
  return Simple(
      link, address,
      {kOpStoreChar, static_cast<uint8_t>(bufferId), static_cast<uint8_t>(page >> 8), static_cast<uint8_t>(page)});
}

SPX_API int SPXLoadChar(SPXHandle link, unsigned int address, int bufferId, int page) {
  if (bufferId <= 0 || page < 0) return kResultBadArgument;
  return Simple(
      link, address,
      {kOpLoadChar, static_cast<uint8_t>(bufferId), static_cast<uint8_t>(page >> 8), static_cast<uint8_t>(page)});
}

SPX_API int SPXUpChar(SPXHandle link, unsigned int address, int bufferId, unsigned char* out, int* length) {
  const uint8_t p[2] = {kOpUpChar, static_cast<uint8_t>(bufferId)};
  const int charLen = CharLen();
  return Upload(link, address, p, 2, out, std::max(kMaxTemplateBytes, std::min(charLen, kMaxRawTransfer)), charLen,
                length);
}

SPX_API int SPXDownChar(SPXHandle link, unsigned int address, int bufferId, const unsigned char* data, int length) {
  return DownTemplate(link, address, bufferId, data, length, false, 0, kMaxPacket, 0, 0, 0);
}

SPX_API int SPXDelChar(SPXHandle link, unsigned int address, int startPage, int count) {
  if (startPage < 0 || count <= 0) return kResultBadArgument;
  return Simple(link, address,
                {kOpDelChar, static_cast<uint8_t>(startPage >> 8), static_cast<uint8_t>(startPage),
                 static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)});
}

SPX_API int SPXEmpty(SPXHandle link, unsigned int address) { return Simple(link, address, {kOpEmpty}); }

SPX_API int SPXWriteReg(SPXHandle link, unsigned int address, int reg, int value) {
  const int code = Simple(link, address, {kOpWriteReg, static_cast<uint8_t>(reg), static_cast<uint8_t>(value)});
  // Only the four packet-size codes of the protocol change the link's data packets.
  if (code == kResultOk && reg == kRegPacketSize && value >= 0 && value <= 3) AsLink(link)->packetSize = 32 << value;
  return code;
}

SPX_API int SPXSetBaud(SPXHandle link, unsigned int address, int value) {
  return SPXWriteReg(link, address, kRegBaud, value);
}
SPX_API int SPXSetSecurLevel(SPXHandle link, unsigned int address, int level) {
  return SPXWriteReg(link, address, kRegSecurity, level);
}
SPX_API int SPXSetPacketSize(SPXHandle link, unsigned int address, int code) {
  return SPXWriteReg(link, address, kRegPacketSize, code);
}

SPX_API int SPXReadParTable(SPXHandle link, unsigned int address, unsigned char* out) {
  if (!out) return kResultReceiveFailed;
  Reply r;
  const uint8_t op = kOpReadParTable;
  const int code = Exchange(AsLink(link), address, &op, 1, &r);
  if (code == 0) std::memcpy(out, r.data(), 16);
  return code;
}

SPX_API int SPXEnroll(SPXHandle link, unsigned int address, int* page) {
  return WithWord(link, address, kOpEnroll, page);
}
SPX_API int SPXIdentify(SPXHandle link, unsigned int address, int* page) {
  return WithWord(link, address, kOpIdentify, page);
}

SPX_API int SPXSetPwd(SPXHandle link, unsigned int address, const unsigned char* password) {
  if (!password) return kResultSendFailed;
  return Simple(link, address, {kOpSetPwd, password[0], password[1], password[2], password[3]});
}

SPX_API int SPXVfyPwd(SPXHandle link, unsigned int address, unsigned char* password) {
  if (!password) return kResultSendFailed;
  Reply r;
  const uint8_t p[5] = {kOpVfyPwd, password[0], password[1], password[2], password[3]};
  const int code = Exchange(AsLink(link), address, p, 5, &r, 64, 1000);
  if (code != kResultSendFailed && code != kResultReceiveFailed) password[0] = 0;
  return code;
}

SPX_API int SPXGetRandomData(SPXHandle link, unsigned int address, unsigned char* out) {
  if (!out) return kResultSendFailed;
  Reply r;
  const uint8_t op = kOpGetRandomData;
  const int code = Exchange(AsLink(link), address, &op, 1, &r);
  if (code == 0) std::memcpy(out, r.data(), static_cast<size_t>(std::min(r.dataLength(), kMaxReplyData)));
  return code;
}

SPX_API int SPXSetChipAddr(SPXHandle link, unsigned int address, const unsigned char* newAddress) {
  if (!newAddress) return kResultSendFailed;
  return Simple(link, address, {kOpSetChipAddr, newAddress[0], newAddress[1], newAddress[2], newAddress[3]});
}

SPX_API int SPXReadInfPage(SPXHandle link, unsigned int address, unsigned char* out) {
  const uint8_t op = kOpReadInfPage;
  int length = 0;
  return Upload(link, address, &op, 1, out, kInfoPageBytes, kInfoPageBytes, &length);
}

SPX_API int SPXPortControl(SPXHandle link, unsigned int address, int on) {
  return Simple(link, address, {kOpPortControl, static_cast<uint8_t>(on)});
}

SPX_API int SPXWriteInfo(SPXHandle link, unsigned int address, int page, const unsigned char* data) {
  if (!data) return kResultSendFailed;
  uint8_t p[34] = {kOpWriteInfo, static_cast<uint8_t>(page)};
  std::memcpy(p + 2, data, 32);
  Reply r;
  return Exchange(AsLink(link), address, p, 34, &r);
}

namespace {
int Read32(uint8_t opcode, SPXHandle link, unsigned int address, int page, unsigned char* out) {
  if (!out) return kResultSendFailed;
  const uint8_t p[2] = {opcode, static_cast<uint8_t>(page)};
  Reply r;
  const int code = Exchange(AsLink(link), address, p, 2, &r, 512);
  if (code == 0) std::memcpy(out, r.data(), 32);
  return code;
}
}  // namespace

SPX_API int SPXReadInfo(SPXHandle link, unsigned int address, int page, unsigned char* out) {
  return Read32(kOpReadInfo, link, address, page, out);
}

SPX_API int SPXReadIndexTable(SPXHandle link, unsigned int address, int page, unsigned char* out) {
  return Read32(kOpReadIndexTable, link, address, page, out);
}

SPX_API int SPXBurnCode(SPXHandle link, unsigned int address, int value, int confirm, int) {
  if (confirm == 0) return kResultReceiveFailed;
  Reply r;
  const uint8_t first[2] = {kOpBurnCode, static_cast<uint8_t>(value)};
  const int code = Exchange(AsLink(link), address, first, 2, &r);
  if (code == kResultSendFailed || code == kResultReceiveFailed) return code;
  const uint8_t second[2] = {kOpBurnCodeConfirm, static_cast<uint8_t>(value)};
  const int final = Exchange(AsLink(link), address, second, 2, &r);
  return final == kResultOk || final == kResultMoreData ? kResultOk : final;
}

SPX_API int SPXUpdatOnline(SPXHandle link, unsigned int address, int confirm, int passedOn) {
  return SPXBurnCode(link, address, 1, confirm, passedOn);
}

SPX_API int SPXGenBinImage(SPXHandle link, unsigned int address, int mode) {
  return Simple(link, address, {kOpGenBinImage, static_cast<uint8_t>(mode)});
}

SPX_API int SPXTemplateNum(SPXHandle link, unsigned int address, int* count) {
  return WithWord(link, address, kOpTemplateNum, count);
}

SPX_API int SPXDoUserDefine(SPXHandle link, unsigned int address, int pin, int level) {
  return Simple(link, address, {kOpDoUserDefine, static_cast<uint8_t>(pin), static_cast<uint8_t>(level)});
}

SPX_API int SPXGetImage_Enroll(SPXHandle link, unsigned int address) {
  return Simple(link, address, {kOpGetImageEnroll}, kCaptureWait);
}

SPX_API int SPXClear5xxFLAG(SPXHandle link, unsigned int address) {
  return Simple(link, address, {kOpClear5xxFlag}, kCaptureWait);
}

SPX_API int SPXDownElfData(SPXHandle link, unsigned int address, unsigned int flashAddress, const unsigned char* data,
                           int length, int value, SPXProgressWindow* progress) {
  return DownElf(kOpDownElfData, link, address, flashAddress, data, length, value, progress);
}

SPX_API int SPXDownElfDataX(SPXHandle link, unsigned int address, unsigned int flashAddress, const unsigned char* data,
                            int length, int value, SPXProgressWindow* progress) {
  return DownElf(kOpDownElfDataX, link, address, flashAddress, data, length, value, progress);
}

SPX_API int SPXDownChar_Test(SPXHandle link, unsigned int address, int bufferId, const unsigned char* data, int length,
                             unsigned int frameAddress, int truncateAt, int headerWord, int forcedSum,
                             int randomBytes) {
  return DownTemplate(link, address, bufferId, data, length, true, frameAddress, truncateAt, headerWord, forcedSum,
                      randomBytes);
}

SPX_API int SPXUpChar2File(SPXHandle link, unsigned int address, int bufferId, const char* path) {
  std::vector<uint8_t> buffer(static_cast<size_t>(std::max(kMaxTemplateBytes, std::min(CharLen(), kMaxRawTransfer))),
                              0);
  int length = 0;
  const uint8_t p[2] = {kOpUpChar, static_cast<uint8_t>(bufferId)};
  const int code = Upload(link, address, p, 2, buffer.data(), static_cast<int>(buffer.size()), CharLen(), &length);
  if (code != 0) return code;
  std::FILE* f = path ? std::fopen(path, "wb") : nullptr;
  if (!f) return kResultFileCreate;
  const size_t n = static_cast<size_t>(std::clamp(length, 0, static_cast<int>(buffer.size())));
  const size_t written = std::fwrite(buffer.data(), 1, n, f);
  const bool closed = std::fclose(f) == 0;
  return written == n && closed ? 0 : kResultFileSize;
}

SPX_API int SPXDownCharFromFile(SPXHandle link, unsigned int address, int bufferId, const char* path) {
  std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return kResultFileOpen;
  uint8_t buffer[kMaxTemplateBytes];
  int length = 0;
  while (length < kMaxTemplateBytes) {
    const size_t got = std::fread(buffer + length, 1, std::min<size_t>(1024, kMaxTemplateBytes - length), f);
    if (got == 0) break;
    length += static_cast<int>(got);
  }
  std::fclose(f);
  return SPXDownChar(link, address, bufferId, buffer, length);
}

SPX_API int SPXSetledsound(SPXHandle link, unsigned int address, int maskA, int maskB, int maskC, int bit, int steps) {
  for (int i = 0; i < steps; ++i) {
    SPXDoUserDefine(link, address, 4, ((maskA & 0xFF) & bit) == 0);
    SPXDoUserDefine(link, address, 3, (maskB & bit) == 0);
    SPXDoUserDefine(link, address, 5, (maskC & bit) != 0);
    platform::sleepMs(50);
    bit = (bit >> 1) & 0x7F;
  }
  return 0;
}

SPX_API int SPX_SB(SPXHandle h, unsigned int, const unsigned char* block, int length, unsigned char* reply,
                   int* replyLength, int wantReply) {
  if (replyLength) *replyLength = 0;
  if (!block || length <= 2 || length > kMaxPacket) return kResultSendFailed;
  DeviceLink* link = AsLink(h);
  if (!link) return kResultSendFailed;
  bool sent = false;
  switch (link->linkType) {
    case kLinkUsb:
      sent = UsbSendFramed(link, block, length);
      break;
    case kLinkSerial:
      sent = SerialWriteRaw(link, block, length);
      break;
    default:
      sent = UDiskScsiSend(link, block, length, kRawWait) == 0;
      break;
  }
  if (!sent) return kResultSendFailed;
  if (!wantReply) return 0;
  Reply r;
  const int code = ReadAck(link, &r, 256, kAckWait);
  if (code != 0) return code;
  const int n = std::min(r.dataLength(), kMaxReplyData);
  if (replyLength) *replyLength = n;
  if (reply) std::memcpy(reply, r.data(), static_cast<size_t>(n));
  return 0;
}

SPX_API int SPXTestPro(SPXHandle, unsigned int, SPXProgressWindow* progress, int ms) {
  if (!progress) return 0;
  Progress(progress, 0);
  for (int percent = 0; percent <= 100; percent += 5) {
    Progress(progress, percent);
    if (ms > 0) platform::sleepMs(static_cast<unsigned>(ms));
  }
  return 0;
}

}  // extern "C"

namespace {

// A test frame written byte by byte: headerWord in place of the header, the address, the body
// and the sum (or forcedSum); random bytes in its place when randomBytes is set.
int SendTestFrame(DeviceLink* link, const uint8_t* data, int n, uint32_t frameAddress, int truncateAt, int headerWord,
                  int forcedSum, int randomBytes, int packetSize) {
  if (randomBytes != 0) {
    int left = std::max(0, randomBytes);
    uint8_t chunk[kMaxPacket];
    while (left > 0) {
      const int k = std::min(left, kMaxPacket);
      for (int i = 0; i < k; ++i) chunk[i] = static_cast<uint8_t>(std::rand());
      if (!SerialWriteRaw(link, chunk, k)) return kResultSendFailed;
      left -= k;
    }
    return 0;
  }
  uint8_t frame[kMaxPacket + 16];
  frame[0] = static_cast<uint8_t>(headerWord >> 8);
  frame[1] = static_cast<uint8_t>(headerWord);
  Put32(frame + 2, frameAddress);
  frame[6] = kPidData;
  Put16(frame + 7, n + 2);
  std::memcpy(frame + 9, data, static_cast<size_t>(n));
  unsigned sum = 0;
  for (int i = 6; i < 9 + n; ++i) sum += frame[i];
  if (forcedSum != 0) sum = static_cast<unsigned>(forcedSum);
  Put16(frame + 9 + n, static_cast<int>(sum & 0xFFFF));
  const int total = n + 11;
  if (truncateAt != kMaxPacket && truncateAt < packetSize) {
    const int k = std::clamp(truncateAt + 1, 0, total);
    if (k > 0) SerialWriteRaw(link, frame, k);
    return kResultSendFailed;
  }
  return SerialWriteRaw(link, frame, total) ? 0 : kResultSendFailed;
}

int DownTemplate(SPXHandle h, uint32_t address, int bufferId, const uint8_t* data, int length, bool testFrames,
                 uint32_t frameAddress, int truncateAt, int headerWord, int forcedSum, int randomBytes) {
  DeviceLink* link = AsLink(h);
  if (bufferId <= 0 || !data || length <= 0 || !link) return kResultBadArgument;
  const uint8_t p[2] = {kOpDownChar, static_cast<uint8_t>(bufferId)};
  if (!SendCommand(link, address, p, 2)) return kResultSendFailed;
  if (link->linkType != kLinkSerial) return RawTemplateWrite(link, data, length);
  Reply r;
  const int ack = ReadAck(link, &r);
  if (ack != 0) return ack;
  if (!testFrames) return SendDataPackets(link, address, data, length);
  const int size = DataPacketSize(link);
  if (testFrames && randomBytes != 0) std::srand(static_cast<unsigned>(std::time(nullptr)));
  int sent = 0;
  while (length - sent > size) {
    const int code =
        SendTestFrame(link, data + sent, size, frameAddress, truncateAt, headerWord, forcedSum, randomBytes, size);
    if (code != 0) return code;
    sent += size;
  }
  return SendData(link, address, kPidLastData, data + sent, length - sent) ? 0 : kResultSendFailed;
}

int DownElf(uint8_t opcode, SPXHandle h, uint32_t address, uint32_t flashAddress, const uint8_t* data, int length,
            int value, SPXProgressWindow* progress) {
  if (!data || length <= 0) return kResultReceiveFailed;
  DeviceLink* link = AsLink(h);
  uint8_t p[10] = {opcode};
  Put32(p + 1, flashAddress);
  Put32(p + 5, static_cast<uint32_t>(length));
  p[9] = static_cast<uint8_t>(value);
  if (!SendCommand(link, address, p, 10)) return kResultSendFailed;
  constexpr int kChunk = 4096;
  if (link->linkType != kLinkSerial) {
    std::vector<uint8_t> frame(kChunk + 11);
    int sent = 0;
    while (sent < length) {
      const int n = std::min(kChunk, length - sent);
      const int id = length - sent <= kChunk ? kPidLastData : kPidData;
      const int framed = FramePacketData(address, id, data + sent, n, frame.data(), frame.size());
      if (framed <= 0) return link->linkType == kLinkUsb ? kRawBadLength : kRawFailed;
      const int code = link->linkType == kLinkUsb ? UsbRawWrite(link, frame.data(), framed, kRawWait)
                                                  : UDiskScsiSend(link, frame.data(), framed, kRawWait);
      if (code != 0) return code;
      platform::sleepMs(100);
      sent += n;
      Progress(progress, PercentOf(sent, length));
    }
    return 0;
  }
  Reply r;
  const int ack = ReadAck(link, &r);
  if (ack != kResultOk && ack != kResultMoreData) return ack;
  const int size = DataPacketSize(link);
  int sent = 0;
  int sinceAck = 0;
  while (length - sent > size) {
    if (!SendData(link, address, kPidData, data + sent, size)) return kResultSendFailed;
    sent += size;
    Progress(progress, PercentOf(sent, length));
    sinceAck += size;
    if (opcode == kOpDownElfDataX && sinceAck >= kChunk) {
      sinceAck = 0;
      const int code = ReadAck(link, &r);
      if (code != 0) return code;
    }
  }
  if (!SendData(link, address, kPidLastData, data + sent, length - sent)) return kResultSendFailed;
  platform::sleepMs(5000);
  const int final = ReadAck(link, &r);
  if (final == kResultReceiveFailed) return kResultReceiveFailed;
  Progress(progress, 100);
  return final;
}

}  // namespace
