#pragma once
// Integer names, fixed geometry and timing of the picture processor.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace gba {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;

// The handheld's picture.
inline constexpr u32 kScreenWidth = 240;
inline constexpr u32 kScreenHeight = 160;

// The wide view adds up to 168 columns on each side and up to 352 lines above
// and below, so a frame is at most 576 x 864 pixels.
inline constexpr u32 kMaxMarginX = 168;
inline constexpr u32 kMaxMarginY = 352;
inline constexpr u32 kMaxFrameWidth = kScreenWidth + 2 * kMaxMarginX;
inline constexpr u32 kMaxFrameHeight = kScreenHeight + 2 * kMaxMarginY;
inline constexpr u32 kBytesPerPixel = 3;  // R, G, B
inline constexpr std::size_t kMaxFrameBytes = std::size_t{kMaxFrameWidth} * kMaxFrameHeight * kBytesPerPixel;
inline constexpr std::size_t kNativeRowBytes = std::size_t{kScreenWidth} * kBytesPerPixel;
inline constexpr std::size_t kNativeFrameBytes = kNativeRowBytes * kScreenHeight;

// Sizes of the memories the renderers read.
inline constexpr u32 kIoSize = 0x400;
inline constexpr u32 kVramSize = 0x18000;
inline constexpr u32 kOamSize = 0x400;
inline constexpr u32 kPaletteSize = 0x400;
// The renderers read only I/O bytes 0x00-0x5F (DISPCNT up to BLDY).
inline constexpr u32 kRendererRegBytes = 0x60;

// Dot and line timing of the 16,777,216 Hz guest clock.
inline constexpr u32 kCyclesPerDot = 4;
inline constexpr u32 kDotsPerLine = 308;
inline constexpr u32 kHBlankStartDot = 252;
inline constexpr u32 kLinesPerFrame = 228;
inline constexpr u32 kVBlankStartLine = 160;
inline constexpr u32 kCyclesPerLine = kCyclesPerDot * kDotsPerLine;      // 1,232
inline constexpr u32 kCyclesPerFrame = kCyclesPerLine * kLinesPerFrame;  // 280,896

// Event bits returned by GbaPpu::tick.
inline constexpr u32 kEventVBlank = 0x1;
inline constexpr u32 kEventHBlank = 0x100;
inline constexpr u32 kEventVCountMatch = 0x10000;
inline constexpr u32 kEventFrameWrap = 0x1000000;

// Little-endian loads from the guest's byte arrays (any alignment).
inline u16 read16(const u8* p) {
    if constexpr (std::endian::native == std::endian::little) {
        u16 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    } else {
        return static_cast<u16>(p[0] | (p[1] << 8));
    }
}
inline u32 read32(const u8* p) {
    if constexpr (std::endian::native == std::endian::little) {
        u32 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    } else {
        return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
               static_cast<u32>(p[3]) << 24;
    }
}

}  // namespace gba
