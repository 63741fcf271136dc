#include "machine/ppu/color.h"

namespace gba {
namespace {

constexpr u32 widen5(u32 c) {
    return (c << 3) | (c >> 2);
}

constexpr std::array<u32, 0x8000> make_rgb_table() {
    std::array<u32, 0x8000> t{};
    for (u32 c = 0; c < 0x8000; ++c)
        t[c] = widen5(c & 31) | widen5((c >> 5) & 31) << 8 | widen5((c >> 10) & 31) << 16;
    return t;
}

}  // namespace

// Built at compile time; read-only data shared by every renderer.
constexpr std::array<u32, 0x8000> kRgbFromBgr555 = make_rgb_table();

}  // namespace gba
