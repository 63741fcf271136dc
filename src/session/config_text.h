#pragma once
// Text helpers shared by the configuration reader, the command line and the
// environment switches of the session.

#include <cstdint>
#include <string>
#include <string_view>

namespace halvex {

// Copy without leading and trailing white space (blank, tab, line feed,
// vertical tab, form feed, carriage return).
std::string trim(std::string_view text);

// Every byte through tolower.
std::string lower_ascii(std::string text);

// A whole signed integer with the base taken from its prefix ("0x"
// hexadecimal, a leading "0" octal, else decimal); leading white space and a
// sign are accepted. Values beyond the signed 32-bit range give the nearest
// limit. False, and *out untouched, unless the whole text is one number.
bool parse_int(std::string_view text, int* out);

// A CRC-32 written in hexadecimal with or without "0x"/"0X": the number when
// the rest is one hexadecimal number of at most 0xFFFFFFFF, else 0 (no
// expectation); an empty text is 0.
std::uint32_t parse_crc32_hex(std::string_view text);

// Exactly "true" or "1"; every other text is false.
bool parse_bool(std::string_view text);

}  // namespace halvex
