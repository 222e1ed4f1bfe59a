# SPDX-License-Identifier: BSD-2-Clause
"""Shared fixtures: the committed clips, the difkit tool to compare against, and clips
with damage made from them."""
import os
import shutil
import subprocess
from pathlib import Path

import numpy as np
import pytest

DATA = Path(os.environ.get("DIFKIT_TEST_DATA", Path(__file__).resolve().parents[2] / "tests" / "data"))
CLIPS = sorted(DATA.glob("*.dv"))


def pytest_generate_tests(metafunc):
    if "clip" in metafunc.fixturenames:
        metafunc.parametrize("clip", CLIPS, ids=[c.stem for c in CLIPS])


@pytest.fixture(scope="session")
def tool():
    path = os.environ.get("DIFKIT_TOOL") or shutil.which("difkit")
    if not path or not os.path.exists(path):
        pytest.skip("the difkit tool is not built (set DIFKIT_TOOL)")
    return path


def run_tool(tool, *args):
    """Runs the tool; its exit status must be 0."""
    subprocess.run([tool, *map(str, args)], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def tool_picture(tool, tmp_path, clip, fourcc, frame, *flags):
    """`difkit decode --format FOURCC --frames N FLAGS` as raw bytes."""
    out = tmp_path / f"{clip.stem}_{fourcc}_{frame}.raw"
    run_tool(tool, "decode", clip, "-o", out, "--as", "raw", "--format", fourcc, "--frames", frame, "-q", *flags)
    return out.read_bytes()


FRAME_BYTES = {"625": 144000, "525": 120000}
VIDEO_SECTION = 4


def damage_video(frame: bytearray, first_block: int, count: int):
    """Marks `count` video blocks from block `first_block` of a frame as damaged (STA 0xF)."""
    video = [k for k in range(len(frame) // 80) if frame[80 * k] >> 5 == VIDEO_SECTION]
    for k in video[first_block:first_block + count]:
        frame[80 * k + 3] = 0xF0 | (frame[80 * k + 3] & 0x0F)


@pytest.fixture
def damaged_clip(tmp_path):
    """sd625_420 (two frames) with macroblocks of its second frame marked damaged: the same
    bytes for the tool's reader and the stream reader."""
    data = bytearray((DATA / "sd625_420.dv").read_bytes())
    second = data[144000:]
    damage_video(second, 200, 300)
    data[144000:] = second
    path = tmp_path / "damaged.dv"
    path.write_bytes(bytes(data))
    return path


def as_array(data: bytes, shape):
    return np.frombuffer(data, dtype=np.uint8).reshape(shape)
