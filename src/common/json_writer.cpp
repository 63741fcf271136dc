/*
 * Appends JSON text to a caller's string: free functions escape strings and format numbers, and a
 * writer class adds the punctuation. Each key, value and opening bracket passes through
 * separate(), which decides on the comma from two flags; values and closing brackets then set
 * need_comma_ for whatever follows. The writer keeps no stack and checks no nesting, so the caller
 * must pair begin and end calls and put key() before each value inside an object.
 */
#include "common/json_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace halvex::common {

void json_append_escaped(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char ch : s) {
        // char may be signed; the unsigned copy keeps bytes from 0x80 up out of the control range
        // below and makes the nibbles valid indexes.
        const auto u = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20 || u == 0x7F) {
                    out += "\\u00";
                    out += kHex[u >> 4];
                    out += kHex[u & 15];
                } else {
                    out += ch;
                }
        }
    }
}

namespace {

// Length of the well-formed UTF-8 sequence that starts at s[i], 0 when the
// byte there does not start one (overlong forms, surrogates and code points
// above U+10FFFF are not well-formed).
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    // Tests the bound before reading, so a sequence cut off by the end of the text counts as
    // malformed.
    const auto cont = [&](std::size_t k) { return i + k < s.size() && (b(k) & 0xC0) == 0x80; };
    const unsigned lead = b(0);
    // Leads C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) return cont(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (lead == 0xE0 && b(1) < 0xA0) return 0;   // overlong
        if (lead == 0xED && b(1) >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (lead == 0xF0 && b(1) < 0x90) return 0;   // overlong
        if (lead == 0xF4 && b(1) >= 0x90) return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

}  // namespace

void json_append_escaped_bytes(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t i = 0;
    while (i < s.size()) {
        const auto u = static_cast<unsigned char>(s[i]);
        if (u < 0x80) {
            json_append_escaped(out, s.substr(i, 1));
            ++i;
            continue;
        }
        const std::size_t n = utf8_sequence_length(s, i);
        if (n == 0) {
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 15];
            ++i;
        } else {
            out.append(s.data() + i, n);
            i += n;
        }
    }
}

void json_append_string(std::string& out, std::string_view s) {
    out += '"';
    json_append_escaped(out, s);
    out += '"';
}

void json_append_number(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[32];
    // The shortest %.*g that reads back exactly; 17 digits always does.
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    out += buf;
}

void JsonWriter::separate() {
    // A value right after its key takes no comma, because key() has already placed the one before
    // the name. The flag is used up here, so it covers one value only.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (need_comma_) out_ += ',';
}

JsonWriter& JsonWriter::begin_object() {
    separate();
    out_ += '{';
    need_comma_ = false;
    return *this;
}

JsonWriter& JsonWriter::end_object() {
    out_ += '}';
    // The closed container is itself an element of its parent, so the parent now needs a comma
    // before its next one. That is why a single flag serves all levels.
    need_comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::begin_array() {
    separate();
    out_ += '[';
    need_comma_ = false;
    return *this;
}

JsonWriter& JsonWriter::end_array() {
    out_ += ']';
    need_comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    separate();
    json_append_string(out_, name);
    out_ += ':';
    after_key_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view s) {
    separate();
    json_append_string(out_, s);
    need_comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(bool b) {
    separate();
    out_ += b ? "true" : "false";
    need_comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::int64_t v) {
    separate();
    out_ += std::to_string(v);
    need_comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::uint64_t v) {
    separate();
    out_ += std::to_string(v);
    need_comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(double v) {
    separate();
    json_append_number(out_, v);
    need_comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::null() {
    separate();
    out_ += "null";
    need_comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json) {
    separate();
    // Copied unchecked: the text must be exactly one complete JSON value, or the surrounding
    // document breaks.
    out_ += json;
    need_comma_ = true;
    return *this;
}

}  // namespace halvex::common
