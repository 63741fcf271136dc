#pragma once
// The renderer's private copy of one line's display registers (I/O bytes
// 0x00-0x5F) and the decoded layer settings read from it.

#include <cstring>

#include "machine/ppu/ppu_types.h"

namespace gba {

namespace reg {
inline constexpr u32 kBg0Cnt = 0x08;
inline constexpr u32 kBg0Hofs = 0x10;
inline constexpr u32 kBg2Pa = 0x20;
inline constexpr u32 kBg2Pb = 0x22;
inline constexpr u32 kBg2Pd = 0x26;
inline constexpr u32 kBg2X = 0x28;
inline constexpr u32 kBg2Y = 0x2C;
inline constexpr u32 kBg3Pa = 0x30;
inline constexpr u32 kBg3Pb = 0x32;
inline constexpr u32 kBg3Pd = 0x36;
inline constexpr u32 kBg3X = 0x38;
inline constexpr u32 kBg3Y = 0x3C;
inline constexpr u32 kWin0H = 0x40;
inline constexpr u32 kWin1H = 0x42;
inline constexpr u32 kWin0V = 0x44;
inline constexpr u32 kWin1V = 0x46;
inline constexpr u32 kWinIn = 0x48;
inline constexpr u32 kWinOut = 0x4A;
inline constexpr u32 kBldCnt = 0x50;
inline constexpr u32 kBldAlpha = 0x52;
inline constexpr u32 kBldY = 0x54;

// BGxCNT of layer n and its scroll pair.
inline constexpr u32 bg_cnt(u32 n) {
    return kBg0Cnt + 2 * n;
}
inline constexpr u32 bg_hofs(u32 n) {
    return kBg0Hofs + 4 * n;
}
// First rotation-scaling register (PA) of BG2 or BG3.
inline constexpr u32 bg_affine(u32 n) {
    return n == 2 ? kBg2Pa : kBg3Pa;
}
}  // namespace reg

// DISPCNT bits.
namespace dispcnt {
inline constexpr u16 kModeMask = 0x7;
inline constexpr u16 kPageSelect = 0x10;
inline constexpr u16 kObj1dMapping = 0x40;
inline constexpr u16 kForcedBlank = 0x80;
inline constexpr u16 kBgEnableShift = 8;
inline constexpr u16 kBgEnableMask = 0x0F00;
inline constexpr u16 kObjEnable = 0x1000;
inline constexpr u16 kWin0 = 0x2000;
inline constexpr u16 kWin1 = 0x4000;
inline constexpr u16 kObjWin = 0x8000;
inline constexpr u16 kAnyWindow = kWin0 | kWin1 | kObjWin;
}  // namespace dispcnt

// Reference points are 28-bit two's-complement values (sign in bit 27).
inline i32 sign_extend28(u32 v) {
    return static_cast<i32>(v << 4) >> 4;
}

struct LineRegs {
    u8 bytes[kRendererRegBytes];

    static LineRegs copy_of(const u8* io) {
        LineRegs r;
        std::memcpy(r.bytes, io, sizeof r.bytes);
        return r;
    }
    u16 half(u32 off) const { return read16(bytes + off); }
    i32 shalf(u32 off) const { return static_cast<i16>(half(off)); }
    u32 word(u32 off) const { return read32(bytes + off); }
    void set_word(u32 off, u32 v) {
        for (u32 i = 0; i < 4; ++i) bytes[off + i] = static_cast<u8>(v >> (8 * i));
    }
};

// A text (tiled, scrolling) background as BGxCNT and its offsets describe it.
struct TextLayer {
    u32 priority;
    u32 char_base;
    u32 screen_base;
    bool color256;
    u32 map_width;   // 256 or 512
    u32 map_height;  // 256 or 512
    u32 hofs;        // 9 bits
    u32 vofs;        // 9 bits
};

inline TextLayer decode_text_layer(const LineRegs& r, u32 n) {
    const u16 cnt = r.half(reg::bg_cnt(n));
    TextLayer t;
    t.priority = cnt & 3;
    t.char_base = ((cnt >> 2) & 3) * 0x4000;
    t.screen_base = ((cnt >> 8) & 31) * 0x800;
    t.color256 = (cnt & 0x80) != 0;
    t.map_width = (cnt & 0x4000) ? 512 : 256;
    t.map_height = (cnt & 0x8000) ? 512 : 256;
    t.hofs = r.half(reg::bg_hofs(n)) & 0x1FF;
    t.vofs = r.half(reg::bg_hofs(n) + 2) & 0x1FF;
    return t;
}

// A rotation-scaling background (BG2 or BG3): always 256 colours.
struct AffineLayer {
    u32 priority;
    u32 char_base;
    u32 screen_base;
    bool wrap;
    u32 size;  // 128, 256, 512 or 1024 pixels square
    i32 pa, pb, pc, pd;
    i32 ref_x, ref_y;  // BGxX, BGxY, 8 fractional bits
    u8 control_high;   // BGxCNT bits 8-15
};

inline AffineLayer decode_affine_layer(const LineRegs& r, u32 n) {
    const u16 cnt = r.half(reg::bg_cnt(n));
    const u32 p = reg::bg_affine(n);
    AffineLayer a;
    a.priority = cnt & 3;
    a.char_base = ((cnt >> 2) & 3) * 0x4000;
    a.screen_base = ((cnt >> 8) & 31) * 0x800;
    a.wrap = (cnt & 0x2000) != 0;
    a.size = 128u << ((cnt >> 14) & 3);
    a.pa = r.shalf(p);
    a.pb = r.shalf(p + 2);
    a.pc = r.shalf(p + 4);
    a.pd = r.shalf(p + 6);
    a.ref_x = sign_extend28(r.word(p + 8));
    a.ref_y = sign_extend28(r.word(p + 12));
    a.control_high = static_cast<u8>(cnt >> 8);
    return a;
}

}  // namespace gba
