#pragma once
// The Game Boy Advance memory map as the processor sees it: which region a
// guest address falls in, where inside that region it lands, and the fixed
// wait-state table.

#include <cstdint>

namespace gba {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

enum class Region : u8 {
    Bios = 0,
    Ewram = 1,
    Iwram = 2,
    Io = 3,
    Pal = 4,
    Vram = 5,
    Oam = 6,
    Rom = 7,
    Save = 8,
    OpenBus = 9,
    Unknown = 10,
};

// Sizes of the on-board memories.
inline constexpr u32 kBiosBytes = 0x4000;
inline constexpr u32 kEwramBytes = 0x40000;
inline constexpr u32 kIwramBytes = 0x8000;
inline constexpr u32 kPalBytes = 0x400;
inline constexpr u32 kVramBytes = 0x18000;
inline constexpr u32 kOamBytes = 0x400;

// Region of a guest address. Never returns Unknown.
constexpr Region classify(u32 addr) {
    switch (addr >> 24) {
        case 0x0:
            return addr < kBiosBytes ? Region::Bios : Region::OpenBus;
        case 0x2:
            return Region::Ewram;
        case 0x3:
            return Region::Iwram;
        case 0x4:
            return Region::Io;
        case 0x5:
            return Region::Pal;
        case 0x6:
            return Region::Vram;
        case 0x7:
            return Region::Oam;
        case 0x8:
        case 0x9:
        case 0xA:
        case 0xB:
        case 0xC:
        case 0xD:
            return Region::Rom;
        case 0xE:
        case 0xF:
            return Region::Save;
        default:
            return Region::OpenBus;
    }
}

// Offset of an address inside its region. Work RAM, palette, video RAM and
// object memory repeat through their 16 MiB windows; the three ROM windows
// show the same 32 MiB; I/O does not repeat.
constexpr u32 resolve_offset(u32 addr, Region r) {
    switch (r) {
        case Region::Bios:
            return addr;
        case Region::Ewram:
            return addr & (kEwramBytes - 1);
        case Region::Iwram:
            return addr & (kIwramBytes - 1);
        case Region::Io:
            return addr - 0x04000000u;
        case Region::Pal:
            return addr & (kPalBytes - 1);
        case Region::Vram:
            return addr & 0x1FFFF;
        case Region::Oam:
            return addr & (kOamBytes - 1);
        case Region::Rom:
            return addr & 0x1FFFFFF;
        case Region::Save:
            return addr - 0x0E000000u;
        default:
            return 0;
    }
}

const char* region_name(Region r);

// Guest cycles of one access. Only address bits 24-27 count; there is no
// wait-state control register, so the table is fixed.
constexpr u32 access_cycles_for(u32 addr, u8 width, bool seq) {
    const bool word = width == 4;
    switch ((addr >> 24) & 0xF) {
        case 0x8:
        case 0x9:
        case 0xA:
        case 0xB:
        case 0xC:
        case 0xD:
            return word ? (seq ? 6 : 8) : (seq ? 3 : 5);
        case 0x2:
            return word ? 6 : 3;
        case 0x5:
        case 0x6:
            return word ? 2 : 1;
        case 0xE:
            return 5;
        default:
            return 1;
    }
}

}  // namespace gba
