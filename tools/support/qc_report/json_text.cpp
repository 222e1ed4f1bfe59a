// SPDX-License-Identifier: BSD-2-Clause
// JSON text builder.
#include "support/qc_report/json_text.h"

#include <cstdio>

namespace difkit_support {

void JsonText::Comma() {
    if (!first_) out_->push_back(',');
    first_ = false;
}

JsonText& JsonText::Key(const char* key) {
    Comma();
    out_->push_back('"');
    out_->append(key);
    out_->append("\":");
    first_ = true;  // the value follows without a comma
    return *this;
}

JsonText& JsonText::Begin() {
    Comma();
    out_->push_back('{');
    first_ = true;
    return *this;
}

JsonText& JsonText::End() {
    out_->push_back('}');
    first_ = false;
    return *this;
}

JsonText& JsonText::BeginArray() {
    Comma();
    out_->push_back('[');
    first_ = true;
    return *this;
}

JsonText& JsonText::EndArray() {
    out_->push_back(']');
    first_ = false;
    return *this;
}

JsonText& JsonText::Uint(uint64_t v) {
    Comma();
    char b[24];
    out_->append(b, static_cast<size_t>(std::snprintf(b, sizeof b, "%llu", static_cast<unsigned long long>(v))));
    return *this;
}

JsonText& JsonText::Int(int64_t v) {
    Comma();
    char b[24];
    out_->append(b, static_cast<size_t>(std::snprintf(b, sizeof b, "%lld", static_cast<long long>(v))));
    return *this;
}

JsonText& JsonText::Bool(bool v) {
    Comma();
    out_->append(v ? "true" : "false");
    return *this;
}

JsonText& JsonText::Null() {
    Comma();
    out_->append("null");
    return *this;
}

JsonText& JsonText::Double(double v) {
    Comma();
    char b[40];
    out_->append(b, static_cast<size_t>(std::snprintf(b, sizeof b, "%.6f", v)));
    return *this;
}

JsonText& JsonText::String(const char* s) {
    if (!s) return Null();
    Comma();
    out_->push_back('"');
    out_->append(s);
    out_->push_back('"');
    return *this;
}

JsonText& JsonText::Text(const std::string& s) { return s.empty() ? Null() : String(s.c_str()); }

}  // namespace difkit_support
