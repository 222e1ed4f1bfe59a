# SPDX-License-Identifier: BSD-2-Clause
"""Pictures against the tool's bytes: the library's formats exactly, the other names as
the documented rearrangements of them; half size, concealment, batches and in-memory
frames."""
import numpy as np
import pytest

import difkit
from conftest import as_array, tool_picture


def frames_of(clip):
    with difkit.open(clip) as r:
        return list(r)


@pytest.mark.parametrize("fourcc,half", [("UYVY", False), ("BGR3", False), ("VUYA", True), ("R565", False)])
def test_library_formats_are_the_tools_bytes(tool, tmp_path, clip, fourcc, half):
    flags = ["--half"] if half else []
    for f in frames_of(clip):
        got = f.to_ndarray(format=fourcc, half=half)
        want = tool_picture(tool, tmp_path, clip, fourcc, f.index, *flags)
        assert got.dtype == np.uint8 and got.ndim == 3
        assert got.tobytes() == want, f"{clip.name} frame {f.index} {fourcc}"


def test_named_formats_rearrange_the_tools_bytes(tool, tmp_path, clip):
    f = frames_of(clip)[-1]
    h, w = f.height, f.width
    bgr = as_array(tool_picture(tool, tmp_path, clip, "BGR3", f.index), (h, w, 3))
    bgra = as_array(tool_picture(tool, tmp_path, clip, "BGRA", f.index), (h, w, 4))
    uyvy = as_array(tool_picture(tool, tmp_path, clip, "UYVY", f.index), (h, w, 2))
    yuyv = as_array(tool_picture(tool, tmp_path, clip, "YUYV", f.index), (h, w, 2))
    vuya = as_array(tool_picture(tool, tmp_path, clip, "VUYA", f.index), (h, w, 4))

    np.testing.assert_array_equal(f.to_ndarray("rgb24"), bgr[:, :, ::-1])
    np.testing.assert_array_equal(f.to_ndarray("bgr24"), bgr)
    np.testing.assert_array_equal(f.to_ndarray("rgba"), bgra[:, :, [2, 1, 0, 3]])
    np.testing.assert_array_equal(f.to_ndarray("bgra"), bgra)
    np.testing.assert_array_equal(f.to_ndarray("uyvy"), uyvy)
    np.testing.assert_array_equal(f.to_ndarray("yuyv"), yuyv)
    np.testing.assert_array_equal(f.to_ndarray("gray"), uyvy[:, :, 1])
    y, u, v = f.to_ndarray("yuv422p")
    np.testing.assert_array_equal(y, uyvy[:, :, 1])
    np.testing.assert_array_equal(u, uyvy[:, 0::2, 0])
    np.testing.assert_array_equal(v, uyvy[:, 1::2, 0])
    y, u, v = f.to_ndarray("yuv444p")
    np.testing.assert_array_equal(y, vuya[:, :, 2])
    np.testing.assert_array_equal(u, vuya[:, :, 1])
    np.testing.assert_array_equal(v, vuya[:, :, 0])


@pytest.mark.parametrize("conceal,flags", [(None, ["--keep-damaged"]), ("previous", ["--conceal"]),
                                           ("highlight", ["--highlight"])])
@pytest.mark.parametrize("half", [False, True])
def test_damaged_frame_as_the_tool_decodes_it(tool, tmp_path, damaged_clip, conceal, flags, half):
    if half:
        flags = flags + ["--half"]
    with difkit.open(damaged_clip) as r:
        frame = r[1]  # random access: the frame before is read and, to conceal from, decoded first
    assert frame.damaged and not difkit.open(damaged_clip)[0].damaged
    got = frame.to_ndarray("UYVY", half=half, conceal=conceal)
    assert got.tobytes() == tool_picture(tool, tmp_path, damaged_clip, "UYVY", 1, *flags)


def test_concealment_changes_the_damaged_picture(damaged_clip):
    with difkit.open(damaged_clip) as r:
        plain, concealed, marked = (r[1].to_ndarray("gray", conceal=c) for c in (None, "previous", "highlight"))
    assert (plain != concealed).any() and (concealed != marked).any()


def test_batch_is_the_frames_stacked(clip):
    with difkit.open(clip) as r:
        order = [len(r) - 1, 0, len(r) - 1]
        batch = r.get_batch(order, format="rgb24", threads=3)
        singles = [r[i].to_ndarray("rgb24") for i in order]
        assert batch.shape == (3,) + singles[0].shape
        for k in range(3):
            np.testing.assert_array_equal(batch[k], singles[k])
        planes = r.get_batch([-1], format="yuv422p", half=True)
        for plane, single in zip(planes, r[-1].to_ndarray("yuv422p", half=True)):
            np.testing.assert_array_equal(plane[0], single)


def test_concealed_batch_is_the_tools_range(tool, tmp_path, damaged_clip):
    with difkit.open(damaged_clip) as r:
        batch = r.get_batch([0, 1], format="UYVY", conceal="previous")
    out = tmp_path / "range.raw"
    from conftest import run_tool
    run_tool(tool, "decode", damaged_clip, "-o", out, "--as", "raw", "--format", "UYVY", "--frames", "0-1",
             "--conceal", "-q")
    assert batch.tobytes() == out.read_bytes()


def test_batch_refuses_mixed_sizes(tmp_path):
    from conftest import DATA
    mixed = tmp_path / "mixed.dv"
    mixed.write_bytes((DATA / "sd625_420.dv").read_bytes() + (DATA / "sd525_411.dv").read_bytes())
    with difkit.open(mixed) as r:
        assert len(r) == 4
        with pytest.raises(difkit.DecodeError, match="720x480, not 720x576"):
            r.get_batch([0, 3])
        assert r.get_batch([]).shape[0] == 0


def test_decode_of_bytes_in_memory(clip):
    with difkit.open(clip) as r:
        f = r[0]
    data = f.to_bytes()
    for source in (data, bytearray(data), memoryview(data), np.frombuffer(data, np.uint8)):
        np.testing.assert_array_equal(difkit.decode(source, format="uyvy"), f.to_ndarray("uyvy"))


def test_unknown_options_are_refused(clip):
    f = difkit.open(clip)[0]
    with pytest.raises(ValueError, match="unknown format 'rgb48'.*rgb24"):
        f.to_ndarray("rgb48")
    with pytest.raises(ValueError, match="conceal must be"):
        f.to_ndarray("rgb24", conceal="blur")
    with pytest.raises(ValueError, match="threads"):
        f.to_ndarray("rgb24", threads=-1)
