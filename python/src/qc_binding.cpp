// SPDX-License-Identifier: BSD-2-Clause
// QC as dicts: difkit.scan, the report of a file, the same object `difkit scan --report`
// writes (frames analysed on worker threads with the GIL released, added to the summary
// in order); Frame.qc, one frame's record of it.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/damage_map.h"
#include "base/thread_limit.h"
#include "bindings.h"
#include "platform/platform.h"
#include "qc/qc_frame.h"
#include "qc/qc_summary.h"
#include "support/frame_desc.h"
#include "support/frame_pipeline.h"
#include "support/input/frame_source.h"
#include "support/input/pipeline_input.h"
#include "support/qc_report/qc_json.h"

namespace difkit_python {
#if DIFKIT_PYTHON_QC
namespace {

using namespace difkit_support;

struct QcJob {
    int64_t index = 0;
    Frame frame;
    std::unique_ptr<difkit::DVDamageMap> map;
    std::unique_ptr<difkit::DVQcFrame> qc;
};

// As `difkit scan --threads`: 0 is a worker per processor, up to the library's limit.
int Workers(int threads) {
    return threads > 0 ? threads : std::min(difkit::DV_MAX_THREADS, difkit::DVGetProcessorCount());
}

void AnalyseFrameData(const FrameData& d, difkit::DVQcScratch* scratch, difkit::DVQcFrame* out) {
    const uint8_t* data = d.bytes.data();
    const uint32_t size = static_cast<uint32_t>(d.bytes.size());
    const FrameDesc desc = DescribeFrame(data, size);
    auto map = std::make_unique<difkit::DVDamageMap>();
    difkit::DVDamageMapClear(map.get());
    if (desc.known) difkit::DVScanDamageMap(data, size, desc.typeCode, map.get());
    difkit::DVStreamFrame stream;
    stream.data = data;
    stream.bytes = size;
    stream.blocksPerSequence = d.blocksPerSequence;
    stream.blocks = static_cast<uint32_t>(d.blockState.size());
    stream.blockState = d.blockState.empty() ? nullptr : d.blockState.data();
    stream.missing = d.filledBlocks;
    stream.repeated = d.repeatedBlocks;
    stream.wrongId = d.wrongIdBlocks;
    stream.lostBefore = d.lostBefore;
    stream.junkBefore = d.junkBefore;
    stream.shortFrame = d.truncated;
    *out = difkit::DVQcFrame();
    out->n = static_cast<uint64_t>(d.index);
    out->offset = d.offset < 0 ? UINT64_MAX : static_cast<uint64_t>(d.offset);
    difkit::DVQcAnalyseFrame(data, size, &stream, difkit::DVQcOptions(), scratch, out,
                             desc.known ? map.get() : nullptr);
    if (d.truncated) out->truncated = true, out->verdict = difkit::DV_QC_INCOMPLETE;
}

void AnalyseJob(const difkit::DVQcOptions& options, difkit::DVQcScratch* scratch, QcJob& j) {
    const uint8_t* data = j.frame.data.data();
    const uint32_t size = static_cast<uint32_t>(j.frame.data.size());
    const FrameDesc desc = DescribeFrame(data, size);
    difkit::DVDamageMapClear(j.map.get());
    if (desc.known) difkit::DVScanDamageMap(data, size, desc.typeCode, j.map.get());
    *j.qc = difkit::DVQcFrame();
    j.qc->n = static_cast<uint64_t>(j.index);
    j.qc->offset = j.frame.offset;
    const difkit::DVStreamFrame stream = StreamRecordOf(j.frame);
    difkit::DVQcAnalyseFrame(data, size, &stream, options, scratch, j.qc.get(), desc.known ? j.map.get() : nullptr);
    if (j.frame.truncated) j.qc->truncated = true, j.qc->verdict = difkit::DV_QC_INCOMPLETE;
}

// The frame's record as the report has it: the frame before it (when known) is analysed
// too, for what the summary sets by comparing the two.
std::string FrameQcText(const PyFrame& f) {
    auto scratch = std::make_unique<difkit::DVQcScratch>();
    difkit::DVQcSummary summary;
    difkit::DVQcFrame before, frame;
    if (f.before) {
        AnalyseFrameData(*f.before, scratch.get(), &before);
        summary.Add(&before);
    }
    AnalyseFrameData(*f.data, scratch.get(), &frame);
    summary.Add(&frame);
    std::string text;
    AppendQcFrameJson(&text, frame);
    return text;
}

// The report as JSON text; throws Failure when the file cannot be read or holds no DV.
std::string ScanReportText(const std::string& path, bool bitstreamCheck, bool notableOnly, int threads) {
    auto source = OpenInput(path, /*readAhead=*/true);
    const int workers = Workers(threads);
    std::vector<std::unique_ptr<difkit::DVQcScratch>> scratch;
    for (int i = 0; i < workers; ++i) scratch.push_back(std::make_unique<difkit::DVQcScratch>());
    difkit::DVQcOptions options;
    options.bitstreamCheck = bitstreamCheck;
    const std::string generator = std::string("difkit ") + DIFKIT_PYTHON_VERSION;
    std::string text = QcReportHeadJson(generator, path, bitstreamCheck, notableOnly)
                           .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    text.pop_back();  // the closing brace: the frames and the summary follow
    text += ",\"frames\":[";
    difkit::DVQcSummary summary;
    bool first = true;
    const auto deliver = [&](QcJob& j) {
        summary.Add(j.qc.get());
        if (notableOnly && !j.qc->Notable()) return;
        text += first ? "\n" : ",\n";
        AppendQcFrameJson(&text, *j.qc);
        first = false;
    };
    FramePipeline<QcJob> pipeline(
        workers, [&](int w, QcJob& j) { AnalyseJob(options, scratch[static_cast<size_t>(w)].get(), j); });
    PipelineInput input(source.get());
    std::vector<std::string> warnings;
    Frame f;
    int64_t read = -1;
    while (input.Next(&f)) {
        input.TakeWarnings(&warnings);
        warnings.clear();
        QcJob job;
        job.index = ++read;
        job.frame = std::move(f);
        f = Frame();
        job.map = std::make_unique<difkit::DVDamageMap>();
        job.qc = std::make_unique<difkit::DVQcFrame>();
        pipeline.Submit(std::move(job), deliver);
    }
    pipeline.Finish(deliver);
    input.Finish();
    const nlohmann::json tail = QcReportTailJson(summary, true, read + 1, source->Container());
    return text + "\n]," + tail.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).substr(1) + "\n";
}

py::object Scan(const py::object& pathLike, bool bitstreamCheck, bool notableOnly, int threads) {
    if (threads < 0 || threads > difkit::DV_MAX_THREADS)
        throw py::value_error("threads must be 0 (all) to " + std::to_string(difkit::DV_MAX_THREADS));
    const std::string path = py::module_::import("os").attr("fspath")(pathLike).cast<std::string>();
    std::string text;
    {
        py::gil_scoped_release nogil;
        text = ScanReportText(path, bitstreamCheck, notableOnly, threads);
    }
    return py::module_::import("json").attr("loads")(text);
}

}  // namespace

py::object FrameQc(const PyFrame& f) {
    std::string text;
    {
        py::gil_scoped_release nogil;
        text = FrameQcText(f);
    }
    return py::module_::import("json").attr("loads")(text);
}

void BindScan(py::module_& m) {
    m.def("scan", &Scan, py::arg("path"), py::kw_only(), py::arg("bitstream_check") = true,
          py::arg("notable_only") = false, py::arg("threads") = 0, R"doc(
The QC report of the file at `path` as a dict: the object `difkit scan FILE --report
OUT.json` writes (docs/qc-report.schema.json): schema_version, generator, file, the
options, "frames" (one record per frame, as Frame.qc gives it), the verdict and its cause,
totals, percentages, runs, recordings, breaks, complete, container and frame_count.

bitstream_check: check every macroblock's bitstream (`--no-bitstream-check` when False).
notable_only: list only the frames with something to report (`--notable-only`).
threads: frames analysed at once (0: a worker per processor).
Raises NotDVError when the file holds no DV, OSError when it cannot be read.)doc");
}
#else
py::object FrameQc(const PyFrame&) {
    throw py::value_error("this difkit was built without nlohmann-json, which Frame.qc needs");
}
void BindScan(py::module_&) {}
#endif

}  // namespace difkit_python
