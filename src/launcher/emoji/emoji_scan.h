#pragma once
// Finds emoji sequences in UTF-8 text so the launcher can draw each one as a
// single colour picture. Pure functions over the bytes given: no state, no
// allocation. Which code points start an emoji comes from fixed tables here,
// never from the fonts.

#include <cstddef>
#include <cstdint>

extern "C" {

// Searches text[start, len) for the first emoji sequence. Returns 1 with its
// byte offset (from the start of the text) and byte length; returns 0 and
// leaves both outputs untouched when there is none, when start is not below
// len, or when a pointer is null. Scan a line by calling again with start at
// the end of the previous sequence.
int vantry_emoji_scan(const char* text, std::size_t len, std::size_t start, std::size_t* out_start,
                      std::size_t* out_len);
}

namespace halvex::launcher::emoji {

// Decodes one code point at p (n >= 1 bytes available) and returns its byte
// length, 1 to 4. Lenient: only the lead byte's form, the continuation bytes'
// form and the bytes remaining are checked; anything else is U+FFFD, length 1.
std::size_t utf8_decode(const unsigned char* p, std::size_t n, std::uint32_t* cp);

// Byte length of the single emoji element (keycap, flag pair, base with its
// presentation selector, skin tone and tag run) that begins exactly at p, or
// 0 when none begins there.
std::size_t scan_element(const unsigned char* p, std::size_t n);

}  // namespace halvex::launcher::emoji
