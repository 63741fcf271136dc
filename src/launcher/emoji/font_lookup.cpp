#include "launcher/emoji/font_lookup.h"

#include <fontconfig/fontconfig.h>

namespace halvex::launcher::emoji {

std::string find_colour_emoji_font() {
    if (!FcInit()) return {};
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return {};
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kEmojiFamily));
    FcPatternAddBool(pattern, FC_COLOR, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return {};
    // fontconfig always names some font; without a colour one there is none.
    std::string path;
    FcBool colour = FcFalse;
    FcChar8* file = nullptr;
    if (FcPatternGetBool(match, FC_COLOR, 0, &colour) == FcResultMatch && colour &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr)
        path = reinterpret_cast<const char*>(file);
    FcPatternDestroy(match);
    return path;
}

}  // namespace halvex::launcher::emoji
