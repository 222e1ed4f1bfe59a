// SPDX-License-Identifier: BSD-2-Clause
/* libdv's encoder as a second black-box source of bench clips for standard definition
 * (IEC 61834 625/50 4:2:0 and 525/60 4:1:1, the two kinds it writes). Reads packed RGB24
 * frames of 720x576 ("pal") or 720x480 ("ntsc") on standard input and writes DV frames
 * to standard output. scripts/make-bench-clips.sh builds and runs it.
 *
 * Usage: libdv_encode pal|ntsc VLC-PASSES STATIC-QNO   (passes 1-3, static qno 0-2)
 */
#include <libdv/dv.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

int main(int argc, char** argv) {
    if (argc != 4 || (strcmp(argv[1], "pal") != 0 && strcmp(argv[1], "ntsc") != 0)) {
        fprintf(stderr, "usage: libdv_encode pal|ntsc VLC-PASSES STATIC-QNO\n");
        return 2;
    }
    const int pal = strcmp(argv[1], "pal") == 0;
    const size_t width = 720, height = pal ? 576 : 480;
    const size_t in_bytes = width * height * 3, out_bytes = pal ? 144000 : 120000;
    uint8_t *rgb = malloc(in_bytes), *dv = calloc(1, out_bytes);
    dv_encoder_t* enc = dv_encoder_new(0, 0, 0);
    if (!rgb || !dv || !enc) {
        fprintf(stderr, "libdv_encode: out of memory\n");
        return 1;
    }
    enc->isPAL = pal;
    enc->is16x9 = 0;
    enc->vlc_encode_passes = atoi(argv[2]);
    enc->static_qno = atoi(argv[3]);
    enc->force_dct = DV_DCT_AUTO;
    time_t now = 0; /* a fixed recording date keeps the clips reproducible */
    int frame = 0;
    while (fread(rgb, 1, in_bytes, stdin) == in_bytes) {
        uint8_t* planes[3] = {rgb, NULL, NULL};
        memset(dv, 0, out_bytes);
        if (dv_encode_full_frame(enc, planes, e_dv_color_rgb, dv) < 0) {
            fprintf(stderr, "libdv_encode: frame %d could not be encoded\n", frame);
            return 1;
        }
        dv_encode_metadata(dv, pal, 0, &now, frame);
        dv_encode_timecode(dv, pal, frame);
        if (fwrite(dv, 1, out_bytes, stdout) != out_bytes) {
            fprintf(stderr, "libdv_encode: write error\n");
            return 1;
        }
        ++frame;
    }
    dv_encoder_free(enc);
    free(rgb);
    free(dv);
    return frame > 0 ? 0 : 1;
}
