# SPDX-License-Identifier: BSD-2-Clause
"""Batch QC of many DV files on Dask: one task per file, results written as they finish.

    python3 -m difkit.batch PATHS... --out results.jsonl [--reports DIR]
                            [--scheduler ADDRESS | --workers N] [--resume]

Directories are walked for .dv, .dif, .mov, .avi and .mkv files. Without --scheduler a
LocalCluster of N worker processes (default: one per core) runs the tasks; with it, the
cluster at ADDRESS. Each task checks its file in child processes with a time limit
(--timeout), so a file that crashes or hangs the checker is recorded as failed with the
reason; a worker that dies is replaced by Dask and its task runs again, and a task that
keeps killing workers is recorded as failed. Every finished file is one JSON line in the
output at once, so an interrupted batch keeps what it did and --resume skips those files.
At the end a summary table: files per verdict, total hours, the worst files.
"""
import argparse
import json
import os
import sys
import time

from . import _check

EXTENSIONS = (".dv", ".dif", ".mov", ".avi", ".mkv")
VERDICTS = ("clean", "deck-concealed", "damaged", "incomplete", "not_dv", "failed")


def walk(paths):
    """Files to check, in a stable order: files as given, directories walked."""
    files = []
    for p in paths:
        if os.path.isdir(p):
            for root, dirs, names in os.walk(p):
                dirs.sort()
                files += [os.path.join(root, n) for n in sorted(names) if n.lower().endswith(EXTENSIONS)]
        else:
            files.append(p)
    seen, unique = set(), []
    for f in files:
        a = os.path.abspath(f)
        if a not in seen:
            seen.add(a)
            unique.append(a)
    return unique


def read_done(out):
    """Records already in `out`; an incomplete last line (an interrupted write) is cut off."""
    if not os.path.exists(out):
        return []
    records, good = [], 0
    with open(out, "rb") as f:
        data = f.read()
    for line in data.splitlines(keepends=True):
        try:
            if not line.endswith(b"\n"):
                raise ValueError("incomplete line")
            records.append(json.loads(line))
            good += len(line)
        except ValueError:
            break
    if good != len(data):
        with open(out, "r+b") as f:
            f.truncate(good)
    return records


def _killed_record(path, error):
    return {"path": path, "size": None, "frames": None, "duration": None, "verdict": "failed", "totals": None,
            "recordings": None, "breaks": None, "errors": [f"the task failed: {type(error).__name__}: {error}"]}


class _Progress:
    """tqdm's bar on a terminal when it is installed; a plain count line otherwise."""

    def __init__(self, total, enabled):
        self.total, self.done, self.bar = total, 0, None
        self.enabled = enabled
        if enabled:
            try:
                from tqdm import tqdm

                self.bar = tqdm(total=total, unit="file")
            except ImportError:
                pass

    def step(self):
        self.done += 1
        if self.bar:
            self.bar.update()
        elif self.enabled:
            print(f"\r{self.done}/{self.total} files", end="", file=sys.stderr, flush=True)

    def close(self):
        if self.bar:
            self.bar.close()
        elif self.enabled and self.total:
            print(file=sys.stderr)


# A task whose worker died is submitted again on its own this many times: a worker that a
# file kills also takes down the tasks it was running beside it, and those must not be
# recorded as failed. A file that kills every worker it runs on ends as failed.
RESUBMITS = 3


def _killed_worker(error):
    return type(error).__name__ == "KilledWorker"


def run(files, out, client, check=_check.check_file, check_args=(), progress=False):
    """Checks `files` on `client`, appending one line per file to `out` as each finishes.
    Returns the records written."""
    from distributed import as_completed

    written = []
    futures = client.map(check, files, *[[a] * len(files) for a in check_args], pure=False, retries=1)
    path_of = {f.key: p for f, p in zip(futures, files)}
    attempts = {}
    bar = _Progress(len(files), progress)
    pending = as_completed(futures)
    with open(out, "a", encoding="utf-8") as sink:
        for future in pending:
            path = path_of.pop(future.key)
            try:
                record = future.result()
            except Exception as e:  # noqa: BLE001 - a task that killed its workers or raised
                if _killed_worker(e) and attempts.get(path, 0) < RESUBMITS:
                    attempts[path] = attempts.get(path, 0) + 1
                    again = client.submit(check, path, *check_args, pure=False, retries=1)
                    path_of[again.key] = path
                    pending.add(again)
                    future.release()
                    continue
                record = _killed_record(path, e)
            sink.write(json.dumps(record, sort_keys=True) + "\n")
            sink.flush()
            written.append(record)
            bar.step()
            future.release()
    bar.close()
    return written


def summary(records):
    """The summary table: files per verdict, total hours and the worst files."""
    lines = [f"{len(records)} files"]
    for v in VERDICTS:
        lines.append(f"  {v:<14} {sum(r['verdict'] == v for r in records):>7}")
    hours = sum(r.get("duration") or 0 for r in records) / 3600
    lines.append(f"  {hours:.2f} hours of video")

    def badness(r):
        t = r.get("totals") or {}
        return (r["verdict"] == "failed", t.get("damaged_frames", 0) + t.get("incomplete_frames", 0),
                t.get("left_out_macroblocks", 0))

    bad = ("failed", "damaged", "incomplete")
    worst = sorted((r for r in records if r["verdict"] in bad), key=badness, reverse=True)[:10]
    if worst:
        lines.append("worst files:")
        for r in worst:
            t = r.get("totals") or {}
            what = r["errors"][0] if r["verdict"] == "failed" and r["errors"] else \
                f"{t.get('damaged_frames', 0)} damaged, {t.get('incomplete_frames', 0)} incomplete frames"
            lines.append(f"  {r['verdict']:<10} {r['path']}: {what}")
    return "\n".join(lines)


def main(argv=None):
    ap = argparse.ArgumentParser(prog="python3 -m difkit.batch", description=__doc__.split("\n\n")[0])
    ap.add_argument("paths", nargs="+", help="files, or directories to walk")
    ap.add_argument("--out", required=True, help="JSON lines, one per file (appended to)")
    ap.add_argument("--reports", help="folder for each file's full JSON report")
    where = ap.add_mutually_exclusive_group()
    where.add_argument("--scheduler", help="address of a running Dask scheduler")
    where.add_argument("--workers", type=int, default=0, help="worker processes of a local cluster (default: cores)")
    ap.add_argument("--resume", action="store_true", help="skip the files already in --out")
    ap.add_argument("--timeout", type=float, default=600.0, help="seconds one check of a file may take")
    ap.add_argument("--tool", help="the difkit tool (default: $DIFKIT_TOOL, PATH, or beside this package)")
    a = ap.parse_args(argv)
    if a.workers < 0:
        ap.error("--workers must be 1 or more")
    # A remote cluster's workers find their own tool unless --tool names it.
    tool = a.tool
    if not a.scheduler:
        try:
            tool = _check.find_tool(a.tool)
        except FileNotFoundError as e:
            ap.error(str(e))

    files = walk(a.paths)
    done = read_done(a.out) if a.resume else []
    if not a.resume and os.path.exists(a.out) and os.path.getsize(a.out) > 0:
        ap.error(f"{a.out} exists: use --resume to go on with it, or another name")
    skip = {r["path"] for r in done}
    todo = [f for f in files if f not in skip]
    print(f"{len(files)} files, {len(files) - len(todo)} already done, {len(todo)} to check", file=sys.stderr)

    from distributed import Client, LocalCluster

    start = time.monotonic()
    if a.scheduler:
        client, cluster = Client(a.scheduler), None
    else:
        cluster = LocalCluster(n_workers=a.workers or os.cpu_count() or 1, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    try:
        written = run(todo, a.out, client, check_args=(tool, a.timeout, a.reports), progress=sys.stderr.isatty())
    finally:
        client.close()
        if cluster:
            cluster.close()
    ours = {r["path"] for r in written}
    records = [r for r in done if r["path"] in set(files)] + [r for r in written if r["path"] in ours]
    print(summary(records))
    print(f"{len(written)} files checked in {time.monotonic() - start:.1f} s", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
