// SPDX-License-Identifier: BSD-2-Clause
// NotDVError and DecodeError, and the translation of the binding's C++ failures into them
// and into OSError (with errno when known), IndexError and ValueError.
#include <stdexcept>

#include "bindings.h"
#include "errors.h"
#include "support/failure.h"

namespace difkit_python {
namespace {

PyObject* g_error = nullptr;
PyObject* g_notDV = nullptr;
PyObject* g_decode = nullptr;

PyObject* NewError(py::module_& m, const char* name, const char* doc, PyObject* bases) {
    const std::string full = std::string("difkit.") + name;
    PyObject* type = PyErr_NewExceptionWithDoc(full.c_str(), doc, bases, nullptr);
    if (!type) throw py::error_already_set();
    m.add_object(name, py::handle(type));
    return type;
}

void RaiseOSError(int error, const char* message) {
    py::object e = error ? py::reinterpret_borrow<py::object>(PyExc_OSError)(error, message)
                         : py::reinterpret_borrow<py::object>(PyExc_OSError)(message);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(e.ptr())), e.ptr());
}

void RaiseDecodeError(int64_t frame, const char* message) {
    py::object e = py::reinterpret_borrow<py::object>(g_decode)(message);
    e.attr("frame") = frame;
    PyErr_SetObject(g_decode, e.ptr());
}

}  // namespace

void BindErrors(py::module_& m) {
    g_error = NewError(m, "Error", "Base class of difkit's own errors.", PyExc_Exception);
    py::tuple notDVBases = py::make_tuple(py::handle(g_error), py::handle(PyExc_ValueError));
    g_notDV = NewError(m, "NotDVError",
                       "The input holds no DV frames (empty, another kind of data, or a container "
                       "without a DV video track). A subclass of ValueError.",
                       notDVBases.ptr());
    py::tuple decodeBases = py::make_tuple(py::handle(g_error), py::handle(PyExc_RuntimeError));
    g_decode = NewError(m, "DecodeError", "A frame could not be decoded; its number is the attribute `frame`.",
                        decodeBases.ptr());
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const NotDVFailure& e) {
            PyErr_SetString(g_notDV, e.what());
        } catch (const DecodeFailure& e) {
            RaiseDecodeError(e.frame(), e.what());
        } catch (const FileFailure& e) {
            RaiseOSError(e.error(), e.what());
        } catch (const difkit_support::Failure& e) {
            if (e.status() == difkit_support::kExitNotDV) PyErr_SetString(g_notDV, e.what());
            else RaiseOSError(0, e.what());
        }
    });
}

}  // namespace difkit_python
