#pragma once
// The fixed code point sets that decide where an emoji element may begin.

#include <cstdint>

namespace halvex::launcher::emoji {

inline constexpr std::uint32_t kVariationSelect16 = 0xFE0F;  // emoji presentation selector
inline constexpr std::uint32_t kKeycapMark = 0x20E3;         // combining enclosing keycap
inline constexpr std::uint32_t kZeroWidthJoiner = 0x200D;
inline constexpr std::uint32_t kCancelTag = 0xE007F;

// '#', '*' and the digits, which become keycaps with U+20E3.
bool is_keycap_base(std::uint32_t cp);
// U+1F1E6..U+1F1FF, the letters A to Z of flag pairs.
bool is_regional_indicator(std::uint32_t cp);
// U+1F3FB..U+1F3FF (Fitzpatrick types 1-2 to 6).
bool is_skin_tone(std::uint32_t cp);
// U+E0020..U+E007E; U+E007F (cancel tag) ends a run of them.
bool is_tag(std::uint32_t cp);
// Code points drawn as emoji by default: an element by themselves.
bool is_presentation_base(std::uint32_t cp);
// Code points drawn as text by default: an element only with U+FE0F after them.
bool is_text_base(std::uint32_t cp);

}  // namespace halvex::launcher::emoji
