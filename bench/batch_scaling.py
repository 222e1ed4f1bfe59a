#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Throughput of python3 -m difkit.batch with 1 and with N local workers over the same
files: 64 generated raw DV files (a committed clip repeated to FRAMES frames), timed end
to end (cluster start included). Prints the seconds of each run and their ratio.

    PYTHONPATH=build/default/python DIFKIT_TOOL=build/default/tools/difkit \\
        /usr/bin/python3 bench/batch_scaling.py [--files 64] [--frames 250] [--workers 8]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]


def timed_run(folder, out, workers):
    started = time.monotonic()
    subprocess.run([sys.executable, "-m", "difkit.batch", str(folder), "--out", str(out), "--workers", str(workers)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.monotonic() - started


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--files", type=int, default=64)
    ap.add_argument("--frames", type=int, default=250)
    ap.add_argument("--workers", type=int, default=8)
    ap.add_argument("--clip", default=str(ROOT / "tests" / "data" / "sd625_420.dv"))
    a = ap.parse_args()
    clip = Path(a.clip).read_bytes()
    with tempfile.TemporaryDirectory() as tmp:
        folder = Path(tmp) / "files"
        folder.mkdir()
        per_clip = max(1, a.frames // 2)
        data = clip * per_clip
        for k in range(a.files):
            (folder / f"tape{k:03}.dv").write_bytes(data)
        one = timed_run(folder, Path(tmp) / "one.jsonl", 1)
        many = timed_run(folder, Path(tmp) / "many.jsonl", a.workers)
    mb = a.files * len(data) / 1e6
    print(f"{a.files} files, {mb:.0f} MB; 1 worker {one:.2f} s, {a.workers} workers {many:.2f} s: "
          f"{one / many:.2f}x (os.cpu_count() {os.cpu_count()})")


if __name__ == "__main__":
    main()
