#pragma once
// Whether a reply is one valid JSON text: parsed by the project's JSON
// reader, and valid UTF-8 throughout (the reader itself passes bytes above
// 127 through unchecked).

#include <cstdint>
#include <string>
#include <string_view>

#include "common/json_reader.h"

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

// The whole-number member `key` of a JSON reply; ~0 when the reply is not
// JSON or has no such member.
inline std::uint64_t reply_number(const std::string& reply, const char* key) {
    json::Value v;
    std::string error;
    std::uint64_t n = ~0ull;
    if (json::parse(reply, v, error) && v.get(key) != nullptr && !v.get(key)->exact_unsigned(n)) n = ~0ull;
    return n;
}

}  // namespace halvex::debug::testing
