#include "launcher/emoji/font_lookup.h"

#include <fontconfig/fontconfig.h>

namespace halvex::launcher::emoji {

std::string find_colour_emoji_font() {
    // A configuration of our own, destroyed after the one question: the
    // lookup runs once per process and leaves no fontconfig state behind.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) return {};
    std::string path;
    if (FcPattern* pattern = FcPatternCreate(); pattern != nullptr) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kEmojiFamily));
        FcPatternAddBool(pattern, FC_COLOR, FcTrue);
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config, pattern, &result);
        FcPatternDestroy(pattern);
        // fontconfig always names some font; without a colour one there is none.
        FcBool colour = FcFalse;
        FcChar8* file = nullptr;
        if (match != nullptr && FcPatternGetBool(match, FC_COLOR, 0, &colour) == FcResultMatch && colour &&
            FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr)
            path = reinterpret_cast<const char*>(file);
        if (match != nullptr) FcPatternDestroy(match);
    }
    FcConfigDestroy(config);
    return path;
}

}  // namespace halvex::launcher::emoji
