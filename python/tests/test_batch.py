# SPDX-License-Identifier: BSD-2-Clause
"""python3 -m difkit.batch on a Dask LocalCluster: every file exactly once with the right
verdict, also when a file kills its worker or a check hangs, and --resume after a run that
was killed part way."""
import json
import os
import signal
import subprocess
import sys
import time

import pytest

distributed = pytest.importorskip("distributed", reason="Debian's python3 lacks python3-distributed")
import dask  # noqa: E402

from difkit import batch  # noqa: E402
from conftest import DATA, FRAME_BYTES, damage_video  # noqa: E402

ONE = (DATA / "sd625_420.dv").read_bytes()[:FRAME_BYTES["625"]]


def make_files(folder, clean=150, damaged=25, not_dv=20, truncated=4, kills=1):
    """Generated files and the verdict each must get."""
    folder.mkdir(parents=True, exist_ok=True)
    want = {}

    def put(name, data, verdict):
        path = folder / name
        path.write_bytes(data)
        want[str(path)] = verdict

    for k in range(clean):
        put(f"clean{k:03}.dv", ONE, "clean")
    for k in range(damaged):
        frame = bytearray(ONE)
        damage_video(frame, 10 * k, 5 + k)
        put(f"damaged{k:03}.dv", bytes(frame), "damaged")
    for k in range(not_dv):
        put(f"notdv{k:03}.dv", bytes(range(256)) * (80 + k) if k % 2 else b"text, not video\n" * k, "not_dv")
    for k in range(truncated):
        put(f"cut{k:03}.dif", ONE + ONE[:20000 + 10000 * k], "incomplete")
    for k in range(kills):
        put(f"kills{k:03}.dv", ONE, "failed")
    (folder / "notes.txt").write_text("not walked")
    return want


def records_of(out):
    lines = out.read_text().splitlines()
    return [json.loads(line) for line in lines]


def test_local_cluster_of_four_every_file_once(tool, tmp_path):
    want = make_files(tmp_path / "tapes")
    files = batch.walk([str(tmp_path / "tapes")])
    assert sorted(files) == sorted(want) and len(files) == 200
    out = tmp_path / "results.jsonl"
    with dask.config.set({"distributed.scheduler.allowed-failures": 1}):
        with distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True,
                                      dashboard_address=None) as cluster, distributed.Client(cluster) as client:
            from batch_helpers import check_or_kill
            written = batch.run(files, str(out), client, check=check_or_kill, check_args=(tool, 60.0, None))
    records = records_of(out)
    assert records == written
    assert sorted(r["path"] for r in records) == sorted(want)
    for r in records:
        assert r["verdict"] == want[r["path"]], r
        if r["verdict"] in ("clean", "damaged"):
            assert r["frames"] >= 1 and r["duration"] > 0 and r["size"] == os.path.getsize(r["path"])
    killer = next(r for r in records if "kills" in r["path"])
    assert "KilledWorker" in killer["errors"][0]
    damaged = [r for r in records if r["path"].endswith("damaged010.dv")][0]
    assert damaged["totals"]["left_out_macroblocks"] > 0 and damaged["recordings"] == 1
    assert any("not DV data" in e or "no DV frames" in e for r in records if r["verdict"] == "not_dv"
               for e in r["errors"])
    table = batch.summary(records)
    assert "clean              150" in table and "failed               1" in table and "worst files:" in table


def test_a_check_that_hangs_is_failed_with_its_reason(tmp_path):
    hang = tmp_path / "hang.sh"
    hang.write_text("#!/bin/sh\nsleep 30\n")
    hang.chmod(0o755)
    path = tmp_path / "a.dv"
    path.write_bytes(ONE)
    started = time.monotonic()
    r = batch._check.check_file(str(path), str(hang), timeout=0.5)
    assert time.monotonic() - started < 10
    assert r["verdict"] == "failed" and r["errors"] == ["info timed out after 0.5 s"]
    crash = tmp_path / "crash.sh"
    crash.write_text("#!/bin/sh\nkill -SEGV $$\n")
    crash.chmod(0o755)
    r = batch._check.check_file(str(path), str(crash))
    assert r["verdict"] == "failed" and r["errors"] == ["info crashed (SIGSEGV)"]


def test_resume_after_a_killed_run(tool, tmp_path):
    want = make_files(tmp_path / "tapes", clean=40, damaged=6, not_dv=4, truncated=0, kills=0)
    slow = tmp_path / "slow_tool.sh"  # slow enough to stop the first run part way
    slow.write_text(f"#!/bin/sh\nsleep 0.2\nexec {tool} \"$@\"\n")
    slow.chmod(0o755)
    out, reports = tmp_path / "results.jsonl", tmp_path / "reports"
    command = [sys.executable, "-m", "difkit.batch", str(tmp_path / "tapes"), "--out", str(out), "--workers", "2",
               "--tool", str(slow), "--reports", str(reports)]
    first = subprocess.Popen(command, start_new_session=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and (not out.exists() or out.read_text().count("\n") < 8):
        time.sleep(0.05)
    os.killpg(first.pid, signal.SIGKILL)
    first.wait()
    with out.open("a") as f:
        f.write('{"path": "cut short by the kill')  # an interrupted write
    kept = out.read_text().rsplit("\n", 1)[0] + "\n"
    assert 8 <= kept.count("\n") < len(want)

    again = subprocess.run(command + ["--resume"], capture_output=True, text=True, timeout=120)
    assert again.returncode == 0, again.stderr
    assert out.read_text().startswith(kept)
    records = records_of(out)
    assert sorted(r["path"] for r in records) == sorted(want)
    assert all(r["verdict"] == want[r["path"]] for r in records)
    assert "50 files" in again.stdout and f"{kept.count(chr(10))} already done" in again.stderr
    checked = [r for r in records if r["verdict"] != "not_dv"]
    for r in checked:
        report = json.loads((reports / batch._check.report_name(r["path"])).read_text())
        assert report["info"]["frame_count"] == r["frames"] and report["qc"]["verdict"] == r["verdict"]
    refused = subprocess.run(command, capture_output=True, text=True)
    assert refused.returncode == 2 and "use --resume" in refused.stderr


def test_an_existing_cluster_by_its_address(tool, tmp_path, capsys):
    want = make_files(tmp_path / "tapes", clean=6, damaged=2, not_dv=2, truncated=0, kills=0)
    out = tmp_path / "results.jsonl"
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster:
        assert batch.main([str(tmp_path / "tapes"), "--out", str(out), "--scheduler", cluster.scheduler_address,
                           "--tool", tool]) == 0
    assert {r["path"]: r["verdict"] for r in records_of(out)} == want
    table = capsys.readouterr().out
    assert "10 files" in table and "damaged              2" in table
