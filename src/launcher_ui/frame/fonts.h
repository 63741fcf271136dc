#pragma once
// The launcher's fonts and style: the interface font with Japanese and
// symbol glyphs merged in and the colour emoji sprites as custom glyphs, at
// the theme's size and the window's density, and the ImGui style made from
// the theme. Needs a current ImGui context with the OpenGL 3 back end.

#include <string>

#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

// A font file and the face inside it (font collections hold several).
struct FontFile {
    std::string path;  // empty: not found
    int index = 0;
};

// The interface's fonts: "LatoLatin-Regular.ttf", "NotoSansJP-Subset.ttf"
// and "NotoSansSymbols2-Regular.ttf" from the launcher's "assets/fonts",
// else the Lato, Noto Sans CJK JP and Noto Sans Symbols2 faces the Debian
// font packages install, found through fontconfig.
struct FontSet {
    FontFile main;
    FontFile japanese;
    FontFile symbols;
};

FontSet resolve_fonts();
// The fontconfig face of `family` with `style` ("" for any), or nothing when
// fontconfig's best match is another family.
FontFile find_system_font(const char* family, const char* style);

// Rebuilds the font atlas and the style for the theme at density `ui_scale`
// (1 when not above 0): main font (the built-in one when it cannot be
// loaded), merged fonts that can be read, emoji sprites, the atlas texture
// again. Prints the emoji back end line on the first rebuild of the process.
void apply_scale(const LauncherTheme& theme, float ui_scale, const FontSet& fonts);

// The style the theme gives (the dark preset under it).
void apply_theme_style(const LauncherTheme& theme);

}  // namespace halvex::launcher_ui
