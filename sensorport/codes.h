// Results of the module commands (ModuleResultCode): the module's confirmation code, the first
// payload byte of its acknowledge (0 .. 32, 240 .. 246), or a negative code of the driver itself.
// Shared by the driver, the SDK and the module simulator, which answers with the module's codes.
#pragma once

namespace sensorport {

enum ModuleResult : int {
  kResultOk = 0,
  // The module's confirmation codes.
  kResultPacketError = 1,  // a malformed command packet, or a char buffer that does not exist
  kResultNoFinger = 2,
  kResultCaptureFailed = 3,
  kResultTooThin = 4,
  kResultTooFaint = 5,
  kResultTooDisorderly = 6,
  kResultTooFewPoints = 7,
  kResultNoMatch = 8,
  kResultNotFound = 9,  // a search found no matching page
  kResultMergeFailed = 10,
  kResultPageRange = 11,
  kResultReadPageFailed = 12,
  kResultUploadCharFailed = 13,
  kResultNoFollowingPacket = 14,
  kResultUploadImageFailed = 15,
  kResultDeleteFailed = 16,
  kResultClearFailed = 17,
  kResultSleepFailed = 18,
  kResultPasswordError = 19,
  kResultResetFailed = 20,
  kResultInvalidImage = 21,
  kResultUpdateFailed = 22,
  kResultMustMoveFinger = 23,
  kResultFlashError = 24,
  kResultUndefined = 25,
  kResultBadRegister = 26,
  kResultBadRegisterValue = 27,
  kResultNotepadPage = 28,
  kResultPortFailed = 29,
  kResultEnrollFailed = 30,
  kResultLibraryFull = 31,
  kResultNoOperation = 32,
  kResultMoreData = 240,      // data packets follow the command (answered with 0xf0)
  kResultMoreCommand = 241,   // data packets follow the command (answered with 0xf1)
  kResultBurnChecksum = 242,  // burning the internal flash: ...
  kResultBurnPacketId = 243,
  kResultBurnSize = 244,
  kResultBurnTooLong = 245,
  kResultBurnFailed = 246,
  // The driver's own codes.
  kResultSendFailed = -1,        // the command packet did not go out; a missing output buffer
  kResultReceiveFailed = -2,     // no well-formed reply within the wait; some argument checks
  kResultBadReply = -3,          // a reply of another packet id; an acknowledge inside a data phase
  kResultBadArgument = -4,       // a buffer id, page or length out of range; a failed USB control request
  kResultBadSecurityLevel = -5,  // (text only)
  kResultFileCreate = -6,
  kResultFileOpen = -7,
  kResultFileSize = -8,  // fewer bytes written to a file than asked
  kResultNoMemory = -9,  // (text only)
};

}  // namespace sensorport
