#pragma once
// The interpreter's memory when it runs guest code on the runtime's behalf
// (the forced step and the bridge): every load and store through the guest
// bus entry points, so device time and I/O behave as they do for translated
// code (devices caught up before I/O accesses, the event horizon recomputed
// after I/O writes), with the wait states of the real guest bus.

#include <cstdint>

#include "armv4t/cpu_state.h"
#include "runtime/abi/bus_access.h"

namespace halvex::runtime {

class EntryPointBus final : public armv4t::Bus {
public:
    explicit EntryPointBus(armv4t::Bus* bus) : bus_(bus) {}
    ~EntryPointBus() override {}

    std::uint8_t read8(std::uint32_t addr) override { return bus_read_u8(addr); }
    std::uint16_t read16(std::uint32_t addr) override { return bus_read_u16(addr); }
    std::uint32_t read32(std::uint32_t addr) override { return bus_read_u32(addr); }
    void write8(std::uint32_t addr, std::uint8_t value) override { bus_write_u8(addr, value); }
    void write16(std::uint32_t addr, std::uint16_t value) override { bus_write_u16(addr, value); }
    void write32(std::uint32_t addr, std::uint32_t value) override { bus_write_u32(addr, value); }
    std::uint32_t access_cycles(std::uint32_t addr, std::uint8_t width, bool sequential) const override {
        return bus_->access_cycles(addr, width, sequential);
    }

private:
    armv4t::Bus* bus_;
};

}  // namespace halvex::runtime
