/*
 * Turns a short piece of text into one straight-alpha RGBA picture. The entry point checks its
 * arguments and calls render, which opens the font on first use, picks a size, shapes the text
 * with HarfBuzz, draws the glyphs with FreeType onto a canvas at the font's own size and scales
 * that canvas to the height asked for. The font handles and the outcome of opening them sit in one
 * static record shared by the calls, so calls must not overlap.
 */
#include "launcher/emoji/freetype_backend.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/emoji/box_resample.h"
#include "launcher/emoji/font_lookup.h"

namespace {

// Largest picture side handed out; longer runs fall back to plain text.
constexpr int kMaxPictureSide = 1024;
// Largest drawing surface at the font's own size (pixels), before scaling.
constexpr std::int64_t kMaxCanvasPixels = 16 * 1024 * 1024;

// tried and ok remember the one set-up attempt, so a failed lookup is not repeated on each draw
// until reset_freetype_backend clears them.
struct FreeTypeState {
    bool tried = false;
    bool ok = false;
    bool use_override = false;
    std::string override_path;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
};

FreeTypeState s_ft;

// Releases in reverse order of creation: the HarfBuzz font holds a reference to the face, and the
// face belongs to the library. The nulls make a second call do nothing, and handles left by a
// half-finished open_font are covered as well.
void close_font() {
    if (s_ft.font != nullptr) hb_font_destroy(s_ft.font);
    if (s_ft.face != nullptr) FT_Done_Face(s_ft.face);
    if (s_ft.library != nullptr) FT_Done_FreeType(s_ft.library);
    s_ft.font = nullptr;
    s_ft.face = nullptr;
    s_ft.library = nullptr;
}

bool open_font() {
    const std::string path =
        s_ft.use_override ? s_ft.override_path : halvex::launcher::emoji::find_colour_emoji_font();
    if (path.empty()) return false;
    if (FT_Init_FreeType(&s_ft.library) != 0) {
        s_ft.library = nullptr;
        return false;
    }
    if (FT_New_Face(s_ft.library, path.c_str(), 0, &s_ft.face) != 0) {
        s_ft.face = nullptr;
        return false;
    }
    // A monochrome font would draw emoji as grey shapes; that is no back end.
    if (!FT_HAS_COLOR(s_ft.face)) return false;
    if (!FT_IS_SCALABLE(s_ft.face) && s_ft.face->num_fixed_sizes <= 0) return false;
    s_ft.font = hb_ft_font_create_referenced(s_ft.face);
    if (s_ft.font == nullptr) return false;
    // HarfBuzz must measure glyphs with the same flags render later loads them with, or advances
    // and bitmaps could disagree.
    hb_ft_font_set_load_flags(s_ft.font, FT_LOAD_COLOR);
    return true;
}

bool ensure_font() {
    if (!s_ft.tried) {
        s_ft.tried = true;
        s_ft.ok = open_font();
        if (!s_ft.ok) close_font();
    }
    return s_ft.ok;
}

// Bitmap fonts: the smallest strike at least px high, else the largest.
// Outline fonts: an em of px pixels. Either way the result is scaled later.
bool select_size(int px) {
    FT_Face face = s_ft.face;
    if (FT_IS_SCALABLE(face)) {
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px)) != 0) return false;
    } else {
        int best = -1;
        for (int i = 0; i < face->num_fixed_sizes; ++i) {
            const int h = face->available_sizes[i].height;
            const bool fits = h >= px;
            if (best < 0) {
                best = i;
                continue;
            }
            const int bh = face->available_sizes[best].height;
            const bool best_fits = bh >= px;
            // With strikes of 32, 64 and 128, px 48 moves from 32 to 64 and stays there, since 128
            // fits but is not smaller; px 200 fits none and climbs to 128.
            if ((fits && (!best_fits || h < bh)) || (!fits && !best_fits && h > bh)) best = i;
        }
        if (FT_Select_Size(face, best) != 0) return false;
    }
    // HarfBuzz keeps its own copy of the face's scale; without this call it would shape at the
    // previous size.
    hb_ft_font_changed(s_ft.font);
    return true;
}

// Premultiplied "over" of one glyph bitmap onto the B, G, R, A canvas.
void draw_glyph(const FT_Bitmap& bm, int left, int top, std::uint8_t* canvas, int cw, int ch) {
    for (unsigned row = 0; row < bm.rows; ++row) {
        const int y = top + static_cast<int>(row);
        if (y < 0 || y >= ch) continue;
        const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
        for (unsigned col = 0; col < bm.width; ++col) {
            const int x = left + static_cast<int>(col);
            if (x < 0 || x >= cw) continue;
            std::uint8_t s[4];
            switch (bm.pixel_mode) {
                case FT_PIXEL_MODE_BGRA:
                    std::memcpy(s, src + col * 4, 4);
                    break;
                case FT_PIXEL_MODE_GRAY: {
                    // Uncoloured glyphs of a colour font are drawn in white.
                    const unsigned levels = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
                    const auto v = static_cast<std::uint8_t>(src[col] * 255u / levels);
                    s[0] = s[1] = s[2] = s[3] = v;
                    break;
                }
                case FT_PIXEL_MODE_MONO: {
                    // Eight pixels to a byte, leftmost in the highest bit: column 10 is byte 1,
                    // mask 0x20.
                    const std::uint8_t v = (src[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
                    s[0] = s[1] = s[2] = s[3] = v;
                    break;
                }
                default:
                    return;
            }
            std::uint8_t* d = canvas + (static_cast<std::size_t>(y) * cw + x) * 4;
            const unsigned keep = 255u - s[3];
            // The 127 rounds to nearest. Source 128 with alpha 128 over 255 gives 128 + (255 * 127
            // + 127) / 255 = 128 + 127 = 255. Premultiplied colour does not exceed its alpha, so
            // the sum stays within a byte.
            for (int c = 0; c < 4; ++c) d[c] = static_cast<std::uint8_t>(s[c] + (d[c] * keep + 127u) / 255u);
        }
    }
}

// Ties the buffer to the scope, so the early returns in render cannot leak it.
struct Shaped {
    hb_buffer_t* buffer = hb_buffer_create();
    ~Shaped() { hb_buffer_destroy(buffer); }
};

int render(const char* text, std::size_t len, int px, EmojiBitmap* out) {
    if (!ensure_font() || !select_size(px)) return 0;
    FT_Face face = s_ft.face;
    const FT_Size_Metrics& m = face->size->metrics;
    const long ascender = m.ascender;      // 26.6
    long line = m.ascender - m.descender;  // 26.6
    if (line <= 0) line = static_cast<long>(m.y_ppem) * 64;
    if (line <= 0) return 0;
    // A 128-pixel line box drawn at px 32 gives 0.25, so an advance of 136 pixels becomes a
    // picture 34 wide.
    const double scale = px / (line / 64.0);  // font pixels to picture pixels

    Shaped shaped;
    hb_buffer_add_utf8(shaped.buffer, text, static_cast<int>(len), 0, static_cast<int>(len));
    hb_buffer_guess_segment_properties(shaped.buffer);
    hb_shape(s_ft.font, shaped.buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(shaped.buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(shaped.buffer, &count);
    if (count == 0) return 0;
    std::int64_t advance = 0;  // 26.6
    for (unsigned i = 0; i < count; ++i) {
        // Glyph 0 is the font's "missing" box: leave the text to the caller.
        if (info[i].codepoint == 0) return 0;
        advance += pos[i].x_advance;
    }
    // The small subtraction stops floating-point noise from adding a column: 34.0000000001 becomes
    // 34 rather than 35.
    const double width_px = std::ceil(advance / 64.0 * scale - 1e-9);
    if (!(width_px >= 1.0 && width_px <= kMaxPictureSide) || px > kMaxPictureSide) return 0;
    const int W = static_cast<int>(width_px), H = px;

    const int cw = static_cast<int>(std::ceil(advance / 64.0));
    const int ch = static_cast<int>(std::ceil(line / 64.0));
    if (cw <= 0 || ch <= 0 || static_cast<std::int64_t>(cw) * ch > kMaxCanvasPixels) return 0;
    std::vector<std::uint8_t> canvas(static_cast<std::size_t>(cw) * ch * 4, 0);
    // Adding 32 before the shift rounds 26.6 to the nearest pixel: 7600 (118.75) becomes 119.
    const int baseline = static_cast<int>((ascender + 32) >> 6);
    std::int64_t pen = 0;  // 26.6
    for (unsigned i = 0; i < count; ++i) {
        if (FT_Load_Glyph(face, info[i].codepoint, FT_LOAD_COLOR) != 0) return 0;
        FT_GlyphSlot slot = face->glyph;
        if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
            return 0;
        if (slot->bitmap.pitch < 0) return 0;
        const int x = static_cast<int>((pen + pos[i].x_offset + 32) >> 6) + slot->bitmap_left;
        // Font y grows upwards and canvas y downwards, hence the subtractions: baseline 119 with
        // bitmap_top 101 starts at row 18.
        const int y = baseline - static_cast<int>((pos[i].y_offset + 32) >> 6) - slot->bitmap_top;
        if (slot->bitmap.buffer != nullptr) draw_glyph(slot->bitmap, x, y, canvas.data(), cw, ch);
        pen += pos[i].x_advance;
    }

    // No return lies between this allocation and the hand-over through out, so the block cannot
    // leak here; coming from malloc, it must be released with free.
    auto* pixels = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(W) * H * 4));
    if (pixels == nullptr) return 0;
    // Averaging has to happen while colour is still premultiplied; on straight values, transparent
    // pixels would tint the edges. The conversion to straight alpha therefore comes last.
    halvex::launcher::emoji::box_resample_premultiplied(canvas.data(), cw, ch, pixels, W, H, scale);
    halvex::launcher::emoji::premultiplied_bgra_to_straight_rgba(pixels, static_cast<std::size_t>(W) * H);
    out->width = W;
    out->height = H;
    out->pixels = pixels;
    return 1;
}

}  // namespace

extern "C" int vantry_emoji_render_freetype(const char* text, std::size_t len, int px, EmojiBitmap* out) {
    if (text == nullptr || len == 0 || px <= 0 || out == nullptr) return 0;
    *out = EmojiBitmap{};
    // HarfBuzz takes int lengths; longer text could never fit the picture anyway.
    if (len > 65536) return 0;
    return render(text, len, px, out);
}

extern "C" const char* vantry_emoji_freetype_name(void) {
    return s_ft.tried && s_ft.ok ? "freetype" : "none";
}

namespace halvex::launcher::emoji {

// The path is copied, so the caller's string need not outlive the call. An empty non-null path
// still counts as an override, and open_font then fails instead of asking fontconfig.
void reset_freetype_backend(const char* font_path) {
    close_font();
    s_ft.tried = false;
    s_ft.ok = false;
    s_ft.use_override = font_path != nullptr;
    s_ft.override_path = font_path != nullptr ? font_path : "";
}

}  // namespace halvex::launcher::emoji
