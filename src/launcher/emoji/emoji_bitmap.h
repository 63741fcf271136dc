#pragma once
// The colour picture the emoji and flag renderers hand to the user interface.

#include <cstddef>
#include <cstdint>

extern "C" {

// width x height pixels, rows top to bottom without padding, each R, G, B, A
// with straight (not premultiplied) alpha, from the C heap; the caller owns
// the pixels and releases them with vantry_emoji_free. A failed render leaves
// the record zeroed.
struct EmojiBitmap {
    std::int32_t width;
    std::int32_t height;
    unsigned char* pixels;
};

// Releases the pixels and zeroes the record; a null pointer is ignored.
void vantry_emoji_free(EmojiBitmap* bmp);
}

namespace halvex::launcher::emoji {

// Turns `count` pixels of premultiplied B, G, R, A in place into straight
// R, G, B, A: fully transparent and fully opaque pixels are only reordered,
// the others get each colour channel as min(255, c * 255 / A).
void premultiplied_bgra_to_straight_rgba(unsigned char* pixels, std::size_t count);

}  // namespace halvex::launcher::emoji
