/* sensorport: the fingerprint module driver library. One C export per module command.
 * Every export returns a 32-bit signed result (ModuleResultCode, named in sensorport/codes.h) unless noted.
 * The module's password and address are 4 bytes each, sent in the order the caller holds them. */
#ifndef SENSORPORT_SENSORPORT_H
#define SENSORPORT_SENSORPORT_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(SENSORPORT_BUILD)
#define SPX_API __attribute__((visibility("default")))
#else
#define SPX_API
#endif

/* An open DeviceLink, opaque to callers. A null handle and SPX_INVALID_HANDLE are invalid. */
typedef void* SPXHandle;
#define SPX_INVALID_HANDLE ((SPXHandle)(long)-1)

/* Link types. */
#define SPX_LINK_USB 0
#define SPX_LINK_SERIAL 1
#define SPX_LINK_UDISK 2

/* The 4 password bytes that SPXAutoOpen takes by value. */
typedef struct SPXPassword {
  unsigned char bytes[4];
} SPXPassword;

/* Progress target of the firmware download and SPXTestPro: called with the percentage. */
typedef struct SPXProgressWindow {
  void (*progress)(void* context, int percent);
  void* context;
} SPXProgressWindow;

/* ---- Module link ---- */
SPX_API int SPXGetUSBDevNum(int* count);
SPX_API int SPXGetUDiskNum(int* count);
SPX_API int SPXOpenDeviceEx(SPXHandle* out, int linkType, int comPort, int baudMultiplier, int packetSizeCode,
                            int deviceIndex);
SPX_API int SPXCloseDeviceEx(SPXHandle link);
SPX_API int KTSetPackSize(SPXHandle link, int packetSizeCode);
SPX_API int SPXAutoOpen(SPXHandle* link, int* linkTypeOut, unsigned int address, SPXPassword password,
                        int verifyPassword);
SPX_API int SPXSetCharLen(int length);
SPX_API int SPXGetCharLen(int* length);

/* ---- Module commands ---- */
SPX_API int SPXGetImage(SPXHandle link, unsigned int address);
SPX_API int SPXGenChar(SPXHandle link, unsigned int address, int bufferId);
SPX_API int SPXMatch(SPXHandle link, unsigned int address, int* score);
SPX_API int SPXSearch(SPXHandle link, unsigned int address, int bufferId, int startPage, int pageCount, int* page,
                      int* score);
SPX_API int SPXHighSpeedSearch(SPXHandle link, unsigned int address, int bufferId, int startPage, int pageCount,
                               int* page, int* score);
SPX_API int SPXRegModule(SPXHandle link, unsigned int address);
SPX_API int SPXStoreChar(SPXHandle link, unsigned int address, int bufferId, int page);
SPX_API int SPXLoadChar(SPXHandle link, unsigned int address, int bufferId, int page);
SPX_API int SPXUpChar(SPXHandle link, unsigned int address, int bufferId, unsigned char* out, int* length);
SPX_API int SPXDownChar(SPXHandle link, unsigned int address, int bufferId, const unsigned char* data, int length);
SPX_API int SPXDelChar(SPXHandle link, unsigned int address, int startPage, int count);
SPX_API int SPXEmpty(SPXHandle link, unsigned int address);
SPX_API int SPXWriteReg(SPXHandle link, unsigned int address, int reg, int value);
SPX_API int SPXSetBaud(SPXHandle link, unsigned int address, int value);
SPX_API int SPXSetSecurLevel(SPXHandle link, unsigned int address, int level);
SPX_API int SPXSetPacketSize(SPXHandle link, unsigned int address, int code);
SPX_API int SPXReadParTable(SPXHandle link, unsigned int address, unsigned char* out);
SPX_API int SPXEnroll(SPXHandle link, unsigned int address, int* page);
SPX_API int SPXIdentify(SPXHandle link, unsigned int address, int* page);
SPX_API int SPXSetPwd(SPXHandle link, unsigned int address, const unsigned char* password);
SPX_API int SPXVfyPwd(SPXHandle link, unsigned int address, unsigned char* password);
SPX_API int SPXGetRandomData(SPXHandle link, unsigned int address, unsigned char* out);
SPX_API int SPXSetChipAddr(SPXHandle link, unsigned int address, const unsigned char* newAddress);
SPX_API int SPXReadInfPage(SPXHandle link, unsigned int address, unsigned char* out);
SPX_API int SPXPortControl(SPXHandle link, unsigned int address, int on);
SPX_API int SPXWriteInfo(SPXHandle link, unsigned int address, int page, const unsigned char* data);
SPX_API int SPXReadInfo(SPXHandle link, unsigned int address, int page, unsigned char* out);
SPX_API int SPXBurnCode(SPXHandle link, unsigned int address, int value, int confirm, int unused);
SPX_API int SPXUpdatOnline(SPXHandle link, unsigned int address, int confirm, int passedOn);
SPX_API int SPXGenBinImage(SPXHandle link, unsigned int address, int mode);
SPX_API int SPXTemplateNum(SPXHandle link, unsigned int address, int* count);
SPX_API int SPXDoUserDefine(SPXHandle link, unsigned int address, int pin, int level);
SPX_API int SPXReadIndexTable(SPXHandle link, unsigned int address, int page, unsigned char* out);
SPX_API int SPXGetImage_Enroll(SPXHandle link, unsigned int address);
SPX_API int SPXClear5xxFLAG(SPXHandle link, unsigned int address);
SPX_API int SPXDownElfData(SPXHandle link, unsigned int address, unsigned int flashAddress, const unsigned char* data,
                           int length, int value, SPXProgressWindow* progress);
SPX_API int SPXDownElfDataX(SPXHandle link, unsigned int address, unsigned int flashAddress, const unsigned char* data,
                            int length, int value, SPXProgressWindow* progress);
SPX_API int SPXDownChar_Test(SPXHandle link, unsigned int address, int bufferId, const unsigned char* data, int length,
                             unsigned int frameAddress, int truncateAt, int headerWord, int forcedSum, int randomBytes);
SPX_API int SPXUpChar2File(SPXHandle link, unsigned int address, int bufferId, const char* path);
SPX_API int SPXDownCharFromFile(SPXHandle link, unsigned int address, int bufferId, const char* path);
SPX_API int SPXSetledsound(SPXHandle link, unsigned int address, int maskA, int maskB, int maskC, int bit, int steps);
SPX_API int SPX_SB(SPXHandle link, unsigned int address, const unsigned char* block, int length, unsigned char* reply,
                   int* replyLength, int wantReply);
SPX_API int SPXTestPro(SPXHandle link, unsigned int address, SPXProgressWindow* progress, int ms);
SPX_API const char* SPXErr2Str(int code);

/* ---- Finger images and BMP files ---- */
#define SPX_IMAGE_WIDTH 256
#define SPX_IMAGE_HEIGHT 288
#define SPX_IMAGE_BYTES (256 * 288)
SPX_API int SPXUpImage(SPXHandle link, unsigned int address, unsigned char* image, int* length);
SPX_API int SPXDownImage(SPXHandle link, unsigned int address, const unsigned char* image, int length);
SPX_API int SPXImgData2BMP(const unsigned char* image, const char* path);
SPX_API int SPXGetImgDataFromBMP(int unused, const char* path, unsigned char* image, int* length);
SPX_API int SPXFingerData2BMPData(const unsigned char* image, unsigned char* bmp, int* length);
/* window: a platform drawing target (platform/draw.h). */
SPX_API int SPXShowFingerData(void* window, const unsigned char* image);
SPX_API int SPXImgQuality(const unsigned char* image);
SPX_API int SPXColorBMP(const char* outPath, const char* inPath, int mode);

/* ---- Packet trace ---- */
SPX_API int SPXEnableTestMsg(int onSend, int onReceive);
SPX_API void TestMsg(const unsigned char* data, int length, const char* title, int isReceive);

#ifdef __cplusplus
}
#endif

#endif
