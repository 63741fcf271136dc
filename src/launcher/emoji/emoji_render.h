#pragma once
// Turns one emoji sequence (as found by vantry_emoji_scan) into a colour
// picture of a requested height for the launcher's font atlas. Country flags
// come from the flag sheet when it has them; everything else from the
// platform back end (FreeType and HarfBuzz over the system's colour emoji
// font). UI thread only.

#include <cstddef>

#include "launcher/emoji/emoji_bitmap.h"

extern "C" {

// 1 when out holds a picture. Bad arguments (null text or out, zero length,
// px of 0 or less) return 0 and leave out untouched; otherwise out is zeroed
// first. A regional-indicator pair the flag sheet holds is drawn from the
// sheet; anything else needs the back end, which is probed once.
int vantry_emoji_render(const char* text, std::size_t len, int px, EmojiBitmap* out);
// Probes the back end once (U+1F600 at 16 pixels) and returns 1 when it works.
int vantry_emoji_backend_available(void);
// Probes once, then "freetype" when the back end works, else "none".
const char* vantry_emoji_backend_name(void);
}

namespace halvex::launcher::emoji {

// Forgets the probe and the back end's font, as at process start (test
// seam); font_path is handed to reset_freetype_backend.
void reset_emoji_backend(const char* font_path);

}  // namespace halvex::launcher::emoji
