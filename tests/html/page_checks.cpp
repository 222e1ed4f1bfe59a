// SPDX-License-Identifier: BSD-2-Clause
#include "html/page_checks.h"

#include <cctype>
#include <set>
#include <vector>

namespace difkit_test {

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::string HtmlNestingError(const std::string& page) {
    static const std::set<std::string> kVoid = {"meta", "img", "br", "input", "link", "hr", "wbr", "source"};
    std::vector<std::string> open;
    size_t i = 0;
    while ((i = page.find('<', i)) != std::string::npos) {
        if (page.compare(i, 4, "<!--") == 0) {
            const size_t end = page.find("-->", i);
            if (end == std::string::npos) return "unclosed comment";
            i = end + 3;
            continue;
        }
        if (page.compare(i, 2, "<!") == 0) {  // the doctype
            i = page.find('>', i);
            if (i == std::string::npos) return "unclosed declaration";
            continue;
        }
        const bool closing = i + 1 < page.size() && page[i + 1] == '/';
        size_t n = i + (closing ? 2 : 1), e = n;
        while (e < page.size() && std::isalnum(static_cast<unsigned char>(page[e]))) ++e;
        if (e == n) return "a '<' that starts no tag at " + std::to_string(i) + ": " + page.substr(i, 40);
        const std::string name = Lower(page.substr(n, e - n));
        const size_t gt = page.find('>', e);
        if (gt == std::string::npos) return "unclosed tag " + name;
        i = gt + 1;
        if (closing) {
            if (open.empty() || open.back() != name)
                return "</" + name + "> closes " + (open.empty() ? std::string("nothing") : "<" + open.back() + ">");
            open.pop_back();
            continue;
        }
        if (kVoid.count(name)) continue;
        if (name == "script" || name == "style") {
            const size_t end = Lower(page.substr(i)).find("</" + name);
            if (end == std::string::npos) return "unclosed " + name;
            i += end;
        }
        open.push_back(name);
    }
    return open.empty() ? "" : "<" + open.back() + "> never closed";
}

std::string ExternalReference(const std::string& page) {
    const std::string lower = Lower(page);
    for (const char* word : {"http:", "https:", "<link", "@import", "//cdn", "<iframe", "<object", "<embed"})
        if (lower.find(word) != std::string::npos) return word;
    for (const char* attr : {"src=\"", "href=\"", "url("}) {
        for (size_t at = lower.find(attr); at != std::string::npos; at = lower.find(attr, at + 1)) {
            const std::string value = lower.substr(at + std::string(attr).size(), 12);
            const bool local = value.rfind("data:", 0) == 0 || (attr[0] == 'h' && value[0] == '#');
            if (!local) return std::string(attr) + value;
        }
    }
    return "";
}

}  // namespace difkit_test
