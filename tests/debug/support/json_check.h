#pragma once
// Whether a reply is one valid JSON text: parsed by the project's JSON
// reader, and valid UTF-8 throughout (the reader itself passes bytes above
// 127 through unchecked).

#include <string>
#include <string_view>

#include "host/touch/json_reader.h"

namespace halvex::debug::testing {

inline bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

inline bool is_json(const std::string& text, std::string* why = nullptr) {
    json::Value v;
    std::string error;
    if (!json::parse(text, v, error)) {
        if (why) *why = error;
        return false;
    }
    if (!valid_utf8(text)) {
        if (why) *why = "not UTF-8";
        return false;
    }
    return v.kind == json::Value::Kind::object;
}

}  // namespace halvex::debug::testing
