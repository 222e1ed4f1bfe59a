# SPDX-License-Identifier: BSD-2-Clause
"""The Reader: indexing, slicing and iteration over the stream reader, random access that
gives the bytes a straight read gives, file objects, containers, errors as Python
exceptions, and frames and arrays that outlive the reader."""
import gc
import io
import os
import shutil
import subprocess
import threading
import time

import numpy as np
import pytest

import difkit
from conftest import DATA, damage_video

SD = DATA / "sd625_420.dv"
FRAME = 144000


@pytest.fixture
def lossy_clip(tmp_path):
    """Six frames with transfer loss: blocks dropped in frame 2, junk before frame 3, the
    header block of frame 4 lost, the stream cut inside frame 5."""
    one = SD.read_bytes()
    frames = [bytearray(one[k * FRAME:(k + 1) * FRAME]) for k in (0, 1) * 3]
    del frames[2][500 * 80:540 * 80]
    frames[3][:0] = os.urandom(1000)
    del frames[4][:80]
    del frames[5][100000:]
    path = tmp_path / "lossy.dv"
    path.write_bytes(b"".join(frames))
    return path


def test_length_index_slice_and_iteration(clip):
    with difkit.open(clip) as r:
        n = len(r)
        assert n == os.path.getsize(clip) // r[0].to_bytes().__len__()
        frames = list(r)
        assert [f.index for f in frames] == list(range(n))
        assert [f.index for f in r[::-1]] == list(range(n))[::-1]
        assert r[-1].to_bytes() == frames[-1].to_bytes()
        assert r[0].offset == 0 and r[0].pts == 0 and r[0].type.startswith(("DV", "HD", "DVCPRO"))
        with pytest.raises(IndexError):
            r[n]
        with pytest.raises(IndexError):
            r[-n - 1]


def test_frame_properties():
    with difkit.open(DATA / "sd525_411.dv") as r:
        f = r[1]
        assert (f.width, f.height) == (720, 480)
        assert f.timecode is not None and not f.damaged
        assert f.time_base == __import__("fractions").Fraction(1001, 30000)
        assert f.time == pytest.approx(1001 / 30000)
        assert f.offset == 120000
        assert "Frame 1" in repr(f)


def test_random_access_gives_the_straight_reads_bytes(lossy_clip):
    with difkit.open(lossy_clip) as r:
        straight = [(f.offset, f.to_bytes(), f.damaged) for f in r]
        assert len(r) == len(straight) == 6
        for i in (5, 2, 4, 0, 3, 3, 1):
            f = r[i]
            assert (f.offset, f.to_bytes(), f.damaged) == straight[i], f"frame {i}"
    assert [d for _, _, d in straight] == [False, False, True, False, True, True]
    offsets = [o for o, _, _ in straight]
    assert offsets == sorted(offsets) and offsets[3] == 3 * FRAME - 40 * 80 + 1000


def test_lost_blocks_decode_and_conceal(lossy_clip):
    with difkit.open(lossy_clip) as r:
        plain = r[2].to_ndarray("gray")
        concealed = r[2].to_ndarray("gray", conceal="previous")
        clean = r[0].to_ndarray("gray")
    assert (plain != concealed).any()
    # Frame 2 is frame 0's picture again: concealment from frame 1 comes close to it.
    assert np.abs(concealed.astype(int) - clean).mean() < np.abs(plain.astype(int) - clean).mean()


def test_file_objects(clip):
    data = clip.read_bytes()
    with difkit.open(clip) as by_path, difkit.open(io.BytesIO(data)) as by_object:
        assert len(by_object) == len(by_path)
        assert [f.to_bytes() for f in by_object] == [f.to_bytes() for f in by_path]
        assert by_object[-1].to_bytes() == by_path[-1].to_bytes()


class Pipe(io.RawIOBase):
    """A stream that cannot seek, giving at most 7 kB per read."""

    def __init__(self, data):
        self.data, self.pos = data, 0

    def readable(self):
        return True

    def readinto(self, b):
        n = min(len(b), len(self.data) - self.pos, 7000)
        b[:n] = self.data[self.pos:self.pos + n]
        self.pos += n
        return n


def test_a_stream_that_cannot_seek_only_iterates(lossy_clip):
    with difkit.open(lossy_clip) as r:
        want = [f.to_bytes() for f in r]
    with difkit.open(Pipe(lossy_clip.read_bytes())) as r:
        with pytest.raises(TypeError, match="no length"):
            len(r)
        first = next(iter(r))
        rest = list(r)  # goes on where the last read stopped
        assert [first.to_bytes()] + [f.to_bytes() for f in rest] == want
        with pytest.raises(TypeError):
            r[0]


def test_pipe_by_path(tmp_path, lossy_clip):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    writer = threading.Thread(target=lambda: fifo.write_bytes(lossy_clip.read_bytes()))
    writer.start()
    with difkit.open(str(fifo)) as r:
        got = [f.index for f in r]
    writer.join()
    assert got == list(range(6))


@pytest.mark.parametrize("container", ["avi", "mov", "mkv"])
def test_containers(tmp_path, container):
    if not shutil.which("ffmpeg"):
        pytest.skip("ffmpeg is not installed")
    raw = DATA / "dv50_625.dv"
    path = tmp_path / f"clip.{container}"
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "dv", "-i", raw, "-c", "copy", "-an", path], check=True)
    with difkit.open(raw) as want, difkit.open(path) as got:
        if got.container == "raw DV":
            pytest.skip("this build reads raw DV only")
        assert len(got) == len(want) == 2
        assert [f.to_bytes() for f in got] == [f.to_bytes() for f in want]
        assert got[1].to_bytes() == want[1].to_bytes() and got[0].to_bytes() == want[0].to_bytes()
        np.testing.assert_array_equal(got.get_batch([1, 0], "gray")[0], want[1].to_ndarray("gray"))


@pytest.mark.parametrize("content,message", [
    (b"", "empty input, no DV frames"),
    (os.urandom(200000), "not DV data [(]no run of DIF blocks found[)]"),
    (SD.read_bytes()[:5000], "too short to be DV [(]5000 bytes; one DIF sequence is 11920[)]"),
    (SD.read_bytes()[:3 * 80] * 60, "not DV data [(]"),
])
def test_not_dv(tmp_path, content, message):
    path = tmp_path / "input.dv"
    path.write_bytes(content)
    for source in (path, io.BytesIO(content)):
        with pytest.raises(difkit.NotDVError, match=message) as e:
            difkit.open(source)
        assert isinstance(e.value, ValueError)


def test_file_errors(tmp_path):
    with pytest.raises(FileNotFoundError, match="cannot open: No such file or directory"):
        difkit.open(tmp_path / "missing.dv")
    with pytest.raises(IsADirectoryError, match="is a directory"):
        difkit.open(tmp_path)
    with pytest.raises(TypeError, match="path or a binary file"):
        difkit.open(42)

    class Broken(io.RawIOBase):
        def readable(self):
            return True

        def readinto(self, b):
            raise OSError("device gone")

    with pytest.raises(OSError, match="read error: device gone"):
        difkit.open(Broken())


def test_a_file_object_that_keeps_its_buffers(clip):
    """readinto's buffer and views of it may be kept and written later: that must neither
    change the frames read nor touch the reader's memory."""

    class Keeper(Pipe):
        kept = []

        def readinto(self, b):
            for k in self.kept[-2:]:
                k[:] = b"\xff" * len(k)
            self.kept += [b, b[1:]]
            return super().readinto(b)

    source = Keeper(clip.read_bytes())
    with difkit.open(source) as r:
        frames = [f.to_bytes() for f in r]
    for k in source.kept:
        k[:] = b"\0" * len(k)
    assert frames == [f.to_bytes() for f in difkit.open(clip)]


def test_truncated_frame_is_damaged_not_fatal(tmp_path):
    path = tmp_path / "cut.dv"
    path.write_bytes(SD.read_bytes()[:FRAME + 60000])
    with difkit.open(path) as r:
        assert len(r) == 2 and r[1].damaged and not r[0].damaged
        assert r[1].to_ndarray().shape == (576, 720, 3)


def test_decode_errors_name_the_frame():
    with pytest.raises(difkit.DecodeError, match="frame 0: not a DV frame") as e:
        difkit.decode(b"abc")
    assert e.value.frame == 0 and isinstance(e.value, RuntimeError)
    all_damaged = bytearray(SD.read_bytes()[:FRAME])
    damage_video(all_damaged, 0, FRAME // 80)
    with pytest.raises(difkit.DecodeError, match="frame 0 [(]00:00:00:00[)]: could not be decoded"):
        difkit.decode(bytes(all_damaged))
    # Concealed, such a frame is written all the same: mid-grey without a frame before it.
    assert (difkit.decode(bytes(all_damaged), format="gray", conceal="previous") == 128).all()


def test_nothing_crashes_after_close(lossy_clip):
    r = difkit.open(lossy_clip)
    frames = r[1:4]
    it = iter(r)
    next(it)
    picture = frames[1].to_ndarray("rgb24", conceal="previous")
    r.close()
    assert r.closed and "closed" in repr(r)
    for use in (lambda: r[0], lambda: next(it), lambda: list(r), lambda: r.get_batch([0])):
        with pytest.raises(ValueError, match="closed reader"):
            use()
    r.close()  # again: nothing
    del r
    gc.collect()
    # Frames and arrays own their memory.
    np.testing.assert_array_equal(frames[1].to_ndarray("rgb24", conceal="previous"), picture)
    assert frames[2].audio()[0].shape[0] > 0 and picture.sum() > 0


def test_context_manager_closes(clip):
    with difkit.open(clip) as r:
        pass
    assert r.closed


class SlowFile(io.RawIOBase):
    """A seekable file in Python code, so that threads switch inside its calls."""

    def __init__(self, data):
        self.data, self.pos = data, 0

    def readable(self):
        return True

    def seekable(self):
        return True

    def seek(self, pos, whence=0):
        self.pos = pos
        return pos

    def readinto(self, b):
        n = min(len(b), len(self.data) - self.pos, 30000)
        for k in range(0, n, 10000):
            b[k:min(n, k + 10000)] = self.data[self.pos + k:self.pos + min(n, k + 10000)]
        self.pos += n
        return n


@pytest.mark.parametrize("by", ["path", "python file"])
def test_threads_share_one_reader(lossy_clip, by):
    source = lossy_clip if by == "path" else SlowFile(lossy_clip.read_bytes())
    with difkit.open(source) as r:
        want = [r[i].to_ndarray("uyvy") for i in range(len(r))]
        results, errors = {}, []

        def work(k):
            try:
                for i in range(len(r)):
                    results[(k, i)] = r[(i + k) % len(r)].to_ndarray("uyvy")
                    assert not r.closed and len(list(iter(r))) == len(r)
            except Exception as e:  # noqa: BLE001 - reported below
                errors.append(e)

        threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    assert not errors
    for (k, i), got in results.items():
        np.testing.assert_array_equal(got, want[(i + k) % len(want)])


def test_help_is_useful():
    doc = difkit.open.__doc__
    assert "Reader" in doc and "NotDVError" in doc and "to_ndarray" in doc
    assert "rgb24" in difkit.Frame.to_ndarray.__doc__
    assert "rgb24" in difkit.formats() and "UYVY" in difkit.formats()


def test_decoding_lets_other_threads_run():
    with difkit.open(DATA / "hd1080_50.dv") as r:
        count, stop = [0], threading.Event()

        def spin():
            while not stop.is_set():
                count[0] += 1

        t = threading.Thread(target=spin)
        t.start()
        try:
            time.sleep(0.05)
            before = count[0]
            r.get_batch([0] * 24, format="rgb24", threads=1)
            during = count[0] - before
        finally:
            stop.set()
            t.join()
    assert during > 100, "the GIL was held while decoding"


def test_frames_pickle_with_the_frame_before(damaged_clip):
    import pickle

    with difkit.open(damaged_clip) as r:
        frame = r[1]
    copy = pickle.loads(pickle.dumps(frame))
    assert (copy.index, copy.offset, copy.timecode, copy.damaged) == (frame.index, frame.offset, frame.timecode, True)
    np.testing.assert_array_equal(copy.to_ndarray("uyvy", conceal="previous"),
                                  frame.to_ndarray("uyvy", conceal="previous"))
    first = pickle.loads(pickle.dumps(difkit.open(damaged_clip)[0]))
    assert first.to_bytes() == damaged_clip.read_bytes()[:FRAME]


# (Other data the tool also offers to libavformat, which words its refusal differently.)
@pytest.mark.parametrize("content", [b"", b"plain text\n" * 500], ids=["empty", "text"])
def test_not_dv_in_the_tools_words(tool, tmp_path, content):
    path = tmp_path / "input.dv"
    path.write_bytes(content)
    done = subprocess.run([tool, "info", "-q", path], capture_output=True, text=True)
    assert done.returncode == 4
    with pytest.raises(difkit.NotDVError) as e:
        difkit.open(str(path))
    assert done.stderr.strip() == f"difkit: {e.value}"


def test_info_is_the_tools_json(tool, clip):
    import json

    want = json.loads(subprocess.run([tool, "info", "--json", "-q", str(clip)], check=True,
                                     capture_output=True).stdout)
    with difkit.open(str(clip)) as r:
        info = r.info
        assert info == want and r.info is info
        assert info["frame_count"] == len(r)
    assert r.info == want  # made before the close
    with pytest.raises(ValueError, match="opened by its path"):
        difkit.open(io.BytesIO(clip.read_bytes())).info
    closed = difkit.open(clip)
    closed.close()
    with pytest.raises(ValueError, match="closed reader"):
        closed.info
