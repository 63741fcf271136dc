/*
 * Releases emoji pictures and converts their pixels from premultiplied BGRA to straight RGBA.
 */
#include "launcher/emoji/emoji_bitmap.h"

#include <algorithm>
#include <cstdlib>

extern "C" void vantry_emoji_free(EmojiBitmap* bmp) {
    if (bmp == nullptr) return;
    std::free(bmp->pixels);
    *bmp = EmojiBitmap{};
}

namespace halvex::launcher::emoji {

void premultiplied_bgra_to_straight_rgba(unsigned char* pixels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char* px = pixels + i * 4;
        const unsigned b = px[0], g = px[1], r = px[2], a = px[3];
        // Zero alpha must not reach the divisions below, and at 255 they would change nothing.
        if (a == 0 || a == 255) {
            px[0] = static_cast<unsigned char>(r);
            px[1] = static_cast<unsigned char>(g);
            px[2] = static_cast<unsigned char>(b);
            continue;
        }
        // Red 64 at alpha 128 gives 64 * 255 / 128 = 127. The cap handles a channel larger than
        // its alpha, whose quotient would not fit a byte.
        px[0] = static_cast<unsigned char>(std::min(255u, r * 255u / a));
        px[1] = static_cast<unsigned char>(std::min(255u, g * 255u / a));
        px[2] = static_cast<unsigned char>(std::min(255u, b * 255u / a));
    }
}

}  // namespace halvex::launcher::emoji
