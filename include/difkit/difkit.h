// SPDX-License-Identifier: BSD-2-Clause
/*
 * difkit: a decoder for DV-family video frames (DV25 4:2:0 and 4:1:1, DV50 4:2:2,
 * 100 Mb/s 720p and 1080i) into packed YUV and RGB pictures, and stream-information
 * queries that answer without decoding.
 *
 * Plain C interface. Every function returns an integer status or a pointer; nothing
 * is thrown, nothing aborts on bad input. All frames are untrusted: the library never
 * reads outside frame[0, frameSize) and never writes outside the destination that the
 * caller describes.
 */
#ifndef DIFKIT_DIFKIT_H
#define DIFKIT_DIFKIT_H

#include <stdint.h>

#if defined(_WIN32) && !defined(DIFKIT_STATIC)
#if defined(DIFKIT_BUILDING)
#define DIFKIT_API __declspec(dllexport)
#else
#define DIFKIT_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) && defined(DIFKIT_BUILDING)
#define DIFKIT_API __attribute__((visibility("default")))
#else
#define DIFKIT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* FourCC as a 32-bit little-endian value: the first character in the lowest byte. */
#define DIFKIT_FOURCC(a, b, c, d)                                                              \
    ((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) | ((uint32_t)(uint8_t)(c) << 16) | \
     ((uint32_t)(uint8_t)(d) << 24))

/*
 * Destination formats accepted by the decode functions (exact case):
 *   "UYVY", "UyVy"          packed 4:2:2, bytes Cb Y0 Cr Y1
 *   "YUY2", "YUYV", "YuYv"  packed 4:2:2, bytes Y0 Cb Y1 Cr
 *   "VUYA"                  4 bytes per pixel: Cr Cb Y 255
 *   "BGR3"                  3 bytes per pixel B G R, full-range RGB
 *   "BGR4", "BGRA"          4 bytes per pixel B G R 255, full-range RGB
 *   "R555", "R565"          16-bit little-endian RGB, full range
 *   "R24C", "R32C"          as "BGR3"/"BGR4" with video levels kept (Y 16..235 stays)
 * RGB uses BT.601 for standard definition and BT.709 for high definition.
 */

/* Caller flags of the decode functions. Bits not listed are ignored. */
#define DVDEC_SWAP_FIELDS 0x1u       /* exchange the two fields of the picture */
#define DVDEC_FAST 0x2u              /* standard definition: decode each block from its own bits only */
#define DVDEC_NO_WIDE 0x4u           /* ignore the 16:9 signal of the frame */
#define DVDEC_SINGLE_THREAD 0x10000u /* decode on the calling thread only */

/* Decode status. */
#define DVDEC_STATUS_FAILED 0  /* nothing usable decoded (bad arguments, unsupported format, ...) */
#define DVDEC_STATUS_OK 1      /* decoded, no damaged macroblock */
#define DVDEC_STATUS_DAMAGED 2 /* decoded; some macroblocks were damaged and left out */

typedef struct DVDecHandle DVDecHandle;

/* Builds the process-wide decoding tables once; later calls return at once.
 * Every decode calls it, so calling it is optional. Thread-safe. */
DIFKIT_API void InitDVDec(void);

/* Creates a decoder handle (no threads are started here). Null when out of memory. */
DIFKIT_API DVDecHandle* DVNewDec(void);

/* Stops the handle's worker threads and frees it. Null does nothing. Must not be
 * called while a decode on the same handle is running. */
DIFKIT_API void DVDoneDec(DVDecHandle* handle);

/*
 * Decodes one compressed frame (a run of 80-byte DIF blocks) into dst.
 *   frame, frameSize  the compressed frame and its length in bytes
 *   dst               first line of the destination picture
 *   pitch             bytes from one destination line to the next; negative for a
 *                     picture stored bottom line first (dst then points at the top
 *                     line, which is the last line in memory)
 *   width, height     destination size in pixels; 360-wide (and other half-size
 *                     sizes such as 720x360 or 960x540) select half-size decoding
 *   flags             DVDEC_* flags
 *   fourcc            destination format (see above)
 *   reserved, reservedPtr  ignored
 * Returns DVDEC_STATUS_OK, DVDEC_STATUS_DAMAGED or DVDEC_STATUS_FAILED. A destination
 * too small for the picture, or null pointers, are refused with DVDEC_STATUS_FAILED
 * before anything is written. Calls on one handle are serialised.
 */
DIFKIT_API int32_t DVDecompressBuffer(DVDecHandle* handle, const uint8_t* frame, uint32_t frameSize, uint8_t* dst,
                                      int32_t pitch, int32_t width, int32_t height, uint32_t flags, uint32_t fourcc,
                                      int32_t reserved, void* reservedPtr);

/* As DVDecompressBuffer without a handle: threads are created for this frame only. */
DIFKIT_API int32_t DecompressBuffer_DV(const uint8_t* frame, uint32_t frameSize, uint8_t* dst, int32_t pitch,
                                       int32_t width, int32_t height, uint32_t flags, uint32_t fourcc, int32_t reserved,
                                       void* reservedPtr);

/* Extension query: DVDecGetAPIExt(1) returns the query function, any other id null.
 * The query function returns 0 on success and 1 on failure (null out, unknown query):
 *   query 3: writes the 32-bit integer 1
 *   query 4: writes the 11 characters of the version, without a terminating zero
 *   query 5: writes the 14 characters of the platform name, without a terminating zero */
typedef int32_t (*DVDecAPIExtProc)(int32_t query, void* out);
DIFKIT_API DVDecAPIExtProc DVDecGetAPIExt(int32_t id);

/* Video record of DVGetInfo: eighteen 32-bit fields. */
typedef struct DVVideoInfo {
    int32_t width;         /* 720, 1280 or 1920 */
    int32_t height;        /* 480, 576, 720 or 1080 */
    int32_t aspectX;       /* 16 for 16:9, else 4 */
    int32_t aspectY;       /* 9, else 3 */
    int32_t rateCode;      /* frame rate as two BCD digits (0x25, 0x30, 0x50, 0x60, 0x24) */
    int32_t rateNum;       /* frame rate numerator */
    int32_t rateDen;       /* frame rate denominator, 1 or 1001 */
    int32_t pulldown;      /* 0..3, from the recording-rate pack */
    int32_t pulldownPhase; /* 0..14 */
    int32_t rateFlag;      /* 0 or 1 */
    int32_t scan;          /* 1 progressive, 2 interlaced SD, 3 interlaced 1080-line */
    int32_t frameBytes;    /* bytes of one whole frame of this format */
    int32_t reserved[5];
    int32_t format; /* 1 DV25, 2 DV25 SMPTE 314M, 3 DV50, 4 720-line, 5 1080-line */
} DVVideoInfo;

/* Audio record of DVGetInfo: ten 32-bit fields. */
typedef struct DVAudioInfo {
    int32_t tag; /* 4 */
    int32_t reserved1[3];
    int32_t sampleRate;    /* 48000, 44100 or 32000; 0 when no source pack was found */
    int32_t bitsPerSample; /* 16 */
    int32_t channels;      /* 0 or 2 */
    int32_t reserved2[2];
    int32_t blockAlign; /* channels * 2 */
} DVAudioInfo;

/* Reads a frame's header and auxiliary packs. Returns 0 on success, 1 when the frame is
 * rejected (null pointers, too short, not a DV frame, inconsistent system). hasAudio is
 * required; audioInfo may be null. */
DIFKIT_API int32_t DVGetInfo(const uint8_t* frame, int32_t frameSize, DVVideoInfo* videoInfo, DVAudioInfo* audioInfo,
                             int32_t* hasAudio);

/* Size-prefixed video record of DVGetInfoEx. The caller sets size; the library writes a
 * field only when size covers it entirely and never writes size itself. */
typedef struct DVVideoInfoEx {
    int32_t size; /* 72 for the whole record */
    int32_t width;
    int32_t height;
    int32_t aspectX;
    int32_t aspectY;
    int32_t rateCode; /* recorded frame rate (BCD) */
    int32_t rateNum;
    int32_t streamRateCode; /* nominal rate of the stream (BCD) */
    int32_t streamRateNum;
    int32_t integerRate; /* 1 when the rate's denominator is 1 */
    int32_t rateDen;
    int32_t pulldown;
    int32_t pulldownPhase; /* 15 when there is none */
    int32_t rateFlag;
    int32_t scan;
    int32_t frameBytes;
    int32_t reserved;
    int32_t format;
} DVVideoInfoEx;

/* Size-prefixed audio record of DVGetInfoEx (316 bytes in full). */
typedef struct DVAudioInfoEx {
    int32_t size;
    int32_t audioTag; /* 4 */
    int32_t audioChannels;
    int32_t sampleRate;
    int32_t bitsPerSample;
    int32_t blockAlign;
    int32_t channelCapacity;
    int32_t reserved1[4];
    int32_t present[16]; /* 4 per chunk: half 0 ch 1, half 0 ch 2, half 1 ch 1, half 1 ch 2 */
    int32_t presentCopy[16];
    int32_t audioOne; /* 1 */
    int32_t reserved2[17];
    int32_t lockedFlag;
    int32_t blockAlignCopy;
    int32_t samplesPerFrame[16];
} DVAudioInfoEx;

/* Extended query: returns 0 on success, 1 when the frame is rejected or its audio packs
 * are inconsistent. info is required; audio and hasAudio may be null. */
DIFKIT_API int32_t DVGetInfoEx(const uint8_t* frame, int32_t frameSize, DVVideoInfoEx* info, DVAudioInfoEx* audio,
                               int32_t* hasAudio);

#ifdef __cplusplus
}
#endif

#endif /* DIFKIT_DIFKIT_H */
