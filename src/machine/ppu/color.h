#pragma once
// BGR555 colour words: conversion to RGB888 and the colour special effects.
//
// Red is bits 0-4, green 5-9, blue 10-14. The effects treat green as a 6-bit
// channel whose low bit is bit 15 of the word, and narrow it back at the end;
// red and blue stay 5 bits. Results never carry bit 15.

#include <algorithm>
#include <array>

#include "machine/ppu/ppu_types.h"

namespace gba {

// 32,768 entries: BGR555 (bit 15 ignored) to R | G << 8 | B << 16, each
// channel widened as (c << 3) | (c >> 2).
extern const std::array<u32, 0x8000> kRgbFromBgr555;

inline void store_rgb(u8* out, u16 color) {
    const u32 rgb = kRgbFromBgr555[color & 0x7FFF];
    out[0] = static_cast<u8>(rgb);
    out[1] = static_cast<u8>(rgb >> 8);
    out[2] = static_cast<u8>(rgb >> 16);
}

namespace color_detail {
inline u32 red(u16 c) {
    return c & 31;
}
inline u32 green6(u16 c) {
    return ((c >> 4) & 0x3E) | (c >> 15);
}
inline u32 blue(u16 c) {
    return (c >> 10) & 31;
}
inline u16 pack(u32 r, u32 g6, u32 b) {
    return static_cast<u16>(r | (g6 >> 1) << 5 | b << 10);
}
}  // namespace color_detail

// min((t * wt + s * ws + 8) >> 4, max) per channel: the alpha blend (wt = EVA,
// ws = EVB) and the screen overlay (wt = alpha, ws = 16 - alpha).
inline u16 mix_colors(u16 t, u16 s, u32 wt, u32 ws) {
    using namespace color_detail;
    const u32 r = std::min<u32>((red(t) * wt + red(s) * ws + 8) >> 4, 31);
    const u32 g = std::min<u32>((green6(t) * wt + green6(s) * ws + 8) >> 4, 63);
    const u32 b = std::min<u32>((blue(t) * wt + blue(s) * ws + 8) >> 4, 31);
    return pack(r, g, b);
}

// Brightness increase: c + (((max - c) * evy + 8) >> 4).
inline u16 brighten(u16 t, u32 evy) {
    using namespace color_detail;
    const u32 r = red(t), g = green6(t), b = blue(t);
    return pack(r + (((31 - r) * evy + 8) >> 4), g + (((63 - g) * evy + 8) >> 4),
                b + (((31 - b) * evy + 8) >> 4));
}

// Brightness decrease: c - ((c * evy + 7) >> 4); the rounding constant is 7.
inline u16 darken(u16 t, u32 evy) {
    using namespace color_detail;
    const u32 r = red(t), g = green6(t), b = blue(t);
    return pack(r - ((r * evy + 7) >> 4), g - ((g * evy + 7) >> 4), b - ((b * evy + 7) >> 4));
}

}  // namespace gba
