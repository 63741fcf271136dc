// runtime_dispatch into a synthetic table shaped like the cartridge's: 17,041
// entries at 0x080000C0-0x081C36E0, 16,911 Thumb and 130 ARM, hit at random
// (items_per_second: dispatches per second, each entering an empty routine).
// Also the BL return protocol (push + matching return) and a flag helper.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "runtime/support/routine_shape.h"
#include "runtime/support/runtime_support.h"

namespace {

using halvex::runtime::testing::TestTables;

constexpr uint32_t kEntries = 17041;
constexpr uint32_t kArmEntries = 130;
constexpr uint32_t kFirst = 0x080000C0;
constexpr uint32_t kLast = 0x081C36E0;

uint64_t g_entered;
void routine() {
    ++g_entered;
}

// What a dispatch needs: the address and a status word whose T bit agrees with the table entry.
struct Target {
    uint32_t pc;
    uint32_t cpsr;
};

// The entries stay in ascending address order; the targets are the same addresses shuffled, so one
// pass over them hits each entry once.
struct SyntheticTable {
    std::vector<StaticDispatchEntry> entries;
    std::vector<Target> targets;

    SyntheticTable() {
        // Evenly spread, 2-aligned pcs; every 131st entry is an ARM one (4-aligned).
        const uint32_t step = ((kLast - kFirst) / (kEntries - 1)) & ~1u;
        uint32_t arm = 0;
        for (uint32_t i = 0; i < kEntries; ++i) {
            // The step is 1848864 / 17040 rounded down to 108 bytes, so entry 1 lies at
            // 0x0800012C. Rounding would leave the last entry short of kLast, so it is pinned
            // there.
            uint32_t pc = i + 1 == kEntries ? kLast : kFirst + i * step;
            // 131 indices below 17041 divide by 131; the cap keeps the last of them, 17030, a
            // Thumb entry.
            const bool is_arm = arm < kArmEntries && i % 131 == 0;
            if (is_arm) {
                pc &= ~3u;
                ++arm;
            }
            entries.push_back({pc, is_arm ? 0u : 1u, routine});
            // 0x1F is System mode; the T bit is added for Thumb targets.
            targets.push_back({pc, is_arm ? 0x1Fu : (0x1Fu | CPSR_T_BIT)});
        }
        // The fixed seed makes repeated runs on one build visit the targets in the same order.
        std::shuffle(targets.begin(), targets.end(), std::mt19937(17041));
    }
};

void BM_DispatchRandomHit(benchmark::State& state) {
    halvex::runtime::testing::reset_support();
    static const SyntheticTable table;
    TestTables tables(table.entries);
    size_t i = 0;
    for (auto _ : state) {
        const Target& t = table.targets[i];
        // Only the address is passed to the dispatch, so the instruction set must be in g_cpu
        // beforehand.
        g_cpu.cpsr = t.cpsr;
        runtime_dispatch(t.pc);
        if (++i == table.targets.size()) i = 0;
    }
    benchmark::DoNotOptimize(g_entered);
    // A miss would mean that something other than a table hit was timed, so the result is turned
    // into an error.
    if (!halvex::runtime::testing::support().misses.empty()) state.SkipWithError("a synthetic target missed");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_DispatchRandomHit);

void BM_StaticEntryRandomHit(benchmark::State& state) {
    halvex::runtime::testing::reset_support();
    static const SyntheticTable table;
    TestTables tables(table.entries);
    size_t i = 0;
    uint32_t hits = 0;
    for (auto _ : state) {
        const Target& t = table.targets[i];
        // Bit 5 of the status word is the T bit: 1 for Thumb, 0 for ARM.
        hits += runtime_has_static_entry(t.pc, t.cpsr >> 5 & 1);
        if (++i == table.targets.size()) i = 0;
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_StaticEntryRandomHit);

void BM_CallPushAndReturn(benchmark::State& state) {
    halvex::runtime::testing::reset_support();
    uint32_t ret = 0x08000100;
    for (auto _ : state) {
        runtime_call_push_return(ret);
        // The address tested is the one just pushed, so every return has its matching call.
        benchmark::DoNotOptimize(runtime_call_should_return(ret));
        ret += 2;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_CallPushAndReturn);

void BM_FlagsSubAndCondition(benchmark::State& state) {
    halvex::runtime::testing::reset_support();
    uint32_t a = 1;
    uint32_t passes = 0;
    for (auto _ : state) {
        // With a = 1 the result is 0x80000001: N and V set, Z and C clear, so condition 1 (NE)
        // passes.
        arm_set_nzcv_sub(a, 0x80000000u, a - 0x80000000u);
        passes += arm_cond_passes(a & 15);
        // The low four bits run through all 16 condition codes every 16 passes.
        a = a * 1664525u + 1013904223u;
    }
    benchmark::DoNotOptimize(passes);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FlagsSubAndCondition);

}  // namespace
