// SPDX-License-Identifier: BSD-2-Clause
// Checks of a report page's text, shared by the writer's tests and the browser test.
#pragma once

#include <string>

namespace difkit_test {

// "" when the page's elements nest and close properly (script and style content skipped,
// void elements allowed, every '<' in text starts a tag); otherwise what is wrong.
std::string HtmlNestingError(const std::string& page);

// "" when the page reaches for nothing outside itself (no http, every src a data: URI, no
// link, import or url() to another file); otherwise what it reaches for.
std::string ExternalReference(const std::string& page);

}  // namespace difkit_test
