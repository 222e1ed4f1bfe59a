# SPDX-License-Identifier: BSD-2-Clause
"""Prints the folder, relative to the prefix given, where this interpreter looks for
packages installed under that prefix: the scheme whose platlib for the prefix is on the
default sys.path (Debian: lib/python3/dist-packages under /usr, lib/python3.X/dist-packages
under /usr/local), else the plain posix_prefix one."""
import os
import sys
import sysconfig


def site_dir(prefix):
    prefix = os.path.normpath(prefix)
    on_path = {os.path.normpath(p) for p in sys.path if p}
    candidates = []
    for scheme in sysconfig.get_scheme_names():
        if not scheme.startswith(("posix", "deb")):
            continue
        bases = [prefix]
        # Debian's posix_local scheme adds "local" to the base itself.
        if scheme == "posix_local" and os.path.basename(prefix) == "local":
            bases.append(os.path.dirname(prefix))
        for base in bases:
            path = sysconfig.get_path("platlib", scheme, vars={"base": base, "platbase": base})
            candidates.append(os.path.normpath(path))
    chosen = next((p for p in candidates if p in on_path and p.startswith(prefix + os.sep)), None)
    if chosen is None:
        chosen = sysconfig.get_path("platlib", "posix_prefix", vars={"base": prefix, "platbase": prefix})
    return os.path.relpath(chosen, prefix)


if __name__ == "__main__":
    print(site_dir(sys.argv[1]))
