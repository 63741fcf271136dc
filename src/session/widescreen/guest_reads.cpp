/*
 * Maps a guest address to a host array by range check and builds values from single bytes, so the
 * host's alignment and byte order do not matter. Addresses are not folded, so a mirror of a RAM
 * region reads 0. rd32 is built from two rd16 calls, while the internal-RAM readers check their
 * whole range at once.
 */
#include "session/widescreen/guest_reads.h"

#include "machine/bus/gba_bus.h"

namespace halvex::widescreen {

namespace {

// The array byte behind a two-byte stretch at `address`, or null.
const std::uint8_t* half_at(const gba::GbaBus& bus, std::uint32_t address) {
    struct Region {
        std::uint32_t base;
        std::uint32_t size;
        const std::uint8_t* data;
    };
    const Region regions[] = {
        {0x02000000, sizeof bus.ewram, bus.ewram},
        {0x03000000, sizeof bus.iwram, bus.iwram},
        {0x06000000, sizeof bus.vram, bus.vram},
    };
    for (const Region& r : regions) {
        // The base test must come first, since the unsigned subtraction would wrap below it. With
        // 0x8000 bytes the last offset accepted is 0x7FFE, which keeps p[1] inside.
        if (address >= r.base && address - r.base <= r.size - 2) return r.data + (address - r.base);
    }
    return nullptr;
}

}  // namespace

std::uint16_t rd16(const gba::GbaBus& bus, std::uint32_t address) {
    const std::uint8_t* p = half_at(bus, address);
    return p ? static_cast<std::uint16_t>(p[0] | p[1] << 8) : 0;
}

std::uint32_t rd32(const gba::GbaBus& bus, std::uint32_t address) {
    // At the last two bytes of a region the low half is real and the high half reads 0.
    return static_cast<std::uint32_t>(rd16(bus, address)) | static_cast<std::uint32_t>(rd16(bus, address + 2))
                                                                << 16;
}

std::uint32_t rd32_iwram(const gba::GbaBus& bus, std::uint32_t address) {
    // Checked as one four-byte range, so a value crossing the end is 0 as a whole, unlike in rd32.
    if (address < 0x03000000 || address - 0x03000000 > sizeof bus.iwram - 4) return 0;
    const std::uint8_t* p = bus.iwram + (address - 0x03000000);
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t rd16_iwram(const gba::GbaBus& bus, std::uint32_t address) {
    if (address < 0x03000000 || address - 0x03000000 > sizeof bus.iwram - 2) return 0;
    const std::uint8_t* p = bus.iwram + (address - 0x03000000);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint16_t io16(const gba::GbaBus& bus, std::uint32_t offset) {
    // The mask clears bit 0 and wraps larger offsets: 0x401 reads 0x000.
    return bus.io.load16(offset & 0x3FE);
}

}  // namespace halvex::widescreen
