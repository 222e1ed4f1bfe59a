// SPDX-License-Identifier: BSD-2-Clause
/* dvinfo: prints what the first frame of a raw DV file says about the stream.
 *
 *   dvinfo FILE.dv
 *
 * Reads the first frame (its size follows from the frame's own header), asks the
 * library for the stream information and prints it. */
#include <difkit/difkit.h>

#include <stdio.h>
#include <stdlib.h>

/* The largest DV frame: 1080-line 50 Hz, four channels of 12 DIF sequences, each of 150
 * blocks of 80 bytes (4 x 12 x 150 x 80). */
#define MAX_FRAME_BYTES 576000

static const char* formatName(int32_t format) {
    switch (format) {
        case 1: return "DV25 (IEC 61834)";
        case 2: return "DV25 (SMPTE 314M)";
        case 3: return "DV50 (SMPTE 314M)";
        case 4: return "DV100 720p (SMPTE 370M)";
        case 5: return "DV100 1080i (SMPTE 370M)";
        default: return "unknown";
    }
}

static const char* scanName(int32_t scan) {
    switch (scan) {
        case 1: return "progressive";
        case 2: return "interlaced";
        case 3: return "interlaced (1080 lines)";
        default: return "unknown";
    }
}

int main(int argc, char** argv) {
    uint8_t* frame;
    size_t got;
    FILE* f;
    DVVideoInfo video;
    DVAudioInfo audio;
    int32_t hasAudio = 0;

    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE.dv\n", argv[0]);
        return 2;
    }
    f = fopen(argv[1], "rb");
    if (!f) {
        perror(argv[1]);
        return 1;
    }
    frame = (uint8_t*)malloc(MAX_FRAME_BYTES);
    if (!frame) {
        fclose(f);
        fputs("out of memory\n", stderr);
        return 1;
    }
    got = fread(frame, 1, MAX_FRAME_BYTES, f);
    fclose(f);

    /* The first pass tells the frame size; the query never reads past what it is given. */
    if (DVGetInfo(frame, (int32_t)got, &video, &audio, &hasAudio) != 0) {
        fprintf(stderr, "%s: not a DV frame\n", argv[1]);
        free(frame);
        return 1;
    }
    if (video.frameBytes > 0 && (size_t)video.frameBytes < got) got = (size_t)video.frameBytes;
    if (DVGetInfo(frame, (int32_t)got, &video, &audio, &hasAudio) != 0) {
        fprintf(stderr, "%s: first frame rejected\n", argv[1]);
        free(frame);
        return 1;
    }

    printf("format:      %s\n", formatName(video.format));
    printf("picture:     %dx%d, %s\n", video.width, video.height, scanName(video.scan));
    printf("aspect:      %d:%d\n", video.aspectX, video.aspectY);
    if (video.rateDen == 1) printf("frame rate:  %d\n", video.rateNum);
    else printf("frame rate:  %d/%d\n", video.rateNum, video.rateDen);
    printf("frame bytes: %d\n", video.frameBytes);
    if (hasAudio && audio.sampleRate > 0)
        printf("audio:       %d Hz, %d bits, %d channels\n", audio.sampleRate, audio.bitsPerSample, audio.channels);
    else printf("audio:       none\n");
    free(frame);
    return 0;
}
