#pragma once
// The snapshot context of a test-cartridge session: its machine, the ROM's
// digest and the session counters a state carries.

#include <cstdint>
#include <string>
#include <vector>

#include "common/sha1.h"
#include "debug/state/snapshot_context.h"
#include "machine/system/gba_machine.h"

namespace halvex::debug::testing {

// The session's counters that travel in the state.
struct Counters {
    std::uint64_t steps = 0;
    std::uint64_t cycles = 0;
    std::uint64_t sync_frames = 0;
};

struct TestcartState {
    std::string rom_sha1;
    Counters counters;
    SnapshotContext ctx;

    explicit TestcartState(gba::GbaMachine& machine) {
        const std::vector<std::uint8_t>& rom = machine.rom();
        rom_sha1 = common::sha1(rom.data(), rom.size()).hex();
        ctx.bus = &machine.bus();
        ctx.ppu = &machine.ppu();
        ctx.rom_sha1 = rom_sha1.c_str();
        ctx.steps = &counters.steps;
        ctx.cycles = &counters.cycles;
        ctx.sync_frames = &counters.sync_frames;
    }
    TestcartState(const TestcartState&) = delete;
    TestcartState& operator=(const TestcartState&) = delete;
};

}  // namespace halvex::debug::testing
