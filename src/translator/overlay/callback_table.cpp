#include "translator/overlay/callback_table.h"

#include <cstddef>

#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/bridge.h"
#include "runtime/abi/bus_access.h"
#include "runtime/abi/dispatch.h"
#include "runtime/abi/exceptions.h"
#include "runtime/abi/flags.h"
#include "runtime/abi/idle_loop.h"
#include "runtime/abi/inline_entry_points.h"
#include "runtime/abi/mod_hooks.h"
#include "runtime/abi/timing.h"
#include "runtime/abi/trace.h"
#include "translator/overlay_source.h"

// Overlays built in earlier runs rely on this layout.
static_assert(offsetof(GbaOverlayCallbacks, version) == 0);
static_assert(sizeof(void*) != 8 || offsetof(GbaOverlayCallbacks, cpu) == 8);
static_assert(sizeof(void*) != 8 || offsetof(GbaOverlayCallbacks, should_yield) == 8 + 27 * 8);
static_assert(sizeof(void*) != 8 || offsetof(GbaOverlayCallbacks, trace_enabled) == 8 + 46 * 8);
static_assert(sizeof(void*) != 8 || sizeof(GbaOverlayCallbacks) == 384);
static_assert(offsetof(GbaOverlayCallbackBlock, table) == 0);

// Slot 27: the yield test through the runtime's inline fast path (the same
// answer as runtime_should_yield, which it calls whenever anything unusual
// is pending), widened to a full 32-bit 0 or 1.
extern "C" std::uint32_t ovl_should_yield(void) {
    return runtime_should_yield_inline() ? 1u : 0u;
}

// The per-instruction entry points behind their slots: each runs the
// runtime's inline fast path, which does what the out-of-line entry point
// does, to the cycle, and calls it whenever the state says anything unusual
// is pending. Overlays built by the Tiny C Compiler call these for every
// guest instruction (it inlines nothing); optimised overlays run the same
// fast paths inline and call these only where the fast path would go out of
// line.
namespace {
extern "C" {
void ovl_tick(std::uint32_t cycles) {
    runtime_tick_inline(cycles);
}
std::uint32_t ovl_mem_cycles(std::uint32_t addr, std::uint32_t width_bytes, std::uint32_t sequential) {
    return runtime_mem_cycles_inline(addr, width_bytes, sequential);
}
std::uint32_t ovl_read_u32(std::uint32_t addr) {
    return bus_read_u32_inline(addr);
}
std::uint16_t ovl_read_u16(std::uint32_t addr) {
    return bus_read_u16_inline(addr);
}
std::uint8_t ovl_read_u8(std::uint32_t addr) {
    return bus_read_u8_inline(addr);
}
void ovl_write_u32(std::uint32_t addr, std::uint32_t value) {
    bus_write_u32_inline(addr, value);
}
void ovl_write_u16(std::uint32_t addr, std::uint16_t value) {
    bus_write_u16_inline(addr, value);
}
void ovl_write_u8(std::uint32_t addr, std::uint8_t value) {
    bus_write_u8_inline(addr, value);
}
}  // extern "C"
}  // namespace

namespace halvex {

void fill_overlay_callbacks(GbaOverlayCallbackBlock& block) {
    block = GbaOverlayCallbackBlock{};
    GbaOverlayFastPaths& f = block.fast;
    f.inline_state = &g_runtime_inline;
    f.pending_cycles = &g_pending_cycles;
    f.event_budget = &g_event_budget;
    f.idle_disturb_epoch = &g_idle_disturb_epoch;
    f.bus_read_override = &g_runtime_bus_read_override;
    f.rom_read16_override = &g_rom_read16_override;
    f.rom_read32_override = &g_rom_read32_override;
    f.tick_after_count = runtime_tick_after_count;
    GbaOverlayCallbacks& t = block.table;
    t.version = kOverlayAbiVersion;
    t.cpu = &g_cpu;
    t.insn_trace = &g_runtime_insn_trace;
    t.cycles = &g_runtime_cycles;
    t.break_pc = &g_runtime_break_pc;
    t.bus_read_u32 = ovl_read_u32;
    t.bus_read_u16 = ovl_read_u16;
    t.bus_read_u8 = ovl_read_u8;
    t.bus_write_u32 = ovl_write_u32;
    t.bus_write_u16 = ovl_write_u16;
    t.bus_write_u8 = ovl_write_u8;
    t.arm_cond_passes = arm_cond_passes;
    t.arm_shift_lsl = arm_shift_lsl;
    t.arm_shift_lsr = arm_shift_lsr;
    t.arm_shift_asr = arm_shift_asr;
    t.arm_shift_ror = arm_shift_ror;
    t.arm_set_nz = arm_set_nz;
    t.arm_set_nzc_logic = arm_set_nzc_logic;
    t.arm_set_nzcv_add = arm_set_nzcv_add;
    t.arm_set_nzcv_adc = arm_set_nzcv_adc;
    t.arm_set_nzcv_sub = arm_set_nzcv_sub;
    t.arm_set_nzcv_sbc = arm_set_nzcv_sbc;
    t.runtime_dispatch = runtime_dispatch;
    t.runtime_dispatch_with_exchange = runtime_dispatch_with_exchange;
    t.runtime_call_push_return = runtime_call_push_return;
    t.runtime_call_should_return = runtime_call_should_return;
    t.runtime_call_cancel_return = runtime_call_cancel_return;
    t.runtime_tick = ovl_tick;
    t.should_yield = ovl_should_yield;
    t.runtime_mem_cycles = ovl_mem_cycles;
    t.runtime_mul_cycles = runtime_mul_cycles;
    t.runtime_swi = runtime_swi;
    t.runtime_irq = runtime_irq;
    t.runtime_mrs_cpsr = runtime_mrs_cpsr;
    t.runtime_mrs_spsr = runtime_mrs_spsr;
    t.runtime_msr_cpsr = runtime_msr_cpsr;
    t.runtime_msr_spsr = runtime_msr_spsr;
    t.runtime_read_user_reg = runtime_read_user_reg;
    t.runtime_write_user_reg = runtime_write_user_reg;
    t.runtime_exception_return = runtime_exception_return;
    t.runtime_restore_cpsr_from_spsr = runtime_restore_cpsr_from_spsr;
    t.runtime_insn_fp = runtime_insn_fp;
    t.runtime_trace_event = runtime_trace_event;
    t.runtime_unimplemented_op = runtime_unimplemented_op;
    t.fn_entry_hook = &g_runtime_fn_entry_hook;
    t.runtime_idle_backedge = runtime_idle_backedge;
    t.gba_mod_function_entry = gba_mod_function_entry;
    t.trace_enabled = &g_runtime_trace_enabled;
}

}  // namespace halvex
