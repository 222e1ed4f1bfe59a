# SPDX-License-Identifier: BSD-2-Clause
"""Sound against `difkit audio`: every frame's samples, in order, are the WAV's."""
import io
import struct
import subprocess

import numpy as np
import pytest

import difkit
from conftest import DATA


def read_wav(path):
    """(samples x channels int16, rate) of a 16-bit PCM WAV."""
    data = path.read_bytes()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE"
    pos, fmt, pcm = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
        elif cid == b"data":
            pcm = body
        pos += 8 + size + (size & 1)
    channels, rate, bits = fmt[1], fmt[2], fmt[5]
    assert bits == 16
    return np.frombuffer(pcm, dtype="<i2").reshape(-1, channels), rate


@pytest.mark.parametrize("conceal", ["interpolate", "silence"])
def test_samples_are_the_tools_wav(tool, tmp_path, clip, conceal):
    out = tmp_path / "sound.wav"
    with difkit.open(clip) as r:
        parts = [f.audio(conceal=conceal) for f in r]
    done = subprocess.run([tool, "audio", clip, "-o", out, "--conceal", conceal, "-q"], stderr=subprocess.PIPE)
    if b"no audio" in done.stderr:
        assert all(p[0].shape == (0, 0) and p[1] == 0 for p in parts)
        return
    assert done.returncode == 0, done.stderr
    want, want_rate = read_wav(out)
    for samples, rate in parts:
        assert samples.dtype == np.int16 and samples.ndim == 2 and rate == want_rate
    np.testing.assert_array_equal(np.concatenate([p[0] for p in parts]), want)


def test_rate_and_layout_of_known_clips():
    cases = {"sd625_420.dv": (48000, 2, 1920), "sd625_420_32k.dv": (32000, 2, None),
             "sd525_411_12bit.dv": (32000, 4, None), "hd1080_50.dv": (48000, 8, 1920)}
    for name, (rate, channels, samples) in cases.items():
        got, got_rate = difkit.open(DATA / name)[0].audio()
        assert (got_rate, got.shape[1]) == (rate, channels), name
        if samples:
            assert got.shape[0] == samples
        assert np.abs(got.astype(np.int32)).max() > 0, name


def test_a_frame_without_audio_blocks_is_silent_and_rateless():
    frame = bytearray((DATA / "sd625_420.dv").read_bytes()[:144000])
    for k in range(len(frame) // 80):
        if frame[80 * k] >> 5 == 3:  # audio blocks: their AAUX packs and samples gone
            frame[80 * k + 3:80 * k + 80] = b"\xff" * 77

    samples, rate = difkit.open(io.BytesIO(bytes(frame)))[0].audio()
    assert samples.shape == (0, 0) and rate == 0
    with pytest.raises(ValueError, match="interpolate"):
        difkit.open(DATA / "sd625_420.dv")[0].audio(conceal="zero")
