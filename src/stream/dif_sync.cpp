// SPDX-License-Identifier: BSD-2-Clause
// Finding and checking runs of DIF blocks.
#include "stream/dif_sync.h"

namespace difkit {
namespace {

// Bytes 0 and 1 of an ID that some block may have: reserved bit 4 set and section type
// 0..4; reserved bits 1-0 set and sequence number 0..11.
struct IdByteTable {
    uint8_t ok[256];
    explicit IdByteTable(int byte) {
        for (int b = 0; b < 256; ++b)
            ok[b] = byte == 0 ? ((b & 0x10) && (b >> 5) <= 4) : ((b & 0x03) == 0x03 && (b >> 4) < 12);
    }
};
const IdByteTable kIdByte0(0);
const IdByteTable kIdByte1(1);

}  // namespace

bool DVFollows(const DVBlockPlace& p, const uint8_t* id) {
    if (p.position + 1 < DV_SEQUENCE_BLOCKS) return DVKeyOf(id) == DVKeyAt({p.channel, p.sequence, p.position + 1});
    DVBlockPlace n;
    if (!DVPlaceOf(id, &n) || n.position > 1) return false;
    if (n.channel == p.channel && n.sequence == p.sequence + 1) return true;
    return n.sequence == 0 && (n.channel == p.channel + 1 || n.channel == 0);
}

bool DVSyncRunAt(const DVByteWindow& window, size_t at, DVBlockPlace* first) {
    uint8_t scratch[3];
    DVBlockPlace p;
    if (!DVPlaceOf(window.Bytes(at, 3, scratch), &p)) return false;
    *first = p;
    for (int k = 1; k < DV_SYNC_BLOCKS; ++k) {
        const uint8_t* id = window.Bytes(at + k * DV_BLOCK_BYTES, 3, scratch);
        if (!DVFollows(p, id)) return false;
        DVPlaceOf(id, &p);
    }
    return true;
}

size_t DVFindSync(const DVByteWindow& window, size_t from, DVBlockPlace* first, size_t* checked) {
    const size_t run = DV_SYNC_BLOCKS * DV_BLOCK_BYTES;
    const size_t size = window.Size();
    size_t at = from;
    auto found = [&](size_t where) {
        *checked = where;
        return where;
    };
    // Positions in the kept bytes, whose run may straddle into the chunk.
    for (; at < window.keptBytes && at + run <= size; ++at) {
        const uint8_t b0 = window.At(at);
        if (!kIdByte0.ok[b0] || !kIdByte1.ok[window.At(at + 1)]) continue;
        if (DVSyncRunAt(window, at, first)) return found(at);
    }
    // Positions in the chunk: a plain scan of its bytes that tests the fixed bits of the
    // first two IDs of the run at once, without branches.
    if (at >= window.keptBytes && at + run <= size) {
        const uint8_t* c = window.chunk;
        const size_t last = window.chunkBytes - run;
        for (size_t i = at - window.keptBytes; i <= last; ++i) {
            if (!(kIdByte0.ok[c[i]] & kIdByte1.ok[c[i + 1]] & kIdByte0.ok[c[i + 80]] & kIdByte1.ok[c[i + 81]]))
                continue;
            if (DVSyncRunAt(window, i + window.keptBytes, first)) return found(i + window.keptBytes);
        }
        at = window.keptBytes + last + 1;
    }
    *checked = at;
    return size;
}

}  // namespace difkit
