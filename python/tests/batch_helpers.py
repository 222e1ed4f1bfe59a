# SPDX-License-Identifier: BSD-2-Clause
"""A check for the batch tests that kills its worker process on files named 'kills*'
(importable by the Dask workers, which get the tests' sys.path)."""
import os
import signal

from difkit import _check


def check_or_kill(path, tool, timeout, reports):
    if os.path.basename(path).startswith("kills"):
        os.kill(os.getpid(), signal.SIGKILL)
    return _check.check_file(path, tool, timeout, reports)
