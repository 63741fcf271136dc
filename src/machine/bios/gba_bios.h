#pragma once
// The user's dump of the retail BIOS: exactly 16 KiB, checked against an
// expected SHA-1 digest, read by the guest at 0x00000000-0x00003FFF.

#include <array>
#include <cstdint>
#include <string>

namespace gba {

class GbaBios {
public:
    static constexpr std::size_t kSize = 16384;

    bool loaded = false;
    std::array<std::uint8_t, kSize> image{};
    std::string sha1_hex;

    // Loads `path` and, when `expected_sha1_hex` is not empty, requires its
    // digest to equal it exactly (lower-case hex, case-sensitive). On failure
    // the reason replaces *err when err is not null.
    bool load_from_file(const std::string& path, const std::string& expected_sha1_hex, std::string* err);

    // Little-endian reads at any byte offset; 0 when not loaded or when any
    // byte of the access lies beyond the image.
    std::uint8_t read8(std::uint32_t offset) const { return (loaded && offset < kSize) ? image[offset] : 0; }
    std::uint16_t read16(std::uint32_t offset) const {
        if (!loaded || offset > kSize - 2) return 0;
        return static_cast<std::uint16_t>(image[offset] | image[offset + 1] << 8);
    }
    std::uint32_t read32(std::uint32_t offset) const {
        if (!loaded || offset > kSize - 4) return 0;
        return std::uint32_t{image[offset]} | std::uint32_t{image[offset + 1]} << 8 |
               std::uint32_t{image[offset + 2]} << 16 | std::uint32_t{image[offset + 3]} << 24;
    }
};

}  // namespace gba
