#pragma once
// An optional observer of guest bus traffic. Nothing in the system installs
// one; with `GbaBus::observer` null the bus behaves normally.

#include <cstdint>

namespace gba {

class BusWriteObserver {
public:
    virtual ~BusWriteObserver() = default;
    // Called before every write. area: 0 EWRAM, 1 IWRAM, 2 palette, 3 VRAM,
    // 4 OAM, 5 anything else; old_value is what the array holds there (0 for
    // area 5). Returning true suppresses the write entirely.
    virtual bool on_bus_write(std::uint8_t area, std::uint64_t offset, std::uint32_t addr, std::uint8_t size,
                              std::uint32_t old_value, std::uint32_t new_value) = 0;
    // Called before every read of the I/O region.
    virtual void on_bus_read(std::uint32_t addr) { (void)addr; }
};

}  // namespace gba
