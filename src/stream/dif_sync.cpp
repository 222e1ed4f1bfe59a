// Finding and checking runs of DIF blocks.
#include "stream/dif_sync.h"

namespace difkit {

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
    size_t at = from;
    for (; at + run <= window.Size(); ++at) {
        // Cheap filter first: reserved bits of bytes 0 and 1, section type 0..4.
        const uint8_t b0 = window.At(at);
        if (!(b0 & 0x10) || (b0 >> 5) > 4 || (window.At(at + 1) & 0x03) != 0x03) continue;
        if (DVSyncRunAt(window, at, first)) {
            *checked = at;
            return at;
        }
    }
    *checked = at;
    return window.Size();
}

}  // namespace difkit
