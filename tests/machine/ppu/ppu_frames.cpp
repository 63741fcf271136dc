/*
 * Turns RGB888 frames into enlarged PNG files and compares a rendered frame with an expected one
 * pixel by pixel. The comparison saves the actual picture before it looks at the data, so there is
 * a file to open even after a pass. Trouble with a picture is reported on stderr and leaves the
 * comparison's verdict as it is.
 */
#include "ppu_frames.h"

#include <cstdio>
#include <filesystem>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "support/picture_folder.h"

namespace ppu_test {

std::string write_png(const std::string& name, const std::vector<gba::u8>& rgb, gba::u32 w, gba::u32 h) {
    const std::string path = (halvex::test::picture_folder() / (name + ".png")).string();
    // The product is taken in size_t so that it can't wrap at 32 bits. A longer vector is accepted
    // and its tail ignored; for a short one the path comes back although no file was written.
    if (rgb.size() < std::size_t{w} * h * 3) {
        std::fprintf(stderr, "[ppu-test] picture %s is too short\n", name.c_str());
        return path;
    }
    // Enlarged (nearest neighbour) so that single pixels can be told apart.
    const gba::u32 scale = w <= 240 ? 3 : w <= 400 ? 2 : 1;
    const gba::u32 sw = w * scale, sh = h * scale;
    std::vector<gba::u8> big(std::size_t{sw} * sh * 3);
    for (gba::u32 y = 0; y < sh; ++y)
        for (gba::u32 x = 0; x < sw; ++x)
            for (int k = 0; k < 3; ++k)
                big[(std::size_t{y} * sw + x) * 3 + k] =
                    rgb[(std::size_t{y / scale} * w + x / scale) * 3 + k];
    if (!stbi_write_png(path.c_str(), static_cast<int>(sw), static_cast<int>(sh), 3, big.data(),
                        static_cast<int>(sw * 3)))
        std::fprintf(stderr, "[ppu-test] could not write %s\n", path.c_str());
    return path;
}

std::string compare_frames(const std::string& name, const std::vector<gba::u8>& actual,
                           const std::vector<gba::u8>& expected, gba::u32 w, gba::u32 h) {
    const std::string path = write_png(name, actual, w, h);
    // The loop below indexes both vectors by the length of `actual`, so unequal sizes have to end
    // here.
    if (actual.size() != expected.size())
        return "size " + std::to_string(actual.size()) + " vs " + std::to_string(expected.size());
    std::string diff;
    int shown = 0, total = 0;
    for (std::size_t i = 0; i < actual.size(); i += 3) {
        if (actual[i] == expected[i] && actual[i + 1] == expected[i + 1] && actual[i + 2] == expected[i + 2])
            continue;
        ++total;
        // Stops listing after eight pixels while `total` keeps counting.
        if (shown++ < 8) {
            char line[160];
            // i / 3 is the pixel number: with w = 240, byte 2163 is pixel 721, printed as (1,3).
            std::snprintf(line, sizeof line, "  (%zu,%zu) got %02X%02X%02X want %02X%02X%02X\n", (i / 3) % w,
                          (i / 3) / w, actual[i], actual[i + 1], actual[i + 2], expected[i], expected[i + 1],
                          expected[i + 2]);
            diff += line;
        }
    }
    if (total == 0) return {};
    write_png(name + ".expected", expected, w, h);
    return std::to_string(total) + " pixels differ (see " + path + "):\n" + diff;
}

}  // namespace ppu_test
