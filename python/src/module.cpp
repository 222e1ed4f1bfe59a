// SPDX-License-Identifier: BSD-2-Clause
// The extension module difkit._difkit; the package difkit re-exports it.
#include "bindings.h"

PYBIND11_MODULE(_difkit, m) {
    m.doc() = "DV frames as numpy arrays: the extension module behind the package difkit.";
    m.attr("__version__") = DIFKIT_PYTHON_VERSION;
    difkit_python::BindErrors(m);
    difkit_python::BindFrame(m);
    difkit_python::BindReader(m);
    difkit_python::BindScan(m);
}
