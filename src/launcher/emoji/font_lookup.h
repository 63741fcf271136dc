#pragma once
// Finds the system's colour emoji font through fontconfig.

#include <string>

namespace halvex::launcher::emoji {

// The family asked for; fontconfig may answer with another colour font.
inline constexpr const char* kEmojiFamily = "Noto Color Emoji";

// Path of the best colour font fontconfig knows for kEmojiFamily, or empty
// when fontconfig cannot start or its best match is not a colour font.
std::string find_colour_emoji_font();

}  // namespace halvex::launcher::emoji
