// SPDX-License-Identifier: BSD-2-Clause
// difkit.Reader and difkit.open: frames by number, slice and iteration from a raw DV
// stream (path or binary file) or a container (path), and batches decoded on threads.
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "bindings.h"
#include "byte_input.h"
#include "errors.h"
#include "support/frame_desc.h"
#include "support/frame_pipeline.h"
#include "support/input/frame_source.h"
#include "support/picture_decoder.h"
#if DIFKIT_PYTHON_INFO
#include "support/info_report.h"
#endif

namespace difkit_python {
namespace {

// The reader shared by a Reader and its iterators; every call locks it after releasing
// the GIL (a Python file input takes the GIL back for its own calls), so a thread that
// waits for the lock never holds the GIL that the thread holding the lock may need.
struct ReaderCore {
    std::mutex mutex;
    std::unique_ptr<FrameReader> reader;  // null once closed
    std::string name;
    std::string container;
    int64_t count = -1;
    bool byPath = false;
    py::object info;  // reader.info, once made

    // Frame `index` and the one before it; false past the end. Throws ValueError when closed.
    bool Read(int64_t index, FramePtr* frame, FramePtr* before) {
        py::gil_scoped_release nogil;
        std::lock_guard<std::mutex> lock(mutex);
        if (!reader) throw py::value_error("I/O operation on a closed reader");
        try {
            return reader->Read(index, frame, before);
        } catch (const std::out_of_range& e) {
            throw py::value_error(e.what());
        }
    }
    int64_t NextIndex() {
        py::gil_scoped_release nogil;
        std::lock_guard<std::mutex> lock(mutex);
        if (!reader) throw py::value_error("I/O operation on a closed reader");
        return reader->NextIndex();
    }
    bool Closed() {
        py::gil_scoped_release nogil;
        std::lock_guard<std::mutex> lock(mutex);
        return !reader;
    }
    void Close() {
        std::unique_ptr<FrameReader> closing;
        {
            py::gil_scoped_release nogil;
            std::lock_guard<std::mutex> lock(mutex);
            closing = std::move(reader);
        }
        // Destroyed under the GIL: a Python file input drops its reference.
    }
};
using Core = std::shared_ptr<ReaderCore>;

struct PyReader {
    Core core;
};

struct PyFrameIterator {
    Core core;
    int64_t next = 0;
};

Core OpenCore(const py::object& source) {
    auto core = std::make_shared<ReaderCore>();
    if (py::isinstance<py::str>(source) || py::isinstance(source, py::module_::import("os").attr("PathLike"))) {
        const std::string path = py::str(py::module_::import("os").attr("fspath")(source));
        core->name = path;
        core->byPath = true;
        py::gil_scoped_release nogil;
        auto input = OpenPath(path);
        // Containers are files; a pipe is read as a raw DV stream.
        std::string kind;
        if (input->Seekable()) {
            uint8_t head[12] = {};
            const size_t n = input->Read(head, sizeof head);
            input->Seek(0);
            kind = ContainerKind(head, n);
        }
        if (!kind.empty()) {
            input.reset();
            if (!difkit_support::HaveContainerSupport())
                throw NotDVFailure(path + ": " + kind +
                                   "; this difkit was built without libavformat and reads raw DV streams only "
                                   "(.dv, .dif)");
            core->reader = OpenContainerFile(path);
        } else {
            core->reader = OpenRawStream(std::move(input));
        }
    } else if (py::hasattr(source, "read") || py::hasattr(source, "readinto")) {
        auto input = WrapPythonFile(source.ptr());
        core->name = input->Name();
        py::gil_scoped_release nogil;
        core->reader = OpenRawStream(std::move(input));
    } else {
        throw py::type_error("open() takes a path or a binary file object");
    }
    core->count = core->reader->Count();
    core->container = core->reader->Container();
    return core;
}

// The `difkit info --json` object of the reader's file, as a dict (made once).
py::object Info(const PyReader& r) {
    ReaderCore& c = *r.core;
    if (c.info) return c.info;
    if (c.Closed()) throw py::value_error("I/O operation on a closed reader");
    if (!c.byPath) throw py::value_error(c.name + ": info is made from a file opened by its path");
#if DIFKIT_PYTHON_INFO
    std::string text;
    {
        py::gil_scoped_release nogil;
        text =
            difkit_support::FileInfoJson(c.name, false).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    c.info = py::module_::import("json").attr("loads")(text);
    return c.info;
#else
    throw py::value_error("this difkit was built without nlohmann-json, which reader.info needs");
#endif
}

int64_t Length(const PyReader& r) {
    if (r.core->count < 0) throw py::type_error(r.core->name + ": a stream that cannot seek has no length");
    return r.core->count;
}

PyFrame FrameAt(const Core& core, int64_t index) {
    PyFrame f;
    if (!core->Read(index, &f.data, &f.before))
        throw py::index_error("frame " + std::to_string(index) + " is past the end");
    return f;
}

int64_t Normalized(const PyReader& r, int64_t index) {
    const int64_t n = Length(r);
    const int64_t i = index < 0 ? index + n : index;
    if (i < 0 || i >= n)
        throw py::index_error("frame index " + std::to_string(index) + " out of range (" + std::to_string(n) +
                              " frames)");
    return i;
}

// One frame of a batch on its way through the pipeline.
struct BatchJob {
    size_t slot = 0;
    PyFrame frame;
    bool withBefore = false;  // concealment: decode the frame before it first
};

// Decodes every frame into its slot of the planes: on several workers, or in order on
// one decoder with concealment (each frame concealed from the one decoded before it).
void DecodeBatch(const std::vector<PyFrame>& frames, const std::vector<int64_t>& indices, const ArrayRequest& r,
                 int threads, const std::vector<uint8_t*>& planes, int width, int height) {
    const bool inOrder = r.picture.conceal != difkit::DVConcealMode::Off;
    const int hw = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    int workers = inOrder ? 1 : std::min<int>(threads > 0 ? threads : hw, static_cast<int>(frames.size()));
    workers = std::max(workers, 1);
    PictureOptions o = r.picture;
    o.threads = workers > 1 ? 1 : threads;
    std::vector<std::unique_ptr<difkit_support::PictureDecoder>> decoders;
    for (int i = 0; i < workers; ++i) decoders.push_back(MakeDecoder(o));
    const auto shapes = PlaneShapes(*r.format, width, height);
    const auto work = [&](int worker, BatchJob& j) {
        const FrameData& f = *j.frame.data;
        difkit_support::PictureDecoder* dec = decoders[static_cast<size_t>(worker)].get();
        std::unique_ptr<difkit_support::PictureDecoder> own;
        if (j.withBefore) {
            own = DecodeFrame(f, j.frame.before.get(), o);
            decoders[0] = std::move(own);  // the chain goes on from here
            dec = decoders[0].get();
        } else if (!inOrder && f.filledBlocks) {
            // Left-out macroblocks show black, not another frame's picture.
            own = DecodeFrame(f, nullptr, o);
            dec = own.get();
        } else {
            DecodeChecked(*dec, f);
        }
        if (dec->Width() != width || dec->Height() != height)
            throw DecodeFailure(f.index, f.source + ": frame " + std::to_string(f.index) + " is " +
                                             std::to_string(dec->Width()) + "x" + std::to_string(dec->Height()) +
                                             ", not " + std::to_string(width) + "x" + std::to_string(height) +
                                             " as the batch's first frame");
        std::vector<uint8_t*> at;
        for (size_t p = 0; p < planes.size(); ++p) at.push_back(planes[p] + j.slot * shapes[p].Bytes());
        Arrange(*r.format, dec->Picture().data(), width, height, at.data());
    };
    difkit_support::FramePipeline<BatchJob> pipeline(workers, work);
    const auto deliver = [](BatchJob&) {};
    for (size_t k = 0; k < frames.size(); ++k) {
        BatchJob j;
        j.slot = k;
        j.frame = frames[k];
        j.withBefore = inOrder && (k == 0 || indices[k] != indices[k - 1] + 1);
        pipeline.Submit(std::move(j), deliver);
    }
    pipeline.Finish(deliver);
}

py::object GetBatch(const PyReader& r, const py::iterable& wanted, const std::string& format, bool half,
                    const py::object& conceal, int threads) {
    const ArrayRequest req = ParseArrayRequest(format, half, conceal, threads);
    std::vector<int64_t> indices;
    for (const py::handle i : wanted) indices.push_back(Normalized(r, py::cast<int64_t>(i)));
    std::vector<PyFrame> frames;
    for (int64_t i : indices) frames.push_back(FrameAt(r.core, i));
    int width = 0, height = 0;
    if (!frames.empty())
        difkit_support::PictureSize(difkit_support::DescribeFrame(frames[0].data->bytes.data(),
                                                                  static_cast<uint32_t>(frames[0].data->bytes.size())),
                                    half, &width, &height);
    if (!frames.empty() && (width <= 0 || height <= 0))
        throw DecodeFailure(frames[0].data->index, r.core->name + ": frame " + std::to_string(indices[0]) +
                                                       ": not a DV frame of a known type");
    std::vector<uint8_t*> planes;
    py::object arrays = NewArrays(*req.format, width, height, static_cast<long>(frames.size()), &planes);
    if (frames.empty()) return arrays;
    {
        py::gil_scoped_release nogil;
        DecodeBatch(frames, indices, req, threads, planes, width, height);
    }
    return arrays;
}

}  // namespace

void BindReader(py::module_& m) {
    py::class_<PyFrameIterator>(m, "_FrameIterator")
        .def("__iter__", [](PyFrameIterator& it) -> PyFrameIterator& { return it; })
        .def("__next__", [](PyFrameIterator& it) {
            PyFrame f;
            if (!it.core->Read(it.next, &f.data, &f.before)) throw py::stop_iteration();
            ++it.next;
            return f;
        });

    py::class_<PyReader>(m, "Reader", R"doc(
The frames of one DV input, opened by difkit.open(). A context manager; frames are
copies that stay usable after the reader is closed.

len(reader), reader[i], reader[a:b:c] (a list) and iteration give Frame objects; a stream
that cannot seek (a pipe, a non-seekable file object) has no length and only iterates.)doc")
        .def("__len__", &Length)
        .def("__getitem__", [](const PyReader& r, int64_t i) { return FrameAt(r.core, Normalized(r, i)); })
        .def("__getitem__",
             [](const PyReader& r, const py::slice& s) {
                 size_t start = 0, stop = 0, step = 0, n = 0;
                 if (!s.compute(static_cast<size_t>(Length(r)), &start, &stop, &step, &n))
                     throw py::error_already_set();
                 py::list out;
                 for (size_t k = 0; k < n; ++k) out.append(FrameAt(r.core, int64_t(start + k * step)));
                 return out;
             })
        .def("__iter__",
             [](const PyReader& r) {
                 return PyFrameIterator{r.core, r.core->count < 0 ? r.core->NextIndex() : 0};
             })
        .def("__enter__", [](PyReader& r) -> PyReader& { return r; })
        .def("__exit__", [](PyReader& r, const py::args&) { r.core->Close(); })
        .def(
            "close", [](PyReader& r) { r.core->Close(); }, "Closes the input (a file object passed in stays open).")
        .def_property_readonly("closed", [](const PyReader& r) { return r.core->Closed(); })
        .def_property_readonly(
            "name", [](const PyReader& r) { return r.core->name; }, "The path or file name.")
        .def_property_readonly("info", &Info, R"doc(
The `difkit info --json` object of the file as a dict (type, sizes, aspect, rates, frame
count, duration, audio, time codes, recording date, the transfer's losses, changes),
made once by reading the file through the tool's own frame source. Files opened by path
only; ValueError otherwise.)doc")
        .def_property_readonly(
            "container", [](const PyReader& r) { return r.core->container; },
            "'raw DV', 'AVI', 'QuickTime/MOV', 'Matroska', ...")
        .def("get_batch", &GetBatch, py::arg("indices"), py::arg("format") = "rgb24", py::arg("half") = false,
             py::arg("conceal") = py::none(), py::arg("threads") = 0, R"doc(
Decodes the frames `indices` (negative ones count from the end) into one array of
N x H x W x C (N x H x W for 'gray'; a tuple of N x ... planes for planar formats), on the
library's threads with the GIL released. The frames must share one picture size.
format, half and conceal as Frame.to_ndarray; with concealment the frames decode in order
on one decoder, each concealed from the one before (a run of consecutive indices gives
`difkit decode --frames A-B --conceal`). threads: workers (0: one per core).)doc")
        .def("__repr__", [](const PyReader& r) {
            std::string s = "<difkit.Reader '" + r.core->name + "', " + r.core->container;
            if (r.core->count >= 0) s += ", " + std::to_string(r.core->count) + " frames";
            return s + (r.core->Closed() ? ", closed>" : ">");
        });

    m.def(
        "open", [](const py::object& source) { return PyReader{OpenCore(source)}; }, py::arg("source"), R"doc(
Opens a DV input and returns a Reader (a context manager).

source: a path (str or os.PathLike) or a binary file object (with readinto or read).
Raw DV streams (.dv, .dif) are read by the library's stream reader, which finds the frames
by their blocks' IDs and fills what the transfer lost; a seekable input is read once on
open to index its frames. AVI, QuickTime/MOV and Matroska files (by path) are read
through libavformat when this build has it, loaded when the first container is opened.

Raises OSError when the file cannot be opened or read (or libavformat cannot be loaded
for a container), NotDVError when it holds no DV.

    with difkit.open("tape.dv") as reader:
        for frame in reader:
            rgb = frame.to_ndarray(format="rgb24")   # H x W x 3 uint8
        batch = reader.get_batch(range(0, len(reader), 25), format="gray")
)doc");
}

}  // namespace difkit_python
