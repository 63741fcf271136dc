// The dispatch lookup against the search it stands for (the lower bound of
// the pc by binary search over the whole table, then the first entry of that
// pc whose flag byte matches the instruction set), over random tables with
// clusters, both instruction sets at one pc, repeated entries, flag words
// whose low byte is zero and pcs with bit 0 set, with and without entries in
// work RAM beside the cartridge's.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <utility>
#include <vector>

#include "runtime/support/routine_shape.h"
#include "runtime/support/runtime_fixture.h"

namespace {

using halvex::runtime::testing::RuntimeTest;
using halvex::runtime::testing::TestTables;

int g_ran = -1;

template <int N>
void routine() {
    g_ran = N;
}

template <int... N>
constexpr std::array<RuntimeRoutine, sizeof...(N)> routines(std::integer_sequence<int, N...>) {
    return {routine<N>...};
}
constexpr auto kRoutines = routines(std::make_integer_sequence<int, 64>{});

int routine_index(RuntimeRoutine fn) {
    for (size_t i = 0; i < kRoutines.size(); ++i) {
        if (kRoutines[i] == fn) return static_cast<int>(i);
    }
    return -1;
}

// The search as the table format defines it.
RuntimeRoutine reference_search(const std::vector<StaticDispatchEntry>& t, uint32_t pc, bool thumb) {
    uint32_t lo = 0, hi = static_cast<uint32_t>(t.size());
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (t[mid].pc < pc) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    for (; lo < t.size() && t[lo].pc == pc; ++lo) {
        if (((t[lo].thumb & 0xFFu) != 0) == thumb) return t[lo].fn;
    }
    return nullptr;
}

std::vector<StaticDispatchEntry> random_table(std::mt19937& rng, uint32_t base, size_t n) {
    std::vector<StaticDispatchEntry> t;
    uint32_t pc = base;
    while (t.size() < n) {
        // Dense clusters and long gaps.
        pc += rng() % 4 == 0 ? 2 * (1 + rng() % 4000) : 2 * (1 + rng() % 3);
        const uint32_t flags[] = {0, 1, 0x100, 0x201, 0xFF};
        const int copies = rng() % 8 == 0 ? 3 : 1;
        for (int c = 0; c < copies; ++c) {
            t.push_back(
                {pc | (rng() % 50 == 0 ? 1u : 0u), flags[rng() % 5], kRoutines[rng() % kRoutines.size()]});
        }
    }
    std::stable_sort(t.begin(), t.end(), [](const auto& a, const auto& b) { return a.pc < b.pc; });
    return t;
}

class DispatchSearch : public RuntimeTest {};

TEST_F(DispatchSearch, LookupFindsWhatTheTableSearchFinds) {
    std::mt19937 rng(4242);
    for (int round = 0; round < 6; ++round) {
        std::vector<StaticDispatchEntry> cart = random_table(rng, 0x08000000, 3000);
        if (round >= 4) {
            // Entries in work RAM too, as translated code copies give them.
            for (const uint32_t base : {0x02000000u, 0x03000000u}) {
                const std::vector<StaticDispatchEntry> ram = random_table(rng, base, 150);
                cart.insert(cart.end(), ram.begin(), ram.end());
            }
            std::stable_sort(cart.begin(), cart.end(),
                             [](const auto& a, const auto& b) { return a.pc < b.pc; });
        }
        const std::vector<StaticDispatchEntry> bios = random_table(rng, 0x00000000, 200);
        TestTables tables(cart, bios);
        std::vector<uint32_t> probes;
        for (const auto& e : cart) probes.insert(probes.end(), {e.pc, e.pc & ~1u, e.pc + 2, e.pc - 2});
        for (const auto& e : bios) probes.insert(probes.end(), {e.pc & 0x3FFEu, (e.pc + 2) & 0x3FFEu});
        probes.insert(probes.end(), {0x07FFFFFE, cart.back().pc + 0x10000, 0x3FFE, 0x00000000, 0x02000000,
                                     0x03000000, 0x03007FFE, 0x04000000, 0x01FFFFFE});
        for (const uint32_t probe : probes) {
            const uint32_t pc = probe & ~1u;
            const auto& table = pc <= 0x3FFF ? bios : cart;
            for (const bool thumb : {false, true}) {
                const RuntimeRoutine want = reference_search(table, pc, thumb);
                ASSERT_EQ(runtime_has_static_entry(pc, thumb), want != nullptr ? 1u : 0u)
                    << std::hex << pc << " thumb " << thumb;
                if (want == nullptr) continue;
                g_ran = -1;
                g_cpu.cpsr = ARM_MODE_SYS | (thumb ? CPSR_T_BIT : 0u);
                runtime_dispatch(pc);
                ASSERT_EQ(g_ran, routine_index(want)) << std::hex << pc << " thumb " << thumb;
            }
        }
    }
}

}  // namespace
