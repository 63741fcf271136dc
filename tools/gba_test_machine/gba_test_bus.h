#pragma once
// A small Game Boy Advance memory map for running test programs on the
// interpreter before the full machine exists: cartridge ROM at 0x08000000
// (mirrored at 0x0A and 0x0C), work RAM, a plain I/O block whose DISPSTAT
// toggles its VBlank flag on every read, palette, video and object memory,
// and cartridge SRAM. There is no BIOS image: its region reads as zero.

#include <vector>

#include "armv4t/cpu_state.h"

namespace halvex::tools {

using armv4t::u16;
using armv4t::u32;
using armv4t::u8;

class GbaTestBus : public armv4t::Bus {
public:
    static constexpr u32 kRomBase = 0x08000000;
    static constexpr u32 kMaxRomSize = 32u << 20;

    GbaTestBus();

    // Takes the ROM image (at most kMaxRomSize bytes) and clears all RAM.
    void load_rom(std::vector<u8> rom);
    void clear_ram();

    u8 read8(u32 addr) override;
    u16 read16(u32 addr) override;
    u32 read32(u32 addr) override;
    void write8(u32 addr, u8 value) override;
    void write16(u32 addr, u16 value) override;
    void write32(u32 addr, u32 value) override;

private:
    // Host pointer for `size` bytes at addr, or nullptr when unmapped (or,
    // for writes, read-only).
    u8* map(u32 addr, bool write);
    template <class T>
    T read(u32 addr);
    template <class T>
    void write(u32 addr, T value);

    std::vector<u8> rom_;
    std::vector<u8> ewram_;
    std::vector<u8> iwram_;
    std::vector<u8> io_;
    std::vector<u8> palette_;
    std::vector<u8> vram_;
    std::vector<u8> oam_;
    std::vector<u8> sram_;
    bool vblank_ = false;
};

}  // namespace halvex::tools
