#include "support/test_sheet.h"

// The encoder stays private to this file so it cannot meet another copy.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace halvex::testing {

void TestSheet::paint(char first, char second, const std::function<Rgba(int x, int y)>& fn) {
    const int row = first - 'A', col = second - 'A';
    for (int y = 0; y < cell_h(); ++y) {
        for (int x = 0; x < cell_w(); ++x) {
            const Rgba c = fn(x, y);
            const std::size_t i = ((static_cast<std::size_t>(row) * cell_h() + y) * width_ +
                                   static_cast<std::size_t>(col) * cell_w() + x) *
                                  4;
            pixels_[i + 0] = c.r;
            pixels_[i + 1] = c.g;
            pixels_[i + 2] = c.b;
            pixels_[i + 3] = c.a;
        }
    }
}

bool TestSheet::save_png(const std::string& path) const {
    // Light compression: the sheets are large and mostly empty, and speed matters more here.
    stbi_write_png_compression_level = 1;
    return stbi_write_png(path.c_str(), width_, height_, 4, pixels_.data(), width_ * 4) != 0;
}

}  // namespace halvex::testing
