#include "runtime/support/runtime_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/arm_cpu_state.h"
#include "runtime/bridge.h"
#include "runtime/bus_access.h"
#include "runtime/core_state.h"
#include "runtime/exceptions.h"
#include "runtime/hang_watchdog.h"
#include "runtime/idle_loop.h"
#include "runtime/machine_view.h"
#include "runtime/overlay_runtime_arm.h"
#include "runtime/overlay_services.h"
#include "runtime/self_heal.h"
#include "runtime/timing.h"
#include "runtime/trace.h"

extern "C" void halvex_test_unimplemented_op(const char* what, uint32_t pc);

namespace halvex::runtime::testing {

namespace {
constexpr std::uint32_t kRegionBytes = 1u << 24;
SupportState s_support;

// Every entry point a routine may call, referenced here so that the static
// runtime library's objects holding them are linked into (and exported from)
// every executable that loads compiled routines.
[[gnu::used]] const void* const kEntryPoints[] = {
    reinterpret_cast<const void*>(&runtime_tick),
    reinterpret_cast<const void*>(&runtime_should_yield),
    reinterpret_cast<const void*>(&runtime_mem_cycles),
    reinterpret_cast<const void*>(&runtime_mul_cycles),
    reinterpret_cast<const void*>(&runtime_idle_backedge),
    reinterpret_cast<const void*>(&bus_read_u8),
    reinterpret_cast<const void*>(&bus_read_u16),
    reinterpret_cast<const void*>(&bus_read_u32),
    reinterpret_cast<const void*>(&bus_write_u8),
    reinterpret_cast<const void*>(&bus_write_u16),
    reinterpret_cast<const void*>(&bus_write_u32),
    reinterpret_cast<const void*>(&runtime_trace_event),
    reinterpret_cast<const void*>(&runtime_insn_fp),
    reinterpret_cast<const void*>(&arm_cond_passes),
    reinterpret_cast<const void*>(&arm_shift_lsl),
    reinterpret_cast<const void*>(&arm_shift_lsr),
    reinterpret_cast<const void*>(&arm_shift_asr),
    reinterpret_cast<const void*>(&arm_shift_ror),
    reinterpret_cast<const void*>(&arm_set_nz),
    reinterpret_cast<const void*>(&arm_set_nzc_logic),
    reinterpret_cast<const void*>(&arm_set_nzcv_add),
    reinterpret_cast<const void*>(&arm_set_nzcv_adc),
    reinterpret_cast<const void*>(&arm_set_nzcv_sub),
    reinterpret_cast<const void*>(&arm_set_nzcv_sbc),
    reinterpret_cast<const void*>(&runtime_dispatch),
    reinterpret_cast<const void*>(&runtime_dispatch_with_exchange),
    reinterpret_cast<const void*>(&runtime_call_push_return),
    reinterpret_cast<const void*>(&runtime_call_should_return),
    reinterpret_cast<const void*>(&runtime_call_cancel_return),
    reinterpret_cast<const void*>(&runtime_swi),
    reinterpret_cast<const void*>(&runtime_mrs_cpsr),
    reinterpret_cast<const void*>(&runtime_mrs_spsr),
    reinterpret_cast<const void*>(&runtime_msr_cpsr),
    reinterpret_cast<const void*>(&runtime_msr_spsr),
    reinterpret_cast<const void*>(&runtime_exception_return),
    reinterpret_cast<const void*>(&runtime_restore_cpsr_from_spsr),
    reinterpret_cast<const void*>(&runtime_read_user_reg),
    reinterpret_cast<const void*>(&runtime_write_user_reg),
    reinterpret_cast<const void*>(&runtime_unimplemented_op),
    reinterpret_cast<const void*>(&halvex_test_unimplemented_op),
    reinterpret_cast<const void*>(&gba_mod_function_entry),
    reinterpret_cast<const void*>(&runtime_nesting_exceeded),
    reinterpret_cast<const void*>(&g_cpu),
    reinterpret_cast<const void*>(&g_runtime_fn_entry_hook),
    reinterpret_cast<const void*>(&g_runtime_resume_pc),
    reinterpret_cast<const void*>(&g_runtime_thumb_alu_imm_override),
    reinterpret_cast<const void*>(&g_runtime_dispatch_nesting),
};

}  // namespace

TestBus::TestBus() = default;

TestBus::~TestBus() {
    for (std::uint8_t* r : regions_) std::free(r);
}

std::uint8_t* TestBus::region(std::uint32_t addr) {
    std::uint8_t*& r = regions_[addr >> 24];
    if (r == nullptr) {
        r = static_cast<std::uint8_t*>(std::calloc(kRegionBytes, 1));
        if (r == nullptr) std::abort();
    }
    return r + (addr & (kRegionBytes - 1));
}

std::uint8_t TestBus::read8(std::uint32_t addr) {
    return *region(addr);
}
std::uint16_t TestBus::read16(std::uint32_t addr) {
    std::uint16_t v;
    std::memcpy(&v, region(addr & ~1u), 2);
    return v;
}
std::uint32_t TestBus::read32(std::uint32_t addr) {
    std::uint32_t v;
    std::memcpy(&v, region(addr & ~3u), 4);
    return v;
}
void TestBus::store(std::uint32_t addr, std::uint32_t width, std::uint32_t value) {
    std::uint8_t* p = region(addr);
    if (log_) {
        std::uint32_t old = 0;
        std::memcpy(&old, p, width);
        log_->push_back({addr, width, value, old});
    }
    std::memcpy(p, &value, width);  // little-endian host
}

void TestBus::write8(std::uint32_t addr, std::uint8_t value) {
    store(addr, 1, value);
}
void TestBus::write16(std::uint32_t addr, std::uint16_t value) {
    store(addr & ~1u, 2, value);
}
void TestBus::write32(std::uint32_t addr, std::uint32_t value) {
    store(addr & ~3u, 4, value);
}

void TestBus::undo(const std::vector<Write>& log) {
    for (auto it = log.rbegin(); it != log.rend(); ++it) std::memcpy(region(it->addr), &it->old, it->width);
}

std::uint32_t TestBus::access_cycles(std::uint32_t addr, std::uint8_t width, bool seq) const {
    const std::uint32_t area = (addr >> 24) & 0xF;
    if (area >= 0x8 && area <= 0xD) return width == 4 ? (seq ? 6 : 8) : (seq ? 3 : 5);
    if (area == 0x2) return width == 4 ? 6 : 3;
    if (area == 0xE) return 5;
    if ((area == 0x5 || area == 0x6) && width == 4) return 2;
    return 1;
}

void TestBus::load(std::uint32_t addr, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) write8(addr + static_cast<std::uint32_t>(i), p[i]);
}

SupportState& support() {
    return s_support;
}

// The test overlay's dispatch: claims every static miss while claim_misses.
// The test machine's view: the support bus, and what the runtime told it.
static void sync_cpu_view() {
    ++s_support.cpu_view_syncs;
    s_support.cpu_view_pc = g_cpu.R[15];
}

static void refresh_bios_latch() {
    if (s_support.halted && g_cpu.R[15] <= 0x3FFF) ++s_support.bios_latch_refreshes;
}

static bool ppu_position(std::uint64_t* frames, std::uint32_t* vcount) {
    if (!s_support.has_ppu) return false;
    *frames = s_support.ppu_frames;
    *vcount = s_support.ppu_vcount;
    return true;
}

static int claim_miss(uint32_t pc, uint32_t thumb) {
    if (!s_support.claim_misses) return 0;
    s_support.misses.push_back(pc | (thumb & 1u));
    if (s_support.on_miss) s_support.on_miss(pc | (thumb & 1u));
    return 1;
}

void reset_support() {
    s_support = SupportState{};
    halvex::runtime::reset_core_state();
    runtime_trace_reset();
    g_runtime_trace_enabled = 0;
    g_runtime_insn_trace = 0;
    g_force_interp = 0;
    g_runtime_break_pc = 0;
    g_runtime_vblank_starts = 0;
    g_runtime_irq_from_halt = 0;
    g_vcount_spin_progress = 0;
    halvex::self_heal_reset();
    halvex::self_heal_set_program_identity(nullptr, nullptr, nullptr);
    halvex::runtime::set_overlay_services({});
    g_runtime_overlay_dispatch_hook = claim_miss;
    halvex::runtime::MachineView view;
    view.bus = [] { return s_support.bus; };
    view.sync_cpu_view = sync_cpu_view;
    view.refresh_halted_bios_latch = refresh_bios_latch;
    view.ppu_position = ppu_position;
    halvex::runtime::set_machine_view(view);
}

std::vector<TraceRecord> trace_events() {
    std::vector<RuntimeTraceEntry> ring(RUNTIME_TRACE_RING_SIZE);
    ring.resize(runtime_trace_copy_recent(ring.data(), RUNTIME_TRACE_RING_SIZE));
    std::vector<TraceRecord> out;
    for (const RuntimeTraceEntry& e : ring) out.push_back({e.type, e.pc, e.addr, e.value, e.aux});
    return out;
}

}  // namespace halvex::runtime::testing

using halvex::runtime::testing::s_support;

extern "C" {

void runtime_tick(uint32_t cycles) {
    if (cycles == 0) return;
    s_support.cycles += cycles;
    g_runtime_cycles += cycles;
    ++s_support.ticks;
    if (s_support.record_ticks) s_support.tick_log.push_back(cycles);
    if (s_support.irq_at_tick != 0 && s_support.ticks == s_support.irq_at_tick) s_support.irq_pending = true;
    if (s_support.irq_pending && (g_cpu.cpsr & CPSR_I_BIT) == 0) {
        s_support.irq_pending = false;
        runtime_irq(g_cpu.R[15]);
    }
}

bool runtime_should_yield(void) {
    if (g_runtime_force_interp_hook && !g_runtime_force_interp_step_active &&
        g_runtime_force_interp_hook(g_cpu.R[15] & ~1u, (g_cpu.cpsr >> 5) & 1u)) {
        return true;
    }
    halvex::hang_watchdog_check(s_support.halted);
    return s_support.yield || s_support.halted ||
           (g_runtime_break_pc != 0 && g_cpu.R[15] == g_runtime_break_pc) ||
           (s_support.yield_at_pc != 0 && g_cpu.R[15] == s_support.yield_at_pc) ||
           (s_support.yield_at_cycles != 0 && s_support.cycles >= s_support.yield_at_cycles);
}

uint32_t runtime_mem_cycles(uint32_t address, uint32_t width_bytes, uint32_t sequential) {
    return s_support.bus
               ? s_support.bus->access_cycles(address, static_cast<uint8_t>(width_bytes), sequential != 0)
               : 1u;
}

uint32_t bus_read_u32(uint32_t addr) {
    return s_support.bus ? s_support.bus->read32(addr) : 0u;
}
uint16_t bus_read_u16(uint32_t addr) {
    return s_support.bus ? s_support.bus->read16(addr) : 0u;
}
uint8_t bus_read_u8(uint32_t addr) {
    return s_support.bus ? s_support.bus->read8(addr) : 0u;
}
void bus_write_u32(uint32_t addr, uint32_t value) {
    if (s_support.bus) s_support.bus->write32(addr, value);
}
void bus_write_u16(uint32_t addr, uint16_t value) {
    if (s_support.bus) s_support.bus->write16(addr, value);
}
void bus_write_u8(uint32_t addr, uint8_t value) {
    if (s_support.bus) s_support.bus->write8(addr, value);
}

void runtime_idle_backedge(uint32_t target_pc) {
    s_support.idle_backedges.push_back(target_pc);
}

__attribute__((visibility("default"))) void halvex_test_unimplemented_op(const char* what, uint32_t pc) {
    ++s_support.unimplemented_calls;
    s_support.unimplemented_what = what ? what : "(null)";
    s_support.unimplemented_pc = pc;
    if (!s_support.unimplemented_returns) runtime_unimplemented_op(what, pc);
}

}  // extern "C"
