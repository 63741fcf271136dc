#pragma once
// Read-only, bounds-checked view of the ROM, EWRAM and IWRAM images by guest
// address. The sound-driver tools follow guest pointers only through this
// view, so a hostile pointer reads as "absent", never past an image.

#include <cstddef>
#include <cstdint>

namespace gba {

struct MemView {
    const std::uint8_t* rom = nullptr;
    std::size_t rom_size = 0;
    const std::uint8_t* ewram = nullptr;
    std::size_t ewram_size = 0;
    const std::uint8_t* iwram = nullptr;
    std::size_t iwram_size = 0;

    // Pointer to `len` bytes at `addr`, or null when the region is absent or
    // fewer than `len` bytes remain in it from the offset.
    const std::uint8_t* slice(std::uint32_t addr, std::size_t len) const {
        const std::uint8_t* base = nullptr;
        std::size_t size = 0;
        std::size_t off = 0;
        if (!locate(addr, base, size, off) || off > size || size - off < len) return nullptr;
        return base + off;
    }

    bool u8(std::uint32_t addr, std::uint8_t& out) const {
        const std::uint8_t* p = slice(addr, 1);
        if (!p) return false;
        out = *p;
        return true;
    }

    // Little-endian word at any alignment.
    bool u32(std::uint32_t addr, std::uint32_t& out) const {
        const std::uint8_t* p = slice(addr, 4);
        if (!p) return false;
        out = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
              static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
        return true;
    }

    // The region behind a guest address. IWRAM and EWRAM repeat across their
    // address ranges as on hardware; the ROM spans 0x08000000-0x0DFFFFFF.
    bool locate(std::uint32_t addr, const std::uint8_t*& base, std::size_t& size, std::size_t& off) const {
        switch (addr >> 24) {
            case 0x2:
                base = ewram, size = ewram_size, off = addr & 0x3FFFFu;
                break;
            case 0x3:
                base = iwram, size = iwram_size, off = addr & 0x7FFFu;
                break;
            case 0x8:
            case 0x9:
            case 0xA:
            case 0xB:
            case 0xC:
            case 0xD:
                base = rom, size = rom_size, off = addr & 0x1FFFFFFu;
                break;
            default:
                return false;
        }
        return base != nullptr;
    }
};

}  // namespace gba
