/*
 * Routes an emoji sequence to the flag sheet or to the FreeType back end. The back end is tried
 * once with a test glyph, and s_probed and s_backend keep the outcome for later calls until a
 * reset.
 */
#include "launcher/emoji/emoji_render.h"

#include "launcher/emoji/freetype_backend.h"
#include "launcher/flags/flag_sheet.h"

namespace {

bool s_probed = false;
int s_backend = 0;  // 1 when the back end drew the probe

// Runs at most once per process; a failure is never retried.
void probe() {
    if (s_probed) return;
    s_probed = true;
    EmojiBitmap bmp{};
    // The four bytes are U+1F600 in UTF-8; the picture is thrown away and only success is kept.
    s_backend = vantry_emoji_render_freetype("\xF0\x9F\x98\x80", 4, 16, &bmp) ? 1 : 0;
    vantry_emoji_free(&bmp);
}

}  // namespace

extern "C" int vantry_emoji_render(const char* text, std::size_t len, int px, EmojiBitmap* out) {
    if (text == nullptr || len == 0 || px <= 0 || out == nullptr) return 0;
    *out = EmojiBitmap{};
    char first = 0, second = 0;
    // Flags are settled before the probe, so they need no working font. If the sheet's render
    // fails, that result is returned without trying the back end.
    if (vantry_emoji_flags_code(text, len, &first, &second) && vantry_emoji_flags_has(first, second))
        return vantry_emoji_flags_render(first, second, px, out);
    probe();
    if (s_backend == 0) return 0;
    return vantry_emoji_render_freetype(text, len, px, out);
}

extern "C" int vantry_emoji_backend_available(void) {
    probe();
    return s_backend;
}

extern "C" const char* vantry_emoji_backend_name(void) {
    probe();
    return s_backend ? "freetype" : "none";
}

namespace halvex::launcher::emoji {

void reset_emoji_backend(const char* font_path) {
    s_probed = false;
    s_backend = 0;
    reset_freetype_backend(font_path);
}

}  // namespace halvex::launcher::emoji
