/* touchlink: the fingerprint SDK. A dozen KOVA_* operations over one connection to the module
 * that the library holds for the whole process (opened by KOVA_Initialize, USB first, then UDisk).
 * Plain C functions with the C calling convention. The library serialises its calls with one
 * recursive lock: a call made while another thread is inside one (for example waiting for a
 * finger) waits until that call returns, so callers still serialise module use with their device
 * mutex. KOVA_Cancel takes no lock and may be called from any thread; it and every other call
 * may be made from inside the enrolment callback, on the enrolling thread. */
#ifndef TOUCHLINK_TOUCHLINK_H
#define TOUCHLINK_TOUCHLINK_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(TOUCHLINK_BUILD)
#define KOVA_API __attribute__((visibility("default")))
#else
#define KOVA_API
#endif

/* ---- Result codes (32-bit signed) ----
 * Enrolment and identification pass any other module result on unchanged: the module's
 * confirmation code (9: no page matched, 21: invalid image, ...) or the driver's negative code. */
#define KOVA_OK 0
#define KOVA_FAILED 1         /* a command failed; for an enrolment: the finger is already enrolled */
#define KOVA_EXTRACT_FAILED 3 /* KOVA_GetTemplateOfFinger: feature extraction failed */
#define KOVA_COMM_FAILED 6    /* the command packet did not go out (no module, or not initialised) */
#define KOVA_NOT_FOUND 9      /* the module's code when a search found no matching page */
#define KOVA_RESET_FAILED 20  /* the module's code 20, passed on by an enrolment */
#define KOVA_INVALID_IMAGE 21 /* the module's code for an image it cannot use */
#define KOVA_CANCELLED 65     /* KOVA_Cancel ended the wait for a finger */

/* ---- Enrolment events: EnrollCallback(code, value), on the thread that runs the enrolment ---- */
#define KOVA_EVENT_PRESS1 0xFFF1   /* lay the finger on the sensor (first press); value -1 */
#define KOVA_EVENT_PRESS2 0xFFF2   /* second press; value -1 */
#define KOVA_EVENT_PRESS3 0xFFF3   /* third press; value -1 */
#define KOVA_EVENT_CAPTURED 0xFFF4 /* the image of the current press was taken; value -1 */
#define KOVA_EVENT_DUPLICATE 25    /* the finger is already stored; value = its page; nothing stored */
#define KOVA_EVENT_STORED 0        /* the new template was stored on the requested page; value -1 */
#define KOVA_NO_VALUE (-1)         /* the value of the events that carry none */

typedef void (*EnrollCallback)(int code, int value);

/* Template pages searched: 0 .. KOVA_PAGE_COUNT - 1. */
#define KOVA_PAGE_COUNT 1000
/* The module identifier: notepad page 0, 32 bytes. */
#define KOVA_UID_BYTES 32
/* A template as it moves over USB and UDisk. */
#define KOVA_TEMPLATE_BYTES 512

/* Opens the module (USB device 0, else UDisk device 0) and checks the password: its first
 * min(4, length) bytes, the rest zero. An earlier link is closed first. 0 when a link opened and
 * accepted the password, else 1. */
KOVA_API int KOVA_Initialize(const char* password, int length);
/* Closes the link. 0 when the close succeeded, else 1. */
KOVA_API int KOVA_Uninitialize(void);
/* Ends a running wait for a finger (enrolment, identification, template capture). Always 0. */
KOVA_API int KOVA_Cancel(void);

/* Three-press enrolment of the finger for library page `page`, reporting to cb (may be null).
 * 0 stored; 1 already enrolled (event 25 reported); 6; 65; or a module result. */
KOVA_API int KOVA_Enroll(int page, EnrollCallback cb);
/* The same as KOVA_Enroll. */
KOVA_API int KOVA_ChangeTemplate(int page, EnrollCallback cb);

/* Waits for a finger and searches pages 0..999. 0 with *page set; 6; 65; or the module's
 * result (9 when no page matched). */
KOVA_API int KOVA_Identify(int* page);
/* Compares the template on library page `page` with the caller's template. 0 when the module
 * matched them with a score above 50, else 1. Needs no finger. */
KOVA_API int KOVA_VerifyWithTemplate(int page, const unsigned char* tmpl, int length);

/* Waits for a finger and uploads its features into the caller's storage *buffer, which holds
 * *length bytes; *length becomes the template's size. 0; 65 cancelled; 1 capture failed;
 * 3 extraction failed; 1 upload failed or the template does not fit. */
KOVA_API int KOVA_GetTemplateOfFinger(unsigned char** buffer, int* length);
/* Reads the template of library page `page` into the caller's storage *buffer, which holds
 * *length bytes; *length becomes the template's size. 0, or 1 (also when it does not fit). */
KOVA_API int KOVA_ReadTemplate(int page, unsigned char** buffer, int* length);
/* Stores the caller's template on library page `page`. 0 or 1. */
KOVA_API int KOVA_WriteTemplate(int page, const unsigned char* tmpl, int length);
/* Deletes the template of one page. 0 or 1. */
KOVA_API int KOVA_DeleteTemplate(int page);
/* Empties the whole template library. 0 or 1. */
KOVA_API int KOVA_ClearAllTemplate(void);
/* *count = the number of stored templates. 0 or 1. */
KOVA_API int KOVA_GetEnrollCount(int* count);

/* Copies min(32, *length) bytes of the module identifier into buffer and sets *length to that
 * number (no terminating zero is added). 0 or 1. */
KOVA_API int KOVA_GetModuleUID(char* buffer, int* length);
/* Writes the first min(32, length) bytes of data as the module identifier, zero-filled to 32.
 * 0 or 1. */
KOVA_API int KOVA_WriteModuleUID(const char* data, int length);

/* Sets the module password: the first min(4, length) bytes of the text, the rest zero. 0 or 1. */
KOVA_API int KOVA_SetPassword(const char* password, int length);
/* Sets the module password to 4 zero bytes. 0 or 1. */
KOVA_API int KOVA_RemovePassword(void);

#ifdef __cplusplus
}
#endif

#endif
