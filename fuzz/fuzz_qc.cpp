// SPDX-License-Identifier: BSD-2-Clause
// QC record target: any bytes as a frame in an exact-size copy, analysed with and
// without the bitstream check and fed to a summary; the record must stay consistent with
// itself, and marking its bitstream errors must stay inside the frame.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "decode/bit_error_marks.h"
#include "qc/qc_frame.h"
#include "qc/qc_summary.h"

namespace {

void CheckRecord(const difkit::DVQcFrame& f) {
    uint32_t left = 0, concealed = 0, bits = 0;
    for (int s = 0; s < f.sequences; ++s) {
        left += f.sequenceLeftOut[s], concealed += f.sequenceConcealed[s], bits += f.sequenceBitErrors[s];
        if (f.sequenceLeftOut[s] + f.sequenceConcealed[s] > f.sequenceMacroblocks[s]) std::abort();
    }
    if (left != f.leftOut || concealed != f.deckConcealed || bits != f.BitErrors()) std::abort();
    if (f.leftOut + f.deckConcealed > f.macroblocks || f.sequences > difkit::DV_MAX_DIF_SEQUENCES) std::abort();
    if (f.audioChannels > difkit::DV_QC_MAX_AUDIO_CHANNELS || f.audioPairs > difkit::DV_AUDIO_MAX_PAIRS) std::abort();
    for (int c = 0; c < f.audioChannels; ++c) {
        const difkit::DVQcAudioChannel& a = f.audio[c];
        if (a.errorSamples > a.samples || a.even + a.odd != a.errorSamples) std::abort();
    }
    if (f.timecodeDisagree > f.timecodeCopies || f.dateDisagree > f.dateCopies || f.timeDisagree > f.timeCopies)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static difkit::DVQcScratch* scratch = new difkit::DVQcScratch;
    std::vector<uint8_t> frame(data, data + size);  // exact size: overreads are caught
    difkit::DVQcSummary summary;
    for (bool check : {true, false}) {
        difkit::DVQcOptions options;
        options.bitstreamCheck = check;
        difkit::DVQcFrame f;
        difkit::DVQcAnalyseFrame(frame.data(), static_cast<uint32_t>(frame.size()), nullptr, options, scratch, &f);
        CheckRecord(f);
        summary.Add(&f);
    }
    if (summary.totals().frames != 2) std::abort();
    const uint32_t bytes = static_cast<uint32_t>(frame.size());
    if (scratch->bits.known)
        difkit::DVMarkBitErrors(frame.data(), bytes, difkit::DVDetectType(frame.data(), bytes, 0), scratch->bits);
    return 0;
}
