/*
 * Finds the next emoji in UTF-8 text and reports its byte range. scan_element recognises one
 * element by its first code point and hands keycaps and default-emoji bases to their own helpers;
 * the outer scan then glues elements joined by U+200D into one range. Throughout, a length of 0
 * means no match, and offsets count bytes, not characters.
 */
#include "launcher/emoji/emoji_scan.h"

#include "launcher/emoji/emoji_codepoints.h"

namespace halvex::launcher::emoji {
namespace {

constexpr bool is_continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The code point that starts at offset `at`, or length 0 when no bytes remain.
std::size_t next_at(const unsigned char* p, std::size_t n, std::size_t at, std::uint32_t* cp) {
    if (at >= n) return 0;
    return utf8_decode(p + at, n - at, cp);
}

// Keycap: base, optional U+FE0F, then U+20E3 is required and ends the element.
std::size_t keycap_element(const unsigned char* p, std::size_t n, std::size_t pos) {
    std::uint32_t cp = 0;
    std::size_t l = next_at(p, n, pos, &cp);
    if (l != 0 && cp == kVariationSelect16) {
        pos += l;
        l = next_at(p, n, pos, &cp);
    }
    // "1", U+FE0F, U+20E3 measures 1 + 3 + 3 = 7 bytes. Without the keycap mark the result is 0,
    // so ordinary digits stay text.
    return (l != 0 && cp == kKeycapMark) ? pos + l : 0;
}

// Emoji-presentation base: optional U+FE0F, optional skin tone, optional
// tag run closed by the cancel tag (an unclosed run is not taken).
std::size_t presentation_element(const unsigned char* p, std::size_t n, std::uint32_t c0, std::size_t pos) {
    std::uint32_t cp = 0;
    std::size_t l = next_at(p, n, pos, &cp);
    if (l != 0 && cp == kVariationSelect16) {
        pos += l;
        l = next_at(p, n, pos, &cp);
    }
    if (l != 0 && is_skin_tone(cp)) {
        // Two modifiers in a row are two emoji, not one modified one.
        if (is_skin_tone(c0)) return pos;
        pos += l;
    }
    // q runs ahead over the tags while pos stays behind, so an unclosed run is dropped by
    // returning pos.
    std::size_t q = pos;
    bool tags = false;
    for (;;) {
        l = next_at(p, n, q, &cp);
        if (l == 0) break;
        if (is_tag(cp)) {
            q += l;
            tags = true;
            continue;
        }
        // A cancel tag with no tag before it is not part of the element.
        if (cp == kCancelTag && tags) return q + l;
        break;
    }
    return pos;
}

}  // namespace

// Needs n of at least 1, as p[0] is read unchecked. A stray, truncated or otherwise unmatched byte
// yields U+FFFD with length 1, so the length is never 0 and callers that step by it must advance.
// F0 9F 98 80 gives 0x1F000 + 0x600 = U+1F600.
std::size_t utf8_decode(const unsigned char* p, std::size_t n, std::uint32_t* cp) {
    const unsigned char b0 = p[0];
    if (b0 < 0x80) {
        *cp = b0;
        return 1;
    }
    if (b0 >= 0xC0 && b0 <= 0xDF && n >= 2 && is_continuation(p[1])) {
        *cp = (static_cast<std::uint32_t>(b0 & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF && n >= 3 && is_continuation(p[1]) && is_continuation(p[2])) {
        *cp = (static_cast<std::uint32_t>(b0 & 0x0F) << 12) | (static_cast<std::uint32_t>(p[1] & 0x3F) << 6) |
              (p[2] & 0x3F);
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF7 && n >= 4 && is_continuation(p[1]) && is_continuation(p[2]) &&
        is_continuation(p[3])) {
        *cp = (static_cast<std::uint32_t>(b0 & 0x07) << 18) |
              (static_cast<std::uint32_t>(p[1] & 0x3F) << 12) |
              (static_cast<std::uint32_t>(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        return 4;
    }
    *cp = 0xFFFD;
    return 1;
}

// Returns the byte length of the element at p, or 0 when none starts there. Joiners are left to
// the caller.
std::size_t scan_element(const unsigned char* p, std::size_t n) {
    if (n == 0) return 0;
    std::uint32_t c0 = 0;
    const std::size_t first = utf8_decode(p, n, &c0);
    if (is_keycap_base(c0)) return keycap_element(p, n, first);
    if (is_regional_indicator(c0)) {
        // A pair is a flag; nothing else attaches to indicators.
        std::uint32_t cp = 0;
        // A lone indicator is still an element. In a run of four, the first two form one flag and
        // the next scan takes the other two.
        const std::size_t l = next_at(p, n, first, &cp);
        return (l != 0 && is_regional_indicator(cp)) ? first + l : first;
    }
    if (is_presentation_base(c0)) return presentation_element(p, n, c0, first);
    if (is_text_base(c0)) {
        std::uint32_t cp = 0;
        std::size_t l = next_at(p, n, first, &cp);
        // Without the selector the character stays ordinary text.
        if (l == 0 || cp != kVariationSelect16) return 0;
        std::size_t pos = first + l;
        l = next_at(p, n, pos, &cp);
        if (l != 0 && is_skin_tone(cp)) pos += l;
        return pos;
    }
    return 0;
}

}  // namespace halvex::launcher::emoji

// To walk a whole string, pass out_start + out_len as the next start. Both outputs are left
// untouched when the result is 0.
extern "C" int vantry_emoji_scan(const char* text, std::size_t len, std::size_t start, std::size_t* out_start,
                                 std::size_t* out_len) {
    using namespace halvex::launcher::emoji;
    if (text == nullptr || out_start == nullptr || out_len == nullptr) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    std::size_t pos = start;
    while (pos < len) {
        const std::size_t element = scan_element(p + pos, len - pos);
        if (element == 0) {
            // No resynchronisation: a stray continuation byte is stepped over alone.
            std::uint32_t cp = 0;
            pos += utf8_decode(p + pos, len - pos, &cp);
            continue;
        }
        std::size_t end = pos + element;
        while (end < len) {
            std::uint32_t cp = 0;
            const std::size_t joiner = utf8_decode(p + end, len - end, &cp);
            // A joiner counts only when a complete element follows, so a trailing one stays
            // outside the range.
            if (cp != kZeroWidthJoiner || end + joiner >= len) break;
            const std::size_t next = scan_element(p + end + joiner, len - end - joiner);
            if (next == 0) break;
            // Two four-byte emoji around the three-byte joiner grow end from 4 to 11, and the loop
            // goes on to look for another joiner.
            end += joiner + next;
        }
        *out_start = pos;
        *out_len = end - pos;
        return 1;
    }
    return 0;
}
