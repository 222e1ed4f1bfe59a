// SPDX-License-Identifier: BSD-2-Clause
// The pieces of the module _difkit: the exception classes, Frame, Reader and the
// conversions from decoded pictures to numpy arrays they share.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <string>

#include "array_formats.h"
#include "frame_decode.h"
#include "frame_reader.h"

namespace difkit_python {

namespace py = pybind11;

// Registers NotDVError, DecodeError and the translation of the binding's failures.
void BindErrors(py::module_& m);
void BindFrame(py::module_& m);
void BindReader(py::module_& m);
// difkit.scan (where nlohmann-json is found).
void BindScan(py::module_& m);

// The options of to_ndarray / get_batch / decode, checked (ValueError for unknown names).
struct ArrayRequest {
    const ArrayFormat* format = nullptr;
    PictureOptions picture;
};
ArrayRequest ParseArrayRequest(const std::string& format, bool half, const py::object& conceal, int threads);

// New arrays for one picture (count < 0) or `count` pictures of width x height: one
// array, or a tuple of planes for planar formats.
py::object NewArrays(const ArrayFormat& f, int width, int height, long count, std::vector<uint8_t*>* planes);
// A decoded picture as new arrays.
py::object PictureArrays(const ArrayFormat& f, const difkit_support::PictureDecoder& decoder);

// A Frame for Python: the frame's bytes and the one before it (for concealment).
struct PyFrame {
    FramePtr data;
    FramePtr before;
};

// Frame.qc: the frame's record of the QC report as a dict.
py::object FrameQc(const PyFrame& f);

}  // namespace difkit_python
