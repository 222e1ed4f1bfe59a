// Placeholder: replaced by the code tables.
#include "decode/segment.h"

namespace difkit {
void DVBuildVlcTables() {}
}  // namespace difkit
