// SPDX-License-Identifier: BSD-2-Clause
// A small JSON text builder for output written per frame, where building a JSON value
// tree for every frame would cost more than the frame's analysis. Keys and strings are
// given as plain ASCII without characters that need escaping (the writers' own names and
// values); commas are placed by the builder.
#pragma once

#include <cstdint>
#include <string>

namespace difkit_support {

class JsonText {
public:
    explicit JsonText(std::string* out) : out_(out) {}

    JsonText& Key(const char* key);  // "key": (then a value)
    JsonText& Begin();               // {
    JsonText& End();                 // }
    JsonText& BeginArray();          // [
    JsonText& EndArray();            // ]
    JsonText& Uint(uint64_t v);
    JsonText& Int(int64_t v);
    JsonText& Bool(bool v);
    JsonText& Null();
    JsonText& Double(double v);            // up to 6 decimals
    JsonText& String(const char* s);       // null for a null pointer
    JsonText& Text(const std::string& s);  // null when empty

private:
    void Comma();
    std::string* out_;
    bool first_ = true;  // no comma before the next value or key
};

}  // namespace difkit_support
