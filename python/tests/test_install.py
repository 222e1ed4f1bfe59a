# SPDX-License-Identifier: BSD-2-Clause
"""`cmake --install BUILD --prefix P` puts the package where PYTHONPATH into P finds it,
with its type stubs, and it works from there without the build tree."""
import os
import subprocess
import sys

import pytest

from conftest import DATA


def test_installed_package_imports_and_decodes(tmp_path):
    build, cmake = os.environ.get("DIFKIT_BUILD_DIR"), os.environ.get("DIFKIT_CMAKE")
    site = os.environ.get("DIFKIT_PYTHON_INSTALL_DIR")
    if not (build and cmake and site):
        pytest.skip("run from ctest (DIFKIT_BUILD_DIR, DIFKIT_CMAKE, DIFKIT_PYTHON_INSTALL_DIR)")
    prefix = tmp_path / "prefix"
    subprocess.run([cmake, "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
    package = prefix / site / "difkit"
    for name in ("__init__.py", "__init__.pyi", "_difkit.pyi", "py.typed"):
        assert (package / name).is_file(), name
    assert list(package.glob("_difkit*.so"))
    env = dict(os.environ, PYTHONPATH=str(prefix / site))
    code = ("import difkit, sys; r = difkit.open(sys.argv[1]); "
            "print(difkit.__file__, len(r), r[0].to_ndarray('rgb24').shape)")
    out = subprocess.run([sys.executable, "-c", code, DATA / "sd625_420.dv"], env=env, cwd=tmp_path, check=True,
                         capture_output=True, text=True).stdout.split()
    assert out[0].startswith(str(package)) and out[1:] == ["2", "(576,", "720,", "3)"]
