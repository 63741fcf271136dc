#pragma once
// A machine for the save-state tests: the one machine object
// (gba::GbaMachine) built from a tiny cartridge image that asks for SRAM and
// attached to a freshly reset runtime as a session attaches it, the clock's
// epoch pinned (so a state's clock field
// does not follow the host's time), and a seed that fills every saved part
// with its own pattern. The runtime's register file and call-return stack
// are part of the state; the fixture resets the whole process state before
// and after.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "debug/state/snapshot_context.h"
#include "machine/system/gba_machine.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/dispatch.h"
#include "runtime/lifecycle/attach.h"
#include "runtime/lifecycle/process_state.h"

namespace halvex::debug::testing {

inline constexpr char kRomSha1[] = "0123456789abcdef0123456789abcdef01234567";

struct TestMachine {
    std::unique_ptr<gba::GbaMachine> machine;
    gba::GbaBus* bus = nullptr;
    gba::GbaPpu* ppu = nullptr;
    std::uint64_t steps = 0;
    std::uint64_t cycles = 0;
    std::uint64_t sync_frames = 0;

    TestMachine() {
        halvex::runtime::reset_process_state();
        machine = std::make_unique<gba::GbaMachine>();
        // The header area and the save library's identification string.
        std::vector<std::uint8_t> rom(0x400, 0);
        std::memcpy(rom.data() + 0x200, "SRAM_V113", 9);
        std::string error;
        if (!machine->load_rom(std::move(rom), &error)) std::abort();
        bus = &machine->bus();
        ppu = &machine->ppu();
        bus->rtc.epoch_pinned = true;
        bus->rtc.epoch = 1'000'000'000;
        // The registers a machine leaves reset with: a state a loader accepts.
        halvex::runtime::attach(*machine, {.start = halvex::runtime::CpuStart::kPowerOn});
    }
    ~TestMachine() { halvex::runtime::reset_process_state(); }
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    SnapshotContext context(const char* rom_sha1 = kRomSha1) {
        SnapshotContext ctx;
        ctx.bus = bus;
        ctx.ppu = ppu;
        ctx.rom_sha1 = rom_sha1;
        ctx.steps = &steps;
        ctx.cycles = &cycles;
        ctx.sync_frames = &sync_frames;
        return ctx;
    }

    // Every part a state carries, and a few it does not, from one seed.
    void fill(std::uint32_t seed, std::uint32_t call_depth = 3) {
        std::mt19937 rng(seed);
        auto bytes = [&](std::uint8_t* p, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(rng());
        };
        gba::GbaBus& b = *bus;
        bytes(b.ewram, sizeof b.ewram);
        bytes(b.iwram, sizeof b.iwram);
        bytes(b.pal, sizeof b.pal);
        bytes(b.vram, sizeof b.vram);
        bytes(b.oam, sizeof b.oam);
        b.last_bios_word = rng();
        b.unmapped = rng();
        bytes(b.io.regs, sizeof b.io.regs);
        b.io.halted = (seed & 1) != 0;
        b.io.timer_reload[1] = static_cast<std::uint16_t>(rng());
        b.io.dma_next_source[2] = rng();
        b.io.keys_real = static_cast<std::uint16_t>(rng() & 0x3FF);
        b.audio.ch1.duty = static_cast<std::uint8_t>(rng() & 3);
        b.audio.ch2.volume = static_cast<std::uint8_t>(rng() & 15);
        b.audio.fifo_a.count = static_cast<std::uint8_t>(rng() % 9);
        b.audio.samples_generated = rng();
        b.audio.ring[rng() % b.audio.ring.size()] = static_cast<std::int16_t>(rng());
        b.audio.ch3.volume_code = static_cast<std::uint8_t>(1 + rng() % 3);  // not saved
        b.audio.ch4.lfsr = static_cast<std::uint16_t>(rng());                // not saved
        b.save.sram_data[rng() % b.save.sram_data.size()] = static_cast<std::uint8_t>(rng());
        ppu->line = rng() % 228;
        ppu->vcount = static_cast<std::uint16_t>(ppu->line);
        ppu->dot = rng() % 308;
        ppu->frame_count = rng();
        bytes(ppu->latched_frame.data(), ppu->latched_frame.size());
        // Random registers, but status registers in modes that exist, a PC
        // and return addresses in work RAM, aligned for the state: values a
        // loader accepts.
        std::uint32_t words[45];
        for (std::uint32_t& w : words) w = rng();
        constexpr std::uint32_t kModes[] = {0x10, 0x11, 0x12, 0x13, 0x17, 0x1B, 0x1F};
        for (std::size_t i : {16, 29, 30, 31, 32, 33, 34}) words[i] = (words[i] & ~0x1Fu) | kModes[rng() % 7];
        const bool thumb = (words[16] & 0x20u) != 0;
        words[15] = 0x02000000u | (rng() & (thumb ? 0x0003FFFEu : 0x0003FFFCu));
        std::memcpy(&g_cpu, words, sizeof words);
        std::uint32_t entries[64];
        for (std::uint32_t& e : entries) e = 0x03000000u | (rng() & 0x00007FFEu);
        runtime_call_stack_restore(entries, call_depth);
        steps = rng();
        cycles = rng();
        sync_frames = rng();
    }
};

}  // namespace halvex::debug::testing
