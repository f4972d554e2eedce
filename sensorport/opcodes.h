// The module's instruction codes (the first payload byte of a command packet), the packet ids and
// the system register numbers. Shared by the driver's commands and the module simulator.
#pragma once

#include <cstdint>

namespace sensorport {

enum Opcode : uint8_t {
  kOpGetImage = 0x01,
  kOpGenChar = 0x02,
  kOpMatch = 0x03,
  kOpSearch = 0x04,
  kOpRegModule = 0x05,
  kOpStoreChar = 0x06,
  kOpLoadChar = 0x07,
  kOpUpChar = 0x08,
  kOpDownChar = 0x09,
  kOpUpImage = 0x0A,
  kOpDownImage = 0x0B,
  kOpDelChar = 0x0C,
  kOpEmpty = 0x0D,
  kOpWriteReg = 0x0E,
  kOpReadParTable = 0x0F,
  kOpEnroll = 0x10,
  kOpIdentify = 0x11,
  kOpSetPwd = 0x12,
  kOpVfyPwd = 0x13,
  kOpGetRandomData = 0x14,
  kOpSetChipAddr = 0x15,
  kOpReadInfPage = 0x16,
  kOpPortControl = 0x17,
  kOpWriteInfo = 0x18,
  kOpReadInfo = 0x19,
  kOpBurnCode = 0x1A,
  kOpHighSpeedSearch = 0x1B,
  kOpGenBinImage = 0x1C,
  kOpTemplateNum = 0x1D,
  kOpDoUserDefine = 0x1E,
  kOpReadIndexTable = 0x1F,
  kOpDownElfData = 0x28,
  kOpGetImageEnroll = 0x29,
  kOpClear5xxFlag = 0x36,
  kOpDownElfDataX = 0x37,
  kOpBurnCodeConfirm = 0x4A,  // the second packet of SPXBurnCode
};

// Packet ids: the byte after the address.
constexpr int kPidCommand = 1;
constexpr int kPidData = 2;  // data with more to follow
constexpr int kPidAck = 7;   // the module's acknowledge
constexpr int kPidLastData = 8;

// System registers of SPXWriteReg.
constexpr int kRegBaud = 4;        // baud rate: a multiple of 9600
constexpr int kRegSecurity = 5;    // security level 1 .. 5
constexpr int kRegPacketSize = 6;  // serial data packets of 32 << value bytes

}  // namespace sensorport
