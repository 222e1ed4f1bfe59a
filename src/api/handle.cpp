// SPDX-License-Identifier: BSD-2-Clause
// Table set-up and the decoder handle: creation and destruction.
#include <difkit/difkit.h>

#include <new>

#include "driver/conceal.h"
#include "driver/driver.h"
#include "decode/tables_init.h"

extern "C" {

DIFKIT_API void InitDVDec(void) {
    try {
        difkit::DVInitTables();
    } catch (...) {
        // Table construction allocates nothing that can throw; nothing may cross the C ABI.
    }
}

DIFKIT_API DVDecHandle* DVNewDec(void) {
    DVDecHandle* handle = new (std::nothrow) DVDecHandle{};
    if (!handle) return nullptr;
    handle->threadSlots = new (std::nothrow) difkit::DVThreadSlot[difkit::DV_MAX_THREADS]();
    if (!handle->threadSlots) {
        delete handle;
        return nullptr;
    }
    handle->lock = difkit::DVLockCreate();
    if (!handle->lock) {
        delete[] handle->threadSlots;
        delete handle;
        return nullptr;
    }
    return handle;
}

DIFKIT_API void DVDoneDec(DVDecHandle* handle) {
    if (!handle) return;
    try {
        // Stopping the workers needs no lock: the caller guarantees that no decode runs.
        difkit::DVStopWorkers(handle->threadSlots);
    } catch (...) {}
    delete[] handle->threadSlots;
    difkit::DVWorkBufferRelease(&handle->workBuffer);
    difkit::DVHandleDamageFree(handle->damage);
    difkit::DVLockDestroy(handle->lock);
    delete handle;
}

}  // extern "C"
