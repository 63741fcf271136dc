// Dispatch from a guest address to the translated routine that starts there:
// binary search in the sorted static tables (BIOS below 0x4000, cartridge
// otherwise), then the overlay loader, then the miss handler. Whether a
// table holds an entry at all is one bit per halfword, so the interpreter
// fallback can ask at every change of flow.

#include "runtime/abi/dispatch.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/bridge.h"
#include "runtime/abi/inline_state.h"
#include "runtime/abi/timing.h"
#include "runtime/abi/trace.h"
#include "runtime/core/dispatch_tables.h"

extern "C" {
RuntimeAddressHook g_runtime_force_interp_hook = nullptr;
RuntimeAddressHook g_runtime_ram_dispatch_hook = nullptr;
RuntimeAddressHook g_runtime_overlay_dispatch_hook = nullptr;
int g_runtime_force_interp_step_active = 0;
uint32_t g_runtime_dispatch_nesting = 0;
uint64_t g_runtime_nesting_unwinds = 0;
}

namespace {

// The lookup's own copy of a table: one key per (pc, instruction set), pc
// with bit 0 set for Thumb, sorted, with the routines in a parallel array,
// and a page index over it: page_start[p] is the first key at or above
// first_pc + (p << shift). Pages hold about one entry each, so a lookup reads
// one index word, one or two keys in one cache line and the routine. Where a
// table holds the same pc and instruction set twice, the first entry is
// kept, as the search over the table itself finds. Built when tables are
// installed; dispatch itself allocates nothing.
// One bit per halfword and instruction set, per 16 MiB region of the
// address space (by bits 24-27 of the pc), over the span from the region's
// first entry to its last: a cartridge image of 32 MiB takes at most 2 MiB
// per instruction set, work RAM a few KiB.
struct EntryBits {
    struct Region {
        uint32_t base = 0;
        uint32_t halfwords = 0;
        std::vector<uint64_t> bits[2];  // ARM, Thumb
    };
    Region regions[16];

    bool test(uint32_t pc, bool thumb) const {
        const uint32_t r = pc >> 24;
        if (r >= 16) return false;
        const Region& g = regions[r];
        const uint32_t h = (pc - g.base) >> 1;
        if (pc < g.base || h >= g.halfwords) return false;
        return ((g.bits[thumb ? 1 : 0][h >> 6] >> (h & 63)) & 1u) != 0;
    }
    // Sets or clears the bit of an address inside the span of its region.
    void assign(uint32_t pc, bool thumb, bool on) {
        const uint32_t r = pc >> 24;
        if (r >= 16) return;
        Region& g = regions[r];
        const uint32_t h = (pc - g.base) >> 1;
        if (pc < g.base || h >= g.halfwords) return;
        uint64_t& word = g.bits[thumb ? 1 : 0][h >> 6];
        const uint64_t bit = uint64_t{1} << (h & 63);
        word = on ? word | bit : word & ~bit;
    }
};

struct TableView {
    std::vector<uint32_t> keys;
    std::vector<RuntimeRoutine> routines;
    uint32_t first_pc = 0;
    uint32_t last_pc = 0;
    uint32_t shift = 0;
    std::vector<uint32_t> page_start;
    EntryBits present;
    // Work-RAM entries whose guard found other code there (code_guard.h):
    // cleared in `present`, so neither dispatch nor the bridge takes them,
    // until dispatch meets the address again and lets the guard look anew.
    EntryBits stale;
};

inline uint32_t key_of(uint32_t pc, bool thumb) {
    return pc | (thumb ? 1u : 0u);
}

void fill_entry_bits(EntryBits& e, const std::vector<uint32_t>& keys) {
    uint32_t lo[16], hi[16];
    bool used[16] = {};
    for (const uint32_t key : keys) {
        const uint32_t pc = key & ~1u;
        const uint32_t r = pc >> 24;
        if (r >= 16) continue;
        if (!used[r]) {
            used[r] = true;
            lo[r] = hi[r] = pc;
        }
        lo[r] = std::min(lo[r], pc);
        hi[r] = std::max(hi[r], pc);
    }
    for (uint32_t r = 0; r < 16; ++r) {
        if (!used[r]) continue;
        EntryBits::Region& g = e.regions[r];
        g.base = lo[r];
        g.halfwords = ((hi[r] - lo[r]) >> 1) + 1;
        for (auto& b : g.bits) b.assign((g.halfwords + 63) / 64, 0);
    }
    for (const uint32_t key : keys) {
        const uint32_t pc = key & ~1u;
        if ((pc >> 24) >= 16) continue;
        EntryBits::Region& g = e.regions[pc >> 24];
        const uint32_t h = (pc - g.base) >> 1;
        g.bits[key & 1u][h >> 6] |= uint64_t{1} << (h & 63);
    }
}

TableView make_view(const StaticDispatchEntry* entries, uint32_t count) {
    TableView v;
    std::vector<std::pair<uint32_t, RuntimeRoutine>> sorted;
    sorted.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // An entry pc with bit 0 set is never equal to a looked-up pc.
        if (entries[i].pc & 1u) continue;
        sorted.emplace_back(key_of(entries[i].pc, (entries[i].thumb & 0xFFu) != 0), entries[i].fn);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, fn] : sorted) {
        if (!v.keys.empty() && v.keys.back() == key) continue;
        v.keys.push_back(key);
        v.routines.push_back(fn);
    }
    if (v.keys.empty()) return v;
    fill_entry_bits(v.present, v.keys);
    for (const uint32_t r : {0x02u, 0x03u}) {
        const EntryBits::Region& g = v.present.regions[r];
        EntryBits::Region& s = v.stale.regions[r];
        s.base = g.base;
        s.halfwords = g.halfwords;
        for (int set = 0; set < 2; ++set) s.bits[set].assign(g.bits[set].size(), 0);
    }
    const auto n = static_cast<uint32_t>(v.keys.size());
    v.first_pc = v.keys.front() & ~1u;
    v.last_pc = v.keys.back() & ~1u;
    const uint32_t span = v.last_pc - v.first_pc;
    v.shift = 1;
    while (v.shift < 31 && (span >> v.shift) > n) ++v.shift;
    const uint32_t pages = (span >> v.shift) + 1;
    v.page_start.resize(pages + 1);
    uint32_t i = 0;
    for (uint32_t p = 0; p < pages; ++p) {
        const uint64_t page_pc = uint64_t{v.first_pc} + (uint64_t{p} << v.shift);
        while (i < n && (v.keys[i] & ~1u) < page_pc) ++i;
        v.page_start[p] = i;
    }
    v.page_start[pages] = n;
    return v;
}

// Empty until tables are installed.
TableView s_cart;
TableView s_bios;

constexpr uint32_t kBiosEnd = 0x3FFF;

// Lower bound of the key inside its page (branch-free halving), then an
// exact comparison. The entry bit is tested first unless `any`.
inline RuntimeRoutine find_routine(const TableView& t, uint32_t pc, bool thumb, bool any = false) {
    if (t.keys.empty() || (!any && !t.present.test(pc, thumb))) return nullptr;
    const uint32_t key = key_of(pc, thumb);
    const uint32_t page = (pc - t.first_pc) >> t.shift;
    const uint32_t* const keys = t.keys.data();
    uint32_t base = t.page_start[page];
    uint32_t n = t.page_start[page + 1] - base;
    while (n > 1) {
        const uint32_t half = n / 2;
        base += static_cast<uint32_t>(keys[base + half - 1] < key) * half;
        n -= half;
    }
    if (n == 1 && keys[base] < key) ++base;
    return base < t.keys.size() && keys[base] == key ? t.routines[base] : nullptr;
}

inline bool is_work_ram(uint32_t pc) {
    return pc >= 0x02000000u && pc <= 0x03FFFFFFu;
}

// The routine of a stale work-RAM entry, taken back into the table: its
// guard decides again whether the code it was translated from is there.
__attribute__((noinline)) RuntimeRoutine revive_stale_entry(uint32_t pc, bool thumb) {
    if (!s_cart.stale.test(pc, thumb)) return nullptr;
    s_cart.stale.assign(pc, thumb, false);
    s_cart.present.assign(pc, thumb, true);
    return find_routine(s_cart, pc, thumb);
}

}  // namespace

namespace halvex::runtime {

void install_dispatch_tables(const StaticDispatchEntry* cart, uint32_t cart_count,
                             const StaticDispatchEntry* bios, uint32_t bios_count) {
    s_cart = cart ? make_view(cart, cart_count) : TableView{};
    s_bios = bios ? make_view(bios, bios_count) : TableView{};
}

void clear_dispatch_tables() {
    install_dispatch_tables(nullptr, 0, nullptr, 0);
}

bool mark_static_entry_stale(uint32_t pc, bool thumb) {
    pc &= ~1u;
    if (!is_work_ram(pc) || find_routine(s_cart, pc, thumb, true) == nullptr) return false;
    s_cart.present.assign(pc, thumb, false);
    s_cart.stale.assign(pc, thumb, true);
    return true;
}

}  // namespace halvex::runtime

extern "C" {

// Unwinding at the limit is how a long chain of transfers between routines
// (a loop whose branches go from one routine to another) runs in bounded
// host stack: the loop goes on at R[15] exactly where the transfer would
// have. Nothing is wrong with the guest, so one debug line says it happens.
void runtime_nesting_exceeded(void) {
    if (++g_runtime_nesting_unwinds == 1) {
        std::fprintf(
            stderr,
            "runtime: debug: host nesting limit %u reached by a chain of transfers, unwinding to the "
            "loop at pc=0x%08X (counted, not reported again)\n",
            RUNTIME_DISPATCH_NESTING_LIMIT, g_cpu.R[15]);
    }
}

void runtime_dispatch(uint32_t target) {
    const uint32_t pc = target & ~1u;
    const uint32_t thumb = (g_cpu.cpsr >> 5) & 1u;
    if (g_runtime_trace_enabled) runtime_trace_event(RUNTIME_TRACE_DISPATCH, pc, target, 0, 0);
    // A loop's dispatch (the session's, an interrupt's, a caller's outside
    // the guest) may follow changes of the hooks, the status register or the
    // machine, and a guest call in shadow mode (made from inside a hook while
    // the guest runs) must not tick the clock: the runtime looks again before
    // the code runs.
    if (g_runtime_dispatch_nesting == 0 || g_runtime_shadow_tick != 0) runtime_request_attention();

    if (!runtime_nesting_enter()) {
        g_cpu.R[15] = pc;
        return;
    }
    if (g_runtime_force_interp_hook && g_runtime_force_interp_hook(pc, thumb)) {
        runtime_bridge_interpret(pc, thumb, 0, 0);
    } else if (is_work_ram(pc) && g_runtime_ram_dispatch_hook && g_runtime_ram_dispatch_hook(pc, thumb)) {
        // The RAM hook ran the code.
    } else if (const RuntimeRoutine fn = find_routine(pc <= kBiosEnd ? s_bios : s_cart, pc, thumb != 0)) {
        g_runtime_resume_pc = 0;
        fn();
    } else if (g_runtime_overlay_dispatch_hook && g_runtime_overlay_dispatch_hook(pc, thumb)) {
        // An overlay ran the code.
    } else if (const RuntimeRoutine revived =
                   is_work_ram(pc) ? revive_stale_entry(pc, thumb != 0) : nullptr) {
        g_runtime_resume_pc = 0;
        revived();
    } else {
        runtime_dispatch_miss(target);
    }
    runtime_nesting_leave();
}

void runtime_dispatch_with_exchange(uint32_t target) {
    if (target & 1u) {
        g_cpu.cpsr |= CPSR_T_BIT;
    } else {
        g_cpu.cpsr &= ~CPSR_T_BIT;
    }
    if (g_runtime_trace_enabled) runtime_trace_event(RUNTIME_TRACE_EXCHANGE, target & ~1u, target, 0, 0);
    runtime_dispatch(target);
}

uint32_t runtime_has_static_entry(uint32_t pc, uint32_t thumb) {
    pc &= ~1u;
    return (pc > kBiosEnd ? s_cart : s_bios).present.test(pc, thumb != 0) ? 1u : 0u;
}

}  // extern "C"
