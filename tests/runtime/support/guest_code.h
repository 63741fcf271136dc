#pragma once
// Small guest programs placed in guest memory through a bus object: Thumb
// halfwords and ARM words from a list, at consecutive addresses.

#include <cstdint>
#include <initializer_list>

#include "armv4t/cpu_state.h"

namespace halvex::runtime::testing {

inline void load_thumb(armv4t::Bus& bus, std::uint32_t addr, std::initializer_list<std::uint16_t> code) {
    for (const std::uint16_t h : code) {
        bus.write16(addr, h);
        addr += 2;
    }
}

inline void load_arm(armv4t::Bus& bus, std::uint32_t addr, std::initializer_list<std::uint32_t> code) {
    for (const std::uint32_t w : code) {
        bus.write32(addr, w);
        addr += 4;
    }
}

// Thumb code in work RAM at `addr` (4-aligned): movs r7, #3, then a jump to
// `target` (Thumb, bit 0 set) through a literal.
inline void load_ram_jump(armv4t::Bus& bus, std::uint32_t addr, std::uint32_t target) {
    load_thumb(bus, addr, {0x2703, 0x4901, 0x4708, 0x0000});  // movs r7,#3; ldr r1,[pc,#4]; bx r1; (pad)
    bus.write32(addr + 8, target);
}

}  // namespace halvex::runtime::testing
