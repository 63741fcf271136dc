/*
 * Serves the CPU's 8-, 16- and 32-bit accesses from one byte array per memory region. The public
 * accessors forward to the read and write templates, which treat SRAM themselves and ask map for a
 * host pointer for the rest. A null pointer makes a read return a substitute value and a write
 * vanish. Reading DISPSTAT changes state, so repeated reads differ.
 */
#include "gba_test_machine/gba_test_bus.h"

#include <cstring>

namespace halvex::tools {
namespace {

constexpr u32 kDispstat = 0x04000004;

}  // namespace

GbaTestBus::GbaTestBus()
    : ewram_(256 * 1024), iwram_(32 * 1024), io_(1024), palette_(1024), vram_(96 * 1024), oam_(1024),
      sram_(64 * 1024) {}

void GbaTestBus::load_rom(std::vector<u8> rom) {
    rom_ = std::move(rom);
    // A longer image is cut to 32 MiB, the span the ROM offset mask in map can reach.
    if (rom_.size() > kMaxRomSize) rom_.resize(kMaxRomSize);
    clear_ram();
}

void GbaTestBus::clear_ram() {
    for (auto* region : {&ewram_, &iwram_, &io_, &palette_, &vram_, &oam_, &sram_}) {
        std::fill(region->begin(), region->end(), u8{0});
    }
    // With the flag cleared, the next DISPSTAT read toggles it and reports vertical blank.
    vblank_ = false;
}

// The top address byte picks the region and the masks make mirrors: 0x02040010 reaches
// ewram_[0x10]. I/O is not mirrored.
u8* GbaTestBus::map(u32 addr, bool write) {
    switch (addr >> 24) {
        case 0x02: return &ewram_[addr & 0x3FFFF];
        case 0x03: return &iwram_[addr & 0x7FFF];
        case 0x04: return (addr & 0xFFFFFF) < io_.size() ? &io_[addr & 0x3FF] : nullptr;
        case 0x05: return &palette_[addr & 0x3FF];
        case 0x06: {
            // 96 KiB mirrored every 128 KiB; the last 32 KiB repeat the object tiles.
            u32 off = addr & 0x1FFFF;
            // For example, 0x06018000 gives offset 0x18000, which becomes 0x10000.
            if (off >= 0x18000) off -= 0x8000;
            return &vram_[off];
        }
        case 0x07: return &oam_[addr & 0x3FF];
        case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: {
            if (write) return nullptr;
            const u32 off = addr & 0x01FFFFFF;
            return off < rom_.size() ? &rom_[off] : nullptr;
        }
        case 0x0E: case 0x0F: return &sram_[addr & 0xFFFF];
        default: return nullptr;
    }
}

template <class T>
T GbaTestBus::read(u32 addr) {
    // Toggling lets a program that waits for either flag state go on without video timing. A read
    // at 0x04000006 does not toggle.
    if ((addr & ~3u) == kDispstat && (addr & 3) < 2) {
        vblank_ = !vblank_;
        io_[4] = static_cast<u8>((io_[4] & ~1u) | (vblank_ ? 1u : 0u));
    }
    if ((addr >> 24) == 0x0E || (addr >> 24) == 0x0F) {
        // SRAM has an 8-bit bus: wider reads repeat the byte.
        const u8 b = sram_[addr & 0xFFFF];
        // A byte 0xAB reads as 0xABAB or 0xABABABAB.
        return static_cast<T>(b * static_cast<T>(sizeof(T) == 1 ? 1 : (sizeof(T) == 2 ? 0x0101u : 0x01010101u)));
    }
    const u8* p = map(addr, false);
    if (!p) {
        // Past the end of the ROM the cartridge bus returns the halfword address.
        if ((addr >> 24) >= 0x08 && (addr >> 24) <= 0x0D) {
            // At 0x08001002 lo is 0x0801, so a word read gives 0x08020801; a byte read at an odd
            // address takes the upper half of lo.
            const u32 lo = (addr >> 1) & 0xFFFF;
            const u32 v = lo | (((lo + 1) & 0xFFFF) << 16);
            return static_cast<T>(v >> (8 * (addr & (sizeof(T) == 1 ? 1 : 0))));
        }
        return 0;
    }
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <class T>
void GbaTestBus::write(u32 addr, T value) {
    if ((addr >> 24) == 0x0E || (addr >> 24) == 0x0F) {
        // One byte is stored, picked by the low address bits: 0x11223344 written to 0x0E000001
        // stores 0x33.
        sram_[addr & 0xFFFF] = static_cast<u8>(value >> (8 * (addr & (sizeof(T) - 1))));
        return;
    }
    // Stores may arrive unaligned; the 16- and 32-bit memories ignore the low bits.
    u8* p = map(addr & ~static_cast<u32>(sizeof(T) - 1), true);
    if (p) std::memcpy(p, &value, sizeof(T));
}

u8 GbaTestBus::read8(u32 addr) { return read<u8>(addr); }
u16 GbaTestBus::read16(u32 addr) { return read<u16>(addr); }
u32 GbaTestBus::read32(u32 addr) { return read<u32>(addr); }
void GbaTestBus::write8(u32 addr, u8 value) { write(addr, value); }
void GbaTestBus::write16(u32 addr, u16 value) { write(addr, value); }
void GbaTestBus::write32(u32 addr, u32 value) { write(addr, value); }

}  // namespace halvex::tools
