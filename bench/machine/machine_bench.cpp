// The whole machine on the interpreter, and the bus's access cost.
//
// BM_MachineTestRom: 600 frames of a public test ROM (it finishes in a few
// frames and then idles until the next interrupt could come), as the test
// runner drives it: interpreter, picture timing and rendering, timers, sound.
// BM_MachineCpuBound: 600 frames of a program that never idles (a checksum
// loop over work RAM with a bitmap screen on). The frames_per_second counter
// is the figure; real time is 59.73 frames per second.
// BM_Bus*: one guest access through the armv4t::Bus interface, as the
// interpreter and the runtime issue them.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "machine/support/machine_runner.h"

namespace {

using machine_test::MachineRunner;
using machine_test::u32;
using machine_test::u64;
using machine_test::u8;

constexpr int kFrames = 600;

void run_600_frames(benchmark::State& state, MachineRunner& m) {
    u64 frames = 0;
    u64 instructions = 0;
    for (auto _ : state) {
        const auto st = m.run_frames(kFrames, false);
        frames += kFrames;
        instructions += st.instructions;
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["guest_instructions_per_second"] =
        benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}

void BM_MachineTestRom(benchmark::State& state) {
    const std::string rom = machine_test::testrom_path("jsmolka-gba-tests/arm/arm.gba");
    const std::string bios = machine_test::testrom_path(machine_test::kReplacementBios);
    if (rom.empty() || bios.empty()) {
        state.SkipWithError("test ROM or replacement BIOS not found");
        return;
    }
    auto m = std::make_unique<MachineRunner>();
    std::string err;
    if (!m->load_bios_file(bios, &err) || !m->load_rom_file(rom, &err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    m->start_after_bios();
    run_600_frames(state, *m);
}
BENCHMARK(BM_MachineTestRom)->Unit(benchmark::kMillisecond);

void BM_MachineCpuBound(benchmark::State& state) {
    // mov r0,#0x04000000; ldr r1,=0x0404; strh r1,[r0]      (mode 4, BG2 on)
    // start: mov r0,#0x02000000; mov r2,#256
    // loop:  ldr r4,[r0]; add r3,r3,r4; eor r3,r3,r3,ror #7; str r3,[r0],#4
    //        subs r2,r2,#1; bne loop; b start
    const u32 program[] = {0xE3A00301, 0xE3A01B01, 0xE2811004, 0xE1C010B0, 0xE3A00402, 0xE3A02C01, 0xE5904000,
                           0xE0833004, 0xE02333E3, 0xE4803004, 0xE2522001, 0x1AFFFFF9, 0xEAFFFFF6};
    std::vector<u8> rom(0x400, 0);
    std::memcpy(rom.data(), program, sizeof program);
    auto m = std::make_unique<MachineRunner>();
    m->load_rom(rom);
    m->start_after_bios();
    run_600_frames(state, *m);
}
BENCHMARK(BM_MachineCpuBound)->Unit(benchmark::kMillisecond);

struct BusBench {
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    std::vector<u8> rom = std::vector<u8>(1u << 20, 0x5A);
    BusBench() {
        bus->rom = rom.data();
        bus->rom_size = rom.size();
        bus->matrix.configure(rom.data(), rom.size());
    }
};

// 4,096 word accesses walking `span` bytes from `base`.
template <bool kWrite>
void bus_access(benchmark::State& state, u32 base, u32 span) {
    BusBench b;
    armv4t::Bus& bus = *b.bus;
    u32 sum = 0;
    for (auto _ : state) {
        for (u32 i = 0; i < 4096; ++i) {
            const u32 addr = base + ((i * 4) & (span - 1));
            if constexpr (kWrite) {
                bus.write32(addr, i);
            } else {
                sum += bus.read32(addr);
            }
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 4096);
}

void BM_BusRead32Ewram(benchmark::State& s) {
    bus_access<false>(s, 0x02000000, 0x40000);
}
void BM_BusWrite32Ewram(benchmark::State& s) {
    bus_access<true>(s, 0x02000000, 0x40000);
}
void BM_BusRead32Iwram(benchmark::State& s) {
    bus_access<false>(s, 0x03000000, 0x8000);
}
void BM_BusWrite32Iwram(benchmark::State& s) {
    bus_access<true>(s, 0x03000000, 0x8000);
}
void BM_BusRead32Rom(benchmark::State& s) {
    bus_access<false>(s, 0x08000000, 1u << 20);
}
// ROM is read-only: a write is an unmapped access (counted; the logging
// switch is looked up each time).
void BM_BusWrite32Rom(benchmark::State& s) {
    bus_access<true>(s, 0x08000000, 1u << 20);
}
BENCHMARK(BM_BusRead32Ewram);
BENCHMARK(BM_BusWrite32Ewram);
BENCHMARK(BM_BusRead32Iwram);
BENCHMARK(BM_BusWrite32Iwram);
BENCHMARK(BM_BusRead32Rom);
BENCHMARK(BM_BusWrite32Rom);

}  // namespace
