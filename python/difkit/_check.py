# SPDX-License-Identifier: BSD-2-Clause
"""The check of one file for difkit.batch: `difkit info --json` and `difkit scan --report`
(the QC report) run as child processes with a time limit, so that a file that crashes or
hangs the checker costs only its own result. Returns one summary record (a dict that
json.dumps writes)."""
import json
import os
import shutil
import signal
import subprocess
import tempfile

EXIT_DAMAGED, EXIT_NOT_DV = 3, 4


def find_tool(tool=None):
    """The difkit tool: `tool`, $DIFKIT_TOOL, the one on PATH, or the one installed under
    the same prefix as this package (<prefix>/bin/difkit)."""
    candidates = [tool, os.environ.get("DIFKIT_TOOL"), shutil.which("difkit")]
    here = os.path.dirname(os.path.abspath(__file__))
    prefix = here
    for _ in range(4):  # <prefix>/lib/python3/dist-packages/difkit
        prefix = os.path.dirname(prefix)
        candidates.append(os.path.join(prefix, "bin", "difkit"))
    for c in candidates:
        if c and os.path.isfile(c) and os.access(c, os.X_OK):
            return c
    raise FileNotFoundError("the difkit tool was not found (pass --tool, or set DIFKIT_TOOL)")


class _Failed(Exception):
    pass


def _run(tool, command, path, timeout, *options):
    """(exit status, parsed JSON of standard output or None, last stderr line) of
    `difkit COMMAND -q OPTIONS PATH`."""
    try:
        done = subprocess.run([tool, command, "-q", *options, path], capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise _Failed(f"{command} timed out after {timeout:g} s") from None
    err = done.stderr.decode("utf-8", "replace").strip().splitlines()
    message = err[-1] if err else ""
    if done.returncode < 0:
        raise _Failed(f"{command} crashed ({signal.Signals(-done.returncode).name})")
    try:
        report = json.loads(done.stdout) if done.stdout.strip() else None
    except ValueError:
        report = None
    return done.returncode, report, message


def _strip(message):
    return message[len("difkit: "):] if message.startswith("difkit: ") else message


def check_file(path, tool=None, timeout=600.0, reports=None):
    """The summary of one file: path, size, frames, duration (s), verdict (the QC report's:
    'clean', 'deck-concealed', 'damaged', 'incomplete'; or 'not_dv', 'failed'), totals (the
    QC report's), recordings and breaks (how many), and errors; with `reports` a folder,
    the file's full report (info and the QC report) is written there too."""
    record = {"path": path, "size": None, "frames": None, "duration": None, "verdict": "failed", "totals": None,
              "recordings": None, "breaks": None, "errors": []}
    try:
        record["size"] = os.path.getsize(path)
        tool = find_tool(tool)
        status, info, message = _run(tool, "info", path, timeout, "--json")
        if status == EXIT_NOT_DV:
            record.update(verdict="not_dv", errors=[_strip(message)])
            return record
        if status != 0 or info is None:
            raise _Failed(_strip(message) or f"info exited with status {status}")
        with tempfile.TemporaryDirectory(prefix="difkit-batch-") as tmp:
            target = os.path.join(tmp, "report.json")
            # One thread per check: the files are spread over the workers' cores.
            status, _, message = _run(tool, "scan", path, timeout, "--threads", "1", "--report", target)
            if status not in (0, EXIT_DAMAGED) or not os.path.exists(target):
                raise _Failed(_strip(message) or f"scan exited with status {status}")
            with open(target, encoding="utf-8") as f:
                qc = json.load(f)
        record.update(frames=qc.get("frame_count"), duration=info.get("duration_seconds"), totals=qc.get("totals"),
                      verdict=qc.get("verdict", "failed"), recordings=len(qc.get("recordings") or []),
                      breaks=len(qc.get("breaks") or []))
        if qc.get("cause"):
            record["errors"].append(f"cause: {qc['cause']}")
        if reports:
            _write_report(reports, path, {"info": info, "qc": qc})
    except (_Failed, OSError, ValueError) as e:
        record["errors"].append(str(e))
    return record


def report_name(path):
    """The report's file name for `path`: its base name and a digest of its whole path."""
    import hashlib

    digest = hashlib.sha1(os.path.abspath(path).encode("utf-8", "surrogateescape")).hexdigest()[:12]
    return f"{os.path.basename(path)}.{digest}.json"


def _write_report(folder, path, report):
    os.makedirs(folder, exist_ok=True)
    target = os.path.join(folder, report_name(path))
    with open(target + ".part", "w", encoding="utf-8") as f:
        json.dump(report, f, indent=2, sort_keys=True)
    os.replace(target + ".part", target)
