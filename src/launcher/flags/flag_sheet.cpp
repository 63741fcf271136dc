/*
 * Holds one decoded flag sheet in file-level state and cuts scaled flags out of it. Loading checks
 * the new picture, swaps it in for the old one and records which cells show anything; queries and
 * rendering then rely on that record instead of scanning pixels again. A caller can turn a
 * regional-indicator pair into two letters, ask whether they have a flag and render it at a chosen
 * height. The sheet, its sizes and the presence table change together, so they have to be replaced
 * as a set.
 */
#include "launcher/flags/flag_sheet.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kLetters = 26;
// Largest side of a flag picture; keeps the size arithmetic and the
// allocation bounded for any requested height.
constexpr int kMaxSide = 4096;

// Owned here and released with stbi_image_free. The sizes below describe this buffer and are 0
// while it is null.
unsigned char* s_sheet = nullptr;  // RGBA, rows top to bottom, as decoded
int s_sheet_w = 0;
int s_cell_w = 0;
int s_cell_h = 0;
// Indexed by row * 26 + column, so "DE" is 3 * 26 + 4 = 82.
unsigned char s_present[kLetters * kLetters] = {};

// 'A'..'Z' or 'a'..'z' to 0..25, anything else to -1.
int letter_index(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a';
    return -1;
}

// Needs a loaded sheet and x, y inside the cell. With cells of 20 x 15, cell 82 is row 3, column
// 4, so its first pixel is at x 80, y 45 of the sheet. The std::size_t operands keep the products
// out of int arithmetic.
const unsigned char* cell_pixel(int cell, int x, int y) {
    const int row = cell / kLetters, col = cell % kLetters;
    const std::size_t sx = static_cast<std::size_t>(col) * s_cell_w + x;
    const std::size_t sy = static_cast<std::size_t>(row) * s_cell_h + y;
    return s_sheet + (sy * s_sheet_w + sx) * 4;
}

bool cell_has_alpha(int cell) {
    for (int y = 0; y < s_cell_h; ++y)
        for (int x = 0; x < s_cell_w; ++x)
            if (cell_pixel(cell, x, y)[3] != 0) return true;
    return false;
}

// Source span [lo, hi) of output index i for a step of `step` source pixels,
// at least one pixel and never past the cell.
void source_span(int i, float step, int limit, int* lo, int* hi) {
    *lo = static_cast<int>(static_cast<float>(i) * step);
    *hi = static_cast<int>(static_cast<float>(i + 1) * step);
    // When enlarging, a step below 1 can start and end on the same pixel: step 0.5 at index 0
    // gives [0, 0), widened to [0, 1). When shrinking by 2.5, indexes 0 and 1 give [0, 2) and [2,
    // 5).
    if (*hi <= *lo) *hi = *lo + 1;
    if (*hi > limit) *hi = limit;
}

}  // namespace

namespace halvex::launcher::flags {

void unload_sheet() {
    // stbi_image_free accepts null, so unloading twice or before the first load does nothing.
    stbi_image_free(s_sheet);
    s_sheet = nullptr;
    s_sheet_w = s_cell_w = s_cell_h = 0;
    std::memset(s_present, 0, sizeof s_present);
}

}  // namespace halvex::launcher::flags

extern "C" int vantry_emoji_flags_load(const char* path) {
    if (path == nullptr || path[0] == '\0') return 0;
    int w = 0, h = 0, channels = 0;
    // Asking for 4 channels gives RGBA whatever the file holds; a picture without alpha comes out
    // opaque, so each of its cells counts as a flag.
    unsigned char* pixels = stbi_load(path, &w, &h, &channels, 4);
    if (pixels == nullptr) return 0;
    if (w < kLetters || h < kLetters || w % kLetters != 0 || h % kLetters != 0) {
        stbi_image_free(pixels);
        return 0;
    }
    // The old sheet goes only after the new one has passed its checks, which is what keeps it
    // usable after a failed load.
    halvex::launcher::flags::unload_sheet();
    s_sheet = pixels;
    s_sheet_w = w;
    s_cell_w = w / kLetters;
    s_cell_h = h / kLetters;
    // Must follow the assignments above, because cell_has_alpha reads the sheet through them.
    for (int cell = 0; cell < kLetters * kLetters; ++cell) s_present[cell] = cell_has_alpha(cell) ? 1 : 0;
    return 1;
}

extern "C" int vantry_emoji_flags_available(void) {
    return s_sheet != nullptr ? 1 : 0;
}

extern "C" int vantry_emoji_flags_code(const char* text, std::size_t len, char* first, char* second) {
    if (text == nullptr || len != 8) return 0;
    // Unsigned bytes are needed for the comparisons: as signed char, 0xF0 would be negative.
    const auto* b = reinterpret_cast<const unsigned char*>(text);
    // U+1F1E6..U+1F1FF encode as F0 9F 87 A6..BF.
    for (int i = 0; i < 8; i += 4) {
        if (b[i] != 0xF0 || b[i + 1] != 0x9F || b[i + 2] != 0x87 || b[i + 3] < 0xA6 || b[i + 3] > 0xBF)
            return 0;
    }
    // The last byte of each half carries the letter: A9 - A6 = 3 gives 'D' and AA - A6 = 4 gives
    // 'E'.
    if (first != nullptr) *first = static_cast<char>('A' + (b[3] - 0xA6));
    if (second != nullptr) *second = static_cast<char>('A' + (b[7] - 0xA6));
    return 1;
}

extern "C" int vantry_emoji_flags_has(char first, char second) {
    const int r = letter_index(first), c = letter_index(second);
    if (s_sheet == nullptr || r < 0 || c < 0) return 0;
    return s_present[r * kLetters + c];
}

extern "C" int vantry_emoji_flags_render(char first, char second, int px, EmojiBitmap* out) {
    const int r = letter_index(first), c = letter_index(second);
    if (out == nullptr || r < 0 || c < 0 || px <= 0) return 0;
    *out = EmojiBitmap{};
    const int cell = r * kLetters + c;
    if (s_sheet == nullptr || !s_present[cell] || px > kMaxSide) return 0;

    const float cell_w = static_cast<float>(s_cell_w), cell_h = static_cast<float>(s_cell_h);
    // The added 0.5 makes the later cast round to nearest: a 20 x 15 cell at px 30 gives 40.5,
    // hence 40.
    const float width = cell_w * static_cast<float>(px) / cell_h + 0.5f;
    // Checked while still a float, since casting a value outside int's range is undefined. The
    // negated form also refuses NaN.
    if (!(width >= 1.0f && width < static_cast<float>(kMaxSide + 1))) return 0;
    const int W = static_cast<int>(width), H = px;

    // Both sides are at most 4096, so this asks for no more than 64 MiB. The buffer passes to the
    // caller through out->pixels.
    auto* pixels = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(W) * H * 4));
    if (pixels == nullptr) return 0;
    const float sx = cell_w / static_cast<float>(W), sy = cell_h / static_cast<float>(H);
    unsigned char* dst = pixels;
    for (int i = 0; i < H; ++i) {
        int y0 = 0, y1 = 0;
        source_span(i, sy, s_cell_h, &y0, &y1);
        for (int j = 0; j < W; ++j, dst += 4) {
            int x0 = 0, x1 = 0;
            source_span(j, sx, s_cell_w, &x0, &x1);
            // Colour weighted by alpha, so transparent pixels lend no colour.
            float sum_r = 0, sum_g = 0, sum_b = 0, sum_a = 0;
            int count = 0;
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x, ++count) {
                    const unsigned char* s = cell_pixel(cell, x, y);
                    const float a = static_cast<float>(s[3]) / 255.0f;
                    sum_r += static_cast<float>(s[0]) * a;
                    sum_g += static_cast<float>(s[1]) * a;
                    sum_b += static_cast<float>(s[2]) * a;
                    sum_a += a;
                }
            }
            // Also keeps the divisions below from dividing by zero.
            if (count == 0 || sum_a <= 0.0f) {
                std::memset(dst, 0, 4);
                continue;
            }
            const auto channel = [](float v) {
                return static_cast<unsigned char>(std::min(255, static_cast<int>(v + 0.5f)));
            };
            // Colour is divided by the alpha sum but alpha by the pixel count. One opaque red
            // pixel beside a transparent one gives red 255 and alpha 128: full colour, half
            // coverage.
            dst[0] = channel(sum_r / sum_a);
            dst[1] = channel(sum_g / sum_a);
            dst[2] = channel(sum_b / sum_a);
            dst[3] = channel(sum_a / static_cast<float>(count) * 255.0f);
        }
    }
    out->width = W;
    out->height = H;
    out->pixels = pixels;
    return 1;
}
