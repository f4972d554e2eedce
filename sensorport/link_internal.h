// Pieces shared by the link files: the transports of each link type and the platform devices
// behind a DeviceLink's handles.
#pragma once

#include <cstdint>

#include "platform/device.h"
#include "sensorport/link.h"

namespace sensorport {

inline platform::UsbEndpoint* UsbHandle(DeviceHandle h) {
  return h == kNoHandle ? nullptr : reinterpret_cast<platform::UsbEndpoint*>(h);
}
inline platform::SerialPort* SerialHandle(DeviceHandle h) {
  return h == kNoHandle ? nullptr : reinterpret_cast<platform::SerialPort*>(h);
}
inline platform::ScsiDevice* ScsiHandle(DeviceHandle h) {
  return h == kNoHandle ? nullptr : reinterpret_cast<platform::ScsiDevice*>(h);
}
template <typename T>
DeviceHandle ToHandle(T* p) {
  return p ? reinterpret_cast<DeviceHandle>(p) : kNoHandle;
}

// Copies an acknowledge read in one USB or UDisk transfer into the reply body: it must start
// 0xEF 0x01 and its body (length + 1 bytes from offset 6) must lie inside the bytes received
// and fit the caller's buffer. The sum is not compared.
bool CopyReplyBody(const uint8_t* packet, int received, uint8_t* replyBody, size_t replyCapacity);

int CountUsbDevices();
bool OpenUsb(DeviceLink* link, int deviceIndex);
void CloseUsb(DeviceLink* link);
bool UsbSendPacket(DeviceLink* link, uint32_t address, const uint8_t* body, int bodyLength);
bool UsbReceivePacket(DeviceLink* link, uint8_t* replyBody, size_t replyCapacity, int expectedLength, unsigned waitMs);

bool OpenSerial(DeviceLink* link, int port, int baudMultiplier);
void CloseSerial(DeviceLink* link);
bool SerialSendPacket(DeviceLink* link, uint32_t address, const uint8_t* body, int bodyLength);
bool SerialReceivePacket(DeviceLink* link, uint8_t* replyBody, size_t replyCapacity, unsigned waitMs);

int CountUDiskDevices();
bool OpenUDisk(DeviceLink* link, int deviceIndex);
void CloseUDisk(DeviceLink* link);
bool UDiskSendPacket(DeviceLink* link, uint32_t address, const uint8_t* body, int bodyLength);
bool UDiskReceivePacket(DeviceLink* link, uint8_t* replyBody, size_t replyCapacity, int expectedLength,
                        unsigned waitMs);

// The library-wide trace of sent and received packets.
void TraceSent(const uint8_t* packet, int n);
void TraceReceived(const uint8_t* packet, int n);

}  // namespace sensorport
