#pragma once
// Pictures as image files: the game's final picture of "--dump-png" and
// "--dump-bmp", its numbered frame dumps and the launcher's screenshots. Input
// is the shared RGB888 layout (R, G, B per pixel, rows top to bottom, no
// padding), width x height x 3 bytes.
//
// Files are written through "<path>.tmp" and renamed over the target, so a
// failed write never leaves a half-written image; "NUL" discards the image.
// Neither writer prints anything: callers report failures.

#include <cstdint>
#include <string>
#include <vector>

namespace halvex::platform {

// An uncompressed PNG (truecolour, 8 bits, stored deflate blocks) in memory;
// empty when the size is refused (a zero side, or an image too large for one
// PNG chunk).
std::vector<std::uint8_t> encode_png(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height);

// False for a refused size or when the file could not be written.
bool write_png(const std::string& path, const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height);

// A 24-bit bottom-up BMP with rows padded to four bytes. False for a zero
// side, an image too large for the format, or when the file could not be
// written.
bool write_bmp(const std::string& path, const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height);

}  // namespace halvex::platform
