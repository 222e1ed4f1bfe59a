// SPDX-License-Identifier: BSD-2-Clause
#include "decode/tables_init.h"

#include <mutex>

#include "decode/block.h"

namespace difkit {

void DVInitTables() {
    static std::once_flag once;
    std::call_once(once, [] { DVBuildDequantTables(); });
}

}  // namespace difkit
