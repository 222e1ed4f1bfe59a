// SPDX-License-Identifier: BSD-2-Clause
/* The public header compiled as strict C99; the program also drives the C ABI of the
 * shared library through calls that do not depend on frame decoding. */
#include <difkit/difkit.h>

#include <stdio.h>
#include <string.h>

static int failures = 0;

static void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

int main(void) {
    DVDecAPIExtProc query;
    DVDecHandle* handle;
    char text[16];
    uint8_t frame[80];
    uint8_t pixel[4];

    InitDVDec();
    query = DVDecGetAPIExt(1);
    check(query != NULL, "DVDecGetAPIExt(1)");
    check(DVDecGetAPIExt(0) == NULL, "DVDecGetAPIExt(0)");
    if (query) {
        memset(text, 0, sizeof text);
        check(query(5, text) == 0 && strcmp(text, "QXPLATFORM_X64") == 0, "platform query");
    }

    handle = DVNewDec();
    check(handle != NULL, "DVNewDec");
    memset(frame, 0, sizeof frame);
    memset(pixel, 0x5A, sizeof pixel);
    check(DVDecompressBuffer(handle, frame, sizeof frame, pixel, 4, 1, 1, 0, DIFKIT_FOURCC('y', 'u', 'y', '2'), 0,
                             NULL) == DVDEC_STATUS_FAILED,
          "lower-case FourCC refused");
    check(pixel[0] == 0x5A && pixel[3] == 0x5A, "refused decode wrote nothing");
    DVDoneDec(handle);
    DVDoneDec(NULL);

    check(sizeof(DVVideoInfo) == 18 * 4, "DVVideoInfo size");
    check(sizeof(DVAudioInfo) == 10 * 4, "DVAudioInfo size");
    check(sizeof(DVVideoInfoEx) == 72, "DVVideoInfoEx size");
    check(sizeof(DVAudioInfoEx) == 316, "DVAudioInfoEx size");
    return failures == 0 ? 0 : 1;
}
