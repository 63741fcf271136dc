/*
 * Converts raw text into clean strings, numbers and truth values; both number parsers copy the
 * view, let the C library convert it, and accept the result only when the whole copy was used.
 */
#include "session/config_text.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace halvex {

std::string trim(std::string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    // On blank text b has reached e, so the length is 0 and the result is empty.
    return std::string(text.substr(b, e - b));
}

std::string lower_ascii(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool parse_int(std::string_view text, int* out) {
    const std::string copy(text);  // strtol needs a terminated string
    const char* begin = copy.c_str();
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(begin, &end, 0);
    // Refuses text without digits or with a tail: "12a" stops after 2 of 3 characters. An embedded
    // zero byte fails too, because strtol ends there while size() counts past it.
    if (end == begin || static_cast<std::size_t>(end - begin) != copy.size()) return false;
    // With a 64-bit long, 4000000000 arrives intact and is clamped here; a 32-bit long was already
    // clamped by strtol.
    if (v < INT_MIN) {
        *out = INT_MIN;
    } else if (v > INT_MAX) {
        *out = INT_MAX;
    } else {
        *out = static_cast<int>(v);
    }
    return true;
}

std::uint32_t parse_crc32_hex(std::string_view text) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    if (text.empty()) return 0;
    const std::string copy(text);
    const char* begin = copy.c_str();
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(begin, &end, 16);
    if (end == begin || static_cast<std::size_t>(end - begin) != copy.size()) return 0;
    // A negative text wraps beyond 0xFFFFFFFF and is refused with the rest.
    if (errno == ERANGE || v > 0xFFFFFFFFull) return 0;
    return static_cast<std::uint32_t>(v);
}

bool parse_bool(std::string_view text) {
    return text == "true" || text == "1";
}

}  // namespace halvex
