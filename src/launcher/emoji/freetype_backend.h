#pragma once
// The platform back end of the emoji rasteriser on Linux: the colour emoji
// font found through fontconfig (colour bitmap strikes or colour outlines),
// loaded with FreeType and shaped with HarfBuzz, so ZWJ, keycap, tag and
// skin-tone sequences become the font's single ligature glyphs.

#include <cstddef>

#include "launcher/emoji/emoji_bitmap.h"

extern "C" {

// Draws the text px pixels high (the font's line box scaled to px), as wide
// as its shaped advance. Returns 1 with out holding the picture. Bad
// arguments (null text or out, zero length, px of 0 or less) return 0 and
// leave out untouched; every other failure returns 0 with out zeroed: no
// colour font, a code point the font lacks, or a picture wider or taller
// than 1024 pixels. The font is set up on the first call; when that fails,
// every later call fails too.
int vantry_emoji_render_freetype(const char* text, std::size_t len, int px, EmojiBitmap* out);
// "freetype" once the font has been set up successfully, else "none".
const char* vantry_emoji_freetype_name(void);
}

namespace halvex::launcher::emoji {

// Closes the font and forgets the set-up, as at process start (test seam).
// A non-null font_path replaces the fontconfig lookup from then on: a file
// that is missing or no colour font leaves the back end without a font;
// null restores the lookup.
void reset_freetype_backend(const char* font_path);

}  // namespace halvex::launcher::emoji
