// Dispatch from a guest address to the translated routine that starts there:
// binary search in the sorted static tables (BIOS below 0x4000, cartridge
// otherwise), then the overlay loader, then the miss handler.

#include <bit>
#include <cstdio>

#include "runtime/arm_cpu_state.h"
#include "runtime/bridge.h"
#include "runtime/dispatch.h"
#include "runtime/trace.h"

extern "C" {
RuntimeAddressHook g_runtime_force_interp_hook = nullptr;
RuntimeAddressHook g_runtime_ram_dispatch_hook = nullptr;
RuntimeAddressHook g_runtime_overlay_dispatch_hook = nullptr;
int g_runtime_force_interp_step_active = 0;
uint32_t g_runtime_dispatch_nesting = 0;
uint64_t g_runtime_nesting_unwinds = 0;
}

namespace {

struct TableView {
    const StaticDispatchEntry* entries;
    uint32_t count;
};

// Constant-initialised lengths in the generated C are read here during
// dynamic initialisation, which always follows constant initialisation.
TableView s_cart{kDispatchTable, kDispatchTableLen};
TableView s_bios{kBiosDispatchTable, kBiosDispatchTableLen};

constexpr uint32_t kBiosEnd = 0x3FFF;

// Lower bound by pc, then the first of the equal pcs whose flag byte matches
// the instruction set.
inline RuntimeRoutine find_routine(const TableView& t, uint32_t pc, bool thumb) {
    uint32_t lo = 0;
    uint32_t hi = t.count;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (t.entries[mid].pc < pc) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    for (; lo < t.count && t.entries[lo].pc == pc; ++lo) {
        if (((t.entries[lo].thumb & 0xFFu) != 0) == thumb) return t.entries[lo].fn;
    }
    return nullptr;
}

inline bool is_work_ram(uint32_t pc) { return pc >= 0x02000000u && pc <= 0x03FFFFFFu; }

}  // namespace

namespace halvex::runtime {

void set_dispatch_tables(const StaticDispatchEntry* cart, uint32_t cart_count, const StaticDispatchEntry* bios,
                         uint32_t bios_count) {
    s_cart = cart ? TableView{cart, cart_count} : TableView{kDispatchTable, kDispatchTableLen};
    s_bios = bios ? TableView{bios, bios_count} : TableView{kBiosDispatchTable, kBiosDispatchTableLen};
}

void restore_linked_dispatch_tables() { set_dispatch_tables(nullptr, 0, nullptr, 0); }

}  // namespace halvex::runtime

extern "C" {

void runtime_nesting_exceeded(void) {
    const uint64_t n = ++g_runtime_nesting_unwinds;
    if (std::has_single_bit(n)) {
        std::fprintf(stderr, "runtime: host nesting limit %u reached, unwinding to the loop count=%llu pc=0x%08X\n",
                     RUNTIME_DISPATCH_NESTING_LIMIT, static_cast<unsigned long long>(n), g_cpu.R[15]);
    }
}

void runtime_dispatch(uint32_t target) {
    const uint32_t pc = target & ~1u;
    const uint32_t thumb = (g_cpu.cpsr >> 5) & 1u;
    if (g_runtime_trace_enabled) runtime_trace_event(RUNTIME_TRACE_DISPATCH, pc, target, 0, 0);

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
    } else if (!(g_runtime_overlay_dispatch_hook && g_runtime_overlay_dispatch_hook(pc, thumb))) {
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
    return find_routine(pc > kBiosEnd ? s_cart : s_bios, pc, thumb != 0) != nullptr ? 1u : 0u;
}

}  // extern "C"
