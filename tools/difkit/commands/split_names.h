// SPDX-License-Identifier: BSD-2-Clause
// The output names of difkit split: PATTERN's placeholders filled in per part, the kind of
// output its extension chooses, and the checks that two parts never share a name.
#pragma once

#include <string>
#include <vector>

#include "commands/split_plan.h"

namespace difkit_cli {

enum class SplitOutputKind { kRaw, kMov, kMkv, kAvi };

// The output kind of the pattern's extension (.dv, .dif, .mov, .mkv, .avi, any case);
// throws Failure(kExitUsage) for any other.
SplitOutputKind SplitKindOf(const std::string& pattern);

// Checks the pattern's placeholders ({n}, {n:03}, {recdate}, {rectime}, {tc}, {type},
// {stem}); throws Failure(kExitUsage) for an unknown one or an unclosed brace.
void CheckSplitPattern(const std::string& pattern);

// The name of part `number` (from 1) of the input `input`. Values a part lacks are
// written as "nodate", "notime" and "notc".
std::string SplitPartName(const std::string& pattern, int number, const SplitPart& part, const std::string& input);

// Names for all parts; throws Failure(kExitUsage) when two parts would get one name.
std::vector<std::string> SplitPartNames(const std::string& pattern, const std::vector<SplitPart>& parts,
                                        const std::string& input);

}  // namespace difkit_cli
