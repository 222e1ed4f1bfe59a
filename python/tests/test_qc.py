# SPDX-License-Identifier: BSD-2-Clause
"""difkit.scan and Frame.qc against the tool's `difkit scan --report`."""
import json
import pickle
import subprocess

import pytest

import difkit
from conftest import DATA


def tool_report(tool, tmp_path, path, *flags):
    """`difkit scan PATH --report OUT.json FLAGS` as a dict (exit 0 clean, 3 damaged)."""
    out = tmp_path / "report.json"
    done = subprocess.run([tool, "scan", str(path), "--report", str(out), "-q", *flags], stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    assert done.returncode in (0, 3), done.stderr
    return json.loads(out.read_text())


@pytest.fixture
def truncated_clip(tmp_path):
    """sd625_420 cut inside its second frame: a frame whose last blocks the transfer lost."""
    path = tmp_path / "truncated.dv"
    path.write_bytes((DATA / "sd625_420.dv").read_bytes()[:144000 + 100000])
    return path


def test_scan_equals_the_tool_report_of_every_clip(tool, tmp_path, clip):
    assert difkit.scan(clip) == tool_report(tool, tmp_path, clip)


@pytest.mark.parametrize("options, flags", [
    ({}, []),
    ({"notable_only": True}, ["--notable-only"]),
    ({"bitstream_check": False, "threads": 1}, ["--no-bitstream-check", "--threads", "1"]),
])
@pytest.mark.parametrize("fixture", ["damaged_clip", "truncated_clip"])
def test_scan_equals_the_tool_report_of_damaged_clips(tool, tmp_path, request, fixture, options, flags):
    path = request.getfixturevalue(fixture)
    report = difkit.scan(str(path), **options)
    assert report == tool_report(tool, tmp_path, path, *flags)
    assert report["verdict"] != "clean"
    assert report["frames"], "the damaged frame is listed"


def check_frame_qc(tool, tmp_path, path):
    """Every frame's qc is the report's frame of the same index."""
    frames = tool_report(tool, tmp_path, path)["frames"]
    with difkit.open(path) as reader:
        records = [frame.qc for frame in reader]
        assert records == frames
        # Random access and a pickled frame give the same record.
        last = reader[len(reader) - 1]
        assert last.qc == frames[-1]
        assert pickle.loads(pickle.dumps(last)).qc == frames[-1]


def test_frame_qc_of_every_clip(tool, tmp_path, clip):
    check_frame_qc(tool, tmp_path, clip)


@pytest.mark.parametrize("fixture", ["damaged_clip", "truncated_clip"])
def test_frame_qc_of_damaged_clips(tool, tmp_path, request, fixture):
    check_frame_qc(tool, tmp_path, request.getfixturevalue(fixture))


def test_scan_errors(tmp_path):
    not_dv = tmp_path / "text.dv"
    not_dv.write_bytes(b"not a DV stream " * 1000)
    with pytest.raises(difkit.NotDVError):
        difkit.scan(str(not_dv))
    with pytest.raises(OSError):
        difkit.scan(str(tmp_path / "absent.dv"))
    with pytest.raises(ValueError):
        difkit.scan(str(DATA / "sd625_420.dv"), threads=-1)
