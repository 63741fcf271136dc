/*
 * Reads the frame back from OpenGL into one heap buffer, repacks and flips it there, and passes it
 * to the PNG writer, logging the outcome.
 */
#include <SDL_opengl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "launcher/script/script_driver.h"
#include "platform/image_writer.h"

extern "C" int launcher_capture_png(const char* path, int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    std::unique_ptr<std::uint8_t[]> pixels(new (std::nothrow) std::uint8_t[w * h * 4]);
    if (pixels == nullptr) return 0;
    // Packs rows without padding. An alignment of 8 would pad rows of odd width and run past the
    // buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.get());

    // RGBA to RGB in place, then rows top to bottom: OpenGL's first row is
    // the bottom one.
    std::uint8_t* px = pixels.get();
    // Source and target overlap (pixel 1 moves from bytes 4-6 to 3-5), hence memmove. Going
    // forward, no write reaches a pixel still to be read.
    for (std::size_t i = 0; i < w * h; ++i) std::memmove(px + i * 3, px + i * 4, 3);
    const std::size_t row = w * 3;
    // With 5 rows, 0 and 1 trade places with 4 and 3, and row 2 stays.
    for (std::size_t y = 0; y < h / 2; ++y)
        std::swap_ranges(px + y * row, px + (y + 1) * row, px + (h - 1 - y) * row);
    const bool written =
        path != nullptr && halvex::platform::write_png(path, px, static_cast<std::uint32_t>(width),
                                                       static_cast<std::uint32_t>(height));
    if (!written) {
        std::fprintf(stderr, "[dbg] shot FAILED -> %s\n", path != nullptr ? path : "");
        return 0;
    }
    std::fprintf(stderr, "[dbg] shot -> %s (%dx%d)\n", path, width, height);
    return 1;
}
