#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Builds a damaged DV clip from a clean one, for trying out concealment and the damage
map: the clip's frames repeated, with STA set on chosen macroblocks as a deck marks
what it could not read.

Usage: make-damaged-clip.py IN.dv OUT.dv [--frames N] [--seed S]

Time codes count from 10:00:00:00. Damage laid over the N frames (default 250):
  - dropouts: a run of frames with a few scattered damaged segments,
  - a head clog: whole alternate DIF sequences damaged for a stretch of frames,
  - deck concealment: STA 2 (from the previous frame) on some segments,
  - the last frame cut short (inside a DIF sequence).

--frame-bytes is needed for 50 and 100 Mb/s clips (288000, 240000, 576000, 480000).
"""
import argparse
import random

SEQ_BYTES = 12000  # 150 DIF blocks of 80 bytes (the clips carry their header blocks)


def frame_bytes(first_block):
    """Bytes of a 25 Mb/s frame from its first DIF block: 625/50 (DSF set) or 525/60."""
    return (12 if first_block[3] & 0x80 else 10) * SEQ_BYTES


def sta_offset(sequence, v):
    """STA/QNO byte of video DIF block v (0..134) of a sequence."""
    return SEQ_BYTES * sequence + 80 * (7 + v + v // 15) + 3


def bcd(n):
    return ((n // 10) << 4) | (n % 10)


def set_timecode(frame, index, rate):
    """Rewrites every time code pack (0x13) of the subcode blocks for frame `index`,
    counted from 10:00:00:00, so that the frames of the repeated clip tell apart."""
    ff = index % rate
    seconds = index // rate + 10 * 3600
    hh, mm, ss = seconds // 3600 % 24, seconds // 60 % 60, seconds % 60
    for s in range(len(frame) // SEQ_BYTES):
        for b in (1, 2):
            for k in range(6):
                at = SEQ_BYTES * s + 80 * b + 3 + 8 * k + 3
                if frame[at] != 0x13:
                    continue
                frame[at + 1] = (frame[at + 1] & 0xC0) | bcd(ff)
                frame[at + 2] = (frame[at + 2] & 0x80) | bcd(ss)
                frame[at + 3] = (frame[at + 3] & 0x80) | bcd(mm)
                frame[at + 4] = (frame[at + 4] & 0xC0) | bcd(hh)


def set_sta(frame, sequence, v, sta):
    at = sta_offset(sequence, v)
    frame[at] = (frame[at] & 0x0F) | (sta << 4)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("input")
    ap.add_argument("output")
    ap.add_argument("--frames", type=int, default=250)
    ap.add_argument("--frame-bytes", type=int, default=0, help="bytes per frame (default: from the header)")
    ap.add_argument("--seed", type=int, default=7)
    a = ap.parse_args()
    data = open(a.input, "rb").read()
    size = a.frame_bytes or frame_bytes(data[:80])
    clean = [bytearray(data[i:i + size]) for i in range(0, len(data) - size + 1, size)]
    sequences = size // SEQ_BYTES
    rng = random.Random(a.seed)
    n = a.frames
    out = bytearray()
    for f in range(n):
        frame = bytearray(clean[f % len(clean)])
        set_timecode(frame, f, 25 if data[3] & 0x80 else 30)
        if n // 10 <= f < n // 10 + 12:  # dropouts
            for _ in range(rng.randint(1, 6)):
                s, k = rng.randrange(sequences), rng.randrange(27)
                for j in range(5):
                    set_sta(frame, s, 5 * k + j, 0xF)
        if n * 4 // 10 <= f < n * 4 // 10 + 20:  # head clog
            for s in range(1, sequences, 2):
                for v in range(135):
                    set_sta(frame, s, v, 0xF)
        if n * 6 // 10 <= f < n * 6 // 10 + 8:  # deck concealment
            for k in range(0, 27, 3):
                for j in range(5):
                    set_sta(frame, f % sequences, 5 * k + j, 0x2)
        if f == n - 1:  # the last frame cut short
            frame = frame[: size * 3 // 5 + 100]
        out += frame
    open(a.output, "wb").write(out)


if __name__ == "__main__":
    main()
