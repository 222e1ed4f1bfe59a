// SPDX-License-Identifier: BSD-2-Clause
// One-time construction of the process-wide decoding tables.
#pragma once

namespace difkit {

// Builds every computed table once per process; concurrent callers wait until the
// first call has finished. Later calls return at once.
void DVInitTables();

}  // namespace difkit
