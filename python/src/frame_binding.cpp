// SPDX-License-Identifier: BSD-2-Clause
// difkit.Frame: one frame's bytes with what it says about itself, its picture as numpy
// arrays and its sound; and difkit.decode for a frame held in memory.
#include <cstring>

#include "base/damage.h"
#include "base/thread_limit.h"
#include "bindings.h"
#include "support/decode_settings.h"
#include "support/frame_desc.h"
#include "support/picture_decoder.h"

namespace difkit_python {

using difkit_support::DescribeFrame;
using difkit_support::FrameDesc;

namespace {

FrameDesc Describe(const FrameData& f) { return DescribeFrame(f.bytes.data(), static_cast<uint32_t>(f.bytes.size())); }

// Damaged: blocks lost in transfer, cut short, or macroblocks the recorder marked.
bool IsDamaged(const FrameData& f, const FrameDesc& d) {
    if (f.filledBlocks || f.truncated) return true;
    if (!d.known) return false;
    return difkit::DVScanDamage(f.bytes.data(), static_cast<uint32_t>(f.bytes.size()), d.typeCode).damaged > 0;
}

py::object Fraction(const difkit_support::Rational& r) {
    if (r.num <= 0 || r.den <= 0) return py::none();
    return py::module_::import("fractions").attr("Fraction")(r.num, r.den);
}

py::object ToNdarray(const PyFrame& f, const std::string& format, bool half, const py::object& conceal, int threads) {
    const ArrayRequest r = ParseArrayRequest(format, half, conceal, threads);
    std::unique_ptr<difkit_support::PictureDecoder> decoder;
    {
        py::gil_scoped_release nogil;
        decoder = DecodeFrame(*f.data, f.before.get(), r.picture);
    }
    return PictureArrays(*r.format, *decoder);
}

py::tuple Audio(const PyFrame& f, const std::string& conceal) {
    if (conceal != "interpolate" && conceal != "silence")
        throw py::value_error("conceal must be 'interpolate' or 'silence'");
    FrameSound s;
    {
        py::gil_scoped_release nogil;
        s = DecodeSound(*f.data, conceal == "silence");
    }
    const py::ssize_t count = s.channels ? py::ssize_t(s.samples.size() / size_t(s.channels)) : 0;
    py::array_t<int16_t> a({count, py::ssize_t(s.channels)});
    if (!s.samples.empty()) std::memcpy(a.mutable_data(), s.samples.data(), s.samples.size() * sizeof(int16_t));
    return py::make_tuple(a, s.rate);
}

// Pickling: the frame's record and bytes, and the frame before it (for concealment).
py::tuple FrameState(const FrameData& f) {
    return py::make_tuple(py::bytes(reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size()), f.source, f.index,
                          f.offset, f.expected, f.truncated, f.filledBlocks, f.repeatedBlocks, f.wrongIdBlocks,
                          f.lostBefore, f.junkBefore, f.blocksPerSequence,
                          py::bytes(reinterpret_cast<const char*>(f.blockState.data()), f.blockState.size()));
}

FramePtr FrameFromState(const py::tuple& t) {
    if (t.size() != 13) throw py::value_error("not a pickled difkit.Frame");
    auto f = std::make_shared<FrameData>();
    const std::string bytes = t[0].cast<std::string>();
    f->bytes.assign(bytes.begin(), bytes.end());
    f->source = t[1].cast<std::string>();
    f->index = t[2].cast<int64_t>();
    f->offset = t[3].cast<int64_t>();
    f->expected = t[4].cast<uint32_t>();
    f->truncated = t[5].cast<bool>();
    f->filledBlocks = t[6].cast<uint32_t>();
    f->repeatedBlocks = t[7].cast<uint32_t>();
    f->wrongIdBlocks = t[8].cast<uint32_t>();
    f->lostBefore = t[9].cast<uint32_t>();
    f->junkBefore = t[10].cast<uint64_t>();
    f->blocksPerSequence = t[11].cast<int>();
    const std::string states = t[12].cast<std::string>();
    f->blockState.assign(states.begin(), states.end());
    return f;
}

py::object Decode(const py::object& data, const std::string& format, bool half, const py::object& conceal) {
    const ArrayRequest r = ParseArrayRequest(format, half, conceal, 0);
    auto frame = std::make_shared<FrameData>();
    Py_buffer view;
    if (PyObject_GetBuffer(data.ptr(), &view, PyBUF_C_CONTIGUOUS) != 0) throw py::error_already_set();
    const auto* p = static_cast<const uint8_t*>(view.buf);
    const size_t n = view.len > 0 ? size_t(view.len) : 0;
    if (n <= 0xFFFFFFFFu) frame->bytes.assign(p, p + n);
    PyBuffer_Release(&view);
    if (n > 0xFFFFFFFFu) throw py::value_error("decode takes one frame (at most 4 GiB)");
    std::unique_ptr<difkit_support::PictureDecoder> decoder;
    {
        py::gil_scoped_release nogil;
        decoder = DecodeFrame(*frame, nullptr, r.picture);
    }
    return PictureArrays(*r.format, *decoder);
}

}  // namespace

ArrayRequest ParseArrayRequest(const std::string& format, bool half, const py::object& conceal, int threads) {
    ArrayRequest r;
    r.format = FindArrayFormat(format);
    if (!r.format) throw py::value_error("unknown format '" + format + "' (one of " + ArrayFormatList() + ")");
    r.picture.format = r.format->decoded;
    r.picture.half = half;
    if (threads < 0 || threads > difkit::DV_MAX_THREADS)
        throw py::value_error("threads must be 0 (all) to " + std::to_string(difkit::DV_MAX_THREADS));
    r.picture.threads = threads;
    if (conceal.is_none()) return r;
    const std::string mode = py::str(conceal);
    if (mode == "previous") r.picture.conceal = difkit::DVConcealMode::Previous;
    else if (mode == "highlight") r.picture.conceal = difkit::DVConcealMode::Highlight;
    else throw py::value_error("conceal must be None, 'previous' or 'highlight'");
    return r;
}

py::object NewArrays(const ArrayFormat& f, int width, int height, long count, std::vector<uint8_t*>* planes) {
    planes->clear();
    py::list arrays;
    for (const PlaneShape& s : PlaneShapes(f, width, height)) {
        std::vector<py::ssize_t> shape;
        if (count >= 0) shape.push_back(count);
        shape.push_back(s.rows);
        shape.push_back(s.columns);
        if (s.channels > 0) shape.push_back(s.channels);
        py::array_t<uint8_t> a(shape);
        planes->push_back(a.mutable_data());
        arrays.append(a);
    }
    if (arrays.size() == 1) return arrays[0];
    return py::tuple(arrays);
}

py::object PictureArrays(const ArrayFormat& f, const difkit_support::PictureDecoder& decoder) {
    std::vector<uint8_t*> planes;
    py::object result = NewArrays(f, decoder.Width(), decoder.Height(), -1, &planes);
    Arrange(f, decoder.Picture().data(), decoder.Width(), decoder.Height(), planes.data());
    return result;
}

void BindFrame(py::module_& m) {
    py::class_<PyFrame>(m, "Frame", R"doc(
One DV frame: its bytes (a copy, valid after the reader is closed), what it says about
itself, its picture as numpy arrays and its sound. Frames pickle (with the frame before
them, for concealment), so they can be sent to other processes.)doc")
        .def_property_readonly(
            "index", [](const PyFrame& f) { return f.data->index; }, "Frame number in the input, from 0.")
        .def_property_readonly(
            "pts", [](const PyFrame& f) { return f.data->index; },
            "Presentation time in time_base units: the frame number.")
        .def_property_readonly(
            "time_base", [](const PyFrame& f) { return Fraction(Describe(*f.data).rate.Inverse()); },
            "One frame period as a Fraction (1/25, 1001/30000, ...); None when unknown.")
        .def_property_readonly(
            "time",
            [](const PyFrame& f) -> py::object {
                const auto rate = Describe(*f.data).rate;
                if (rate.num <= 0) return py::none();
                return py::float_(double(f.data->index) * double(rate.den) / double(rate.num));
            },
            "Presentation time in seconds (pts x time_base); None when the rate is unknown.")
        .def_property_readonly(
            "offset",
            [](const PyFrame& f) -> py::object {
                if (f.data->offset < 0) return py::none();
                return py::int_(f.data->offset);
            },
            "Byte offset of the frame's first block in the input (None when unknown).")
        .def_property_readonly(
            "type",
            [](const PyFrame& f) -> py::object {
                const auto d = Describe(*f.data);
                if (!d.known) return py::none();
                return py::str(d.typeName);
            },
            "The DV type, as `difkit info` names it ('DV25 4:2:0 625/50', ...); None when unknown.")
        .def_property_readonly(
            "timecode",
            [](const PyFrame& f) -> py::object {
                const auto d = Describe(*f.data);
                if (!d.timecode.valid) return py::none();
                return py::str(d.TimecodeText());
            },
            "The frame's time code 'HH:MM:SS:FF' (';' before the frames when drop-frame); None when absent.")
        .def_property_readonly(
            "damaged", [](const PyFrame& f) { return IsDamaged(*f.data, Describe(*f.data)); },
            "True when blocks were lost in transfer, the frame is cut short, or the recorder marked "
            "macroblocks damaged.")
        .def_property_readonly(
            "width",
            [](const PyFrame& f) {
                int w = 0, h = 0;
                difkit_support::PictureSize(Describe(*f.data), false, &w, &h);
                return w;
            },
            "Width of the full-size picture (0 when the type is unknown).")
        .def_property_readonly(
            "height",
            [](const PyFrame& f) {
                int w = 0, h = 0;
                difkit_support::PictureSize(Describe(*f.data), false, &w, &h);
                return h;
            },
            "Height of the full-size picture (0 when the type is unknown).")
        .def_property_readonly("qc", &FrameQc, R"doc(
The frame's QC record as a dict: the frame's element of the "frames" of difkit.scan (and
of `difkit scan --report`), with the same names: n, offset, pts, type, aspect, verdict,
timecode, recording_date, recording_time, seqn, missing_packs, video, bitstream_errors,
audio, blocks, captions. What compares the frame with the one before (time code repeats
and breaks) is judged against the frame before it in the input.)doc")
        .def(
            "to_bytes",
            [](const PyFrame& f) {
                return py::bytes(reinterpret_cast<const char*>(f.data->bytes.data()), f.data->bytes.size());
            },
            "The frame's DIF bytes.")
        .def("to_ndarray", &ToNdarray, py::arg("format") = "rgb24", py::arg("half") = false,
             py::arg("conceal") = py::none(), py::arg("threads") = 0, R"doc(
The picture as numpy uint8 arrays, decoded with the GIL released.

format: a library format ('UYVY', 'BGR3', ... as `difkit decode --format`: H x W x bytes
  per pixel, exactly the tool's bytes) or a name: 'bgr24' (BGR3), 'bgra' (BGRA), 'uyvy' /
  'uyvy422' (UYVY), 'yuyv' / 'yuyv422' (YUYV) as they are; 'rgb24' and 'rgba' (BGR3 and
  BGRA with red and blue exchanged), 'gray' (the Y of UYVY, H x W), 'yuv422p' (UYVY as a
  tuple of planes Y, U, V) and 'yuv444p' (VUYA as planes Y, U, V).
half: half size in both directions (`--half`).
conceal: None (damaged macroblocks left out), 'previous' (replaced from the frame before,
  which is decoded first, as `--frames N --conceal` does) or 'highlight' (`--highlight`).
threads: threads for this decode (0: all).
Raises DecodeError when the frame cannot be decoded.)doc")
        .def("audio", &Audio, py::arg("conceal") = "interpolate", R"doc(
The frame's sound as (samples, rate): an int16 array of samples x channels (two channels
per pair position of the frame's format, pairs side by side, as `difkit audio` writes
them) and the sample rate in Hz. Without audio: a 0 x 0 array and rate 0. conceal:
'interpolate' or 'silence' for the samples the recorder marked as unreadable.)doc")
        .def(py::pickle(
            [](const PyFrame& f) {
                return py::make_tuple(FrameState(*f.data), f.before ? py::object(FrameState(*f.before)) : py::none());
            },
            [](const py::tuple& t) {
                if (t.size() != 2) throw py::value_error("not a pickled difkit.Frame");
                PyFrame f;
                f.data = FrameFromState(t[0].cast<py::tuple>());
                if (!t[1].is_none()) f.before = FrameFromState(t[1].cast<py::tuple>());
                return f;
            }))
        .def("__repr__", [](const PyFrame& f) {
            const auto d = Describe(*f.data);
            std::string s = "<difkit.Frame " + std::to_string(f.data->index) + (d.known ? ", " + d.typeName : "");
            if (d.timecode.valid) s += ", " + d.TimecodeText();
            return s + ">";
        });

    m.def("decode", &Decode, py::arg("data"), py::arg("format") = "rgb24", py::arg("half") = false,
          py::arg("conceal") = py::none(), R"doc(
Decodes one DV frame held in memory (bytes, bytearray, memoryview or a uint8 array) into
numpy arrays, as Frame.to_ndarray does. Raises DecodeError when it cannot be decoded.)doc");
    m.def(
        "formats", [] { return ArrayFormatList(); }, "The format names to_ndarray takes, comma-separated.");
}

}  // namespace difkit_python
