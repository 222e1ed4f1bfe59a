// Placeholder: replaced by the dequantisation tables.
#include "decode/block.h"

namespace difkit {
void DVBuildDequantTables() {}
}  // namespace difkit
