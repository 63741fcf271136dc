#ifndef HALVEX_RUNTIME_OVERLAY_RUNTIME_ARM_H
#define HALVEX_RUNTIME_OVERLAY_RUNTIME_ARM_H
/* Everything a translated routine or a generated overlay routine uses: the
 * register file, the runtime's C entry points, the TAIL transfer forms and
 * the small helpers the code generator's text expects. C and C++.
 *
 * Two ways in:
 * - Code linked into the program (generated/, test modules resolved against
 *   the executable) reaches the entry points and globals by name; in C the
 *   per-instruction ones go through their inline fast paths
 *   (inline_entry_points.h).
 * - A run-time overlay is built with HALVEX_OVERLAY_CALLBACKS defined (the
 *   overlay compiler's command line does so). It links nothing of the
 *   program: every name below reaches its slot of the callback table
 *   (overlay_callbacks.h) through the overlay's own pointer g_ovl, which the
 *   overlay source defines after this include and overlay_init sets. Built
 *   by an optimising compiler, an overlay also runs the inline fast paths of
 *   the per-instruction entry points and the flag rules, reading the runtime
 *   state the block behind the table points at; the Tiny C Compiler inlines
 *   nothing, so its overlays call the slots, whose functions run the same
 *   fast paths compiled by the program's own compiler. Every overlay also
 *   exports `overlay_layout`, the digest of the runtime layout these headers
 *   describe (overlay_layout.h), which the loader compares with its own. */

#include <stdbool.h>
#include <stdint.h>

#include "arm_cpu_state.h"
#include "bridge.h"
#include "bus_access.h"
#include "dispatch.h"
#include "exceptions.h"
#include "idle_loop.h"
#include "inline_state.h"
#include "mod_hooks.h"
#include "timing.h"
#include "trace.h"

#ifdef HALVEX_OVERLAY_CALLBACKS

#include "overlay_callbacks.h"
#include "overlay_layout.h"

#if defined(_WIN32)
#define HALVEX_OVERLAY_EXPORT __declspec(dllexport)
#else
#define HALVEX_OVERLAY_EXPORT __attribute__((visibility("default")))
#endif
#ifdef __cplusplus
#define HALVEX_OVERLAY_EXPORT_C extern "C" HALVEX_OVERLAY_EXPORT
#else
#define HALVEX_OVERLAY_EXPORT_C HALVEX_OVERLAY_EXPORT
#endif

/* The layout this overlay is compiled against (overlay_layout.h): the loader
 * refuses the library unless it equals the program's own. */
HALVEX_OVERLAY_EXPORT_C uint32_t overlay_layout(void) {
    return halvex_overlay_layout_digest();
}

/* The exclusive end of the overlay's guest function, which the overlay
 * cache's build step passes on the compiler's command line: a later session
 * checks a cached library against the code image with it (the CRC-32 of the
 * function's bytes is in the file's name) without searching for the function
 * again. */
#ifdef HALVEX_OVERLAY_EXTENT
HALVEX_OVERLAY_EXPORT_C uint32_t overlay_extent(void) {
    return (uint32_t)(HALVEX_OVERLAY_EXTENT);
}
#endif

/* Defined by the overlay source; set by its overlay_init. */
extern const GbaOverlayCallbacks* g_ovl;

/* The register file and the runtime variables behind the table's data slots. */
#define g_cpu (*g_ovl->cpu)
#define g_runtime_insn_trace (*g_ovl->insn_trace)
#define g_runtime_fn_entry_hook (*g_ovl->fn_entry_hook)
#define g_runtime_cycles (*g_ovl->cycles)
#define g_runtime_break_pc (*g_ovl->break_pc)

/* The runtime state behind the table, for the inline fast paths. */
#define HALVEX_OVL_FAST (((const GbaOverlayCallbackBlock*)(const void*)g_ovl)->fast)
#define g_runtime_inline (*HALVEX_OVL_FAST.inline_state)
#define g_pending_cycles (*HALVEX_OVL_FAST.pending_cycles)
#define g_event_budget (*HALVEX_OVL_FAST.event_budget)
#define g_idle_disturb_epoch (*HALVEX_OVL_FAST.idle_disturb_epoch)
#define g_runtime_bus_read_override (*HALVEX_OVL_FAST.bus_read_override)
#define g_rom_read16_override (*HALVEX_OVL_FAST.rom_read16_override)
#define g_rom_read32_override (*HALVEX_OVL_FAST.rom_read32_override)
#define runtime_tick_after_count() (HALVEX_OVL_FAST.tick_after_count())

#endif

/* The flag rules read g_cpu: in an overlay, through the table. */
#include "flags.h"

#ifdef HALVEX_OVERLAY_CALLBACKS

/* The function slots, under the entry points' own names. */
#define bus_read_u32(addr) (g_ovl->bus_read_u32(addr))
#define bus_read_u16(addr) (g_ovl->bus_read_u16(addr))
#define bus_read_u8(addr) (g_ovl->bus_read_u8(addr))
#define bus_write_u32(addr, value) (g_ovl->bus_write_u32((addr), (value)))
#define bus_write_u16(addr, value) (g_ovl->bus_write_u16((addr), (value)))
#define bus_write_u8(addr, value) (g_ovl->bus_write_u8((addr), (value)))
#define runtime_tick(cycles) (g_ovl->runtime_tick(cycles))
#define runtime_should_yield() (g_ovl->should_yield() != 0u)
#define runtime_mem_cycles(addr, width_bytes, sequential) \
    (g_ovl->runtime_mem_cycles((addr), (width_bytes), (sequential)))

#if defined(__TINYC__)
#define arm_cond_passes(cond) (g_ovl->arm_cond_passes(cond))
#define arm_shift_lsl(value, amount, set_carry) (g_ovl->arm_shift_lsl((value), (amount), (set_carry)))
#define arm_shift_lsr(value, amount, set_carry) (g_ovl->arm_shift_lsr((value), (amount), (set_carry)))
#define arm_shift_asr(value, amount, set_carry) (g_ovl->arm_shift_asr((value), (amount), (set_carry)))
#define arm_shift_ror(value, amount, set_carry) (g_ovl->arm_shift_ror((value), (amount), (set_carry)))
#define arm_set_nz(result) (g_ovl->arm_set_nz(result))
#define arm_set_nzc_logic(result, carry) (g_ovl->arm_set_nzc_logic((result), (carry)))
#define arm_set_nzcv_add(a, b, result) (g_ovl->arm_set_nzcv_add((a), (b), (result)))
#define arm_set_nzcv_adc(a, b, carry_in, result) (g_ovl->arm_set_nzcv_adc((a), (b), (carry_in), (result)))
#define arm_set_nzcv_sub(a, b, result) (g_ovl->arm_set_nzcv_sub((a), (b), (result)))
#define arm_set_nzcv_sbc(a, b, carry_in, result) (g_ovl->arm_set_nzcv_sbc((a), (b), (carry_in), (result)))
#else
/* The fast paths are compiled with the slots above as their out-of-line
 * calls; then the generated text's names are sent to the fast paths. */
#include "inline_entry_points.h"
#undef bus_read_u32
#undef bus_read_u16
#undef bus_read_u8
#undef bus_write_u32
#undef bus_write_u16
#undef bus_write_u8
#undef runtime_tick
#undef runtime_should_yield
#undef runtime_mem_cycles
#include "inline_entry_names.h"
#endif

#define runtime_dispatch(target) (g_ovl->runtime_dispatch(target))
#define runtime_dispatch_with_exchange(target) (g_ovl->runtime_dispatch_with_exchange(target))
#define runtime_call_push_return(return_pc) (g_ovl->runtime_call_push_return(return_pc))
#define runtime_call_should_return(pc) (g_ovl->runtime_call_should_return(pc))
#define runtime_call_cancel_return(return_pc) (g_ovl->runtime_call_cancel_return(return_pc))
#define runtime_mul_cycles(rs_value, is_signed, base) \
    (g_ovl->runtime_mul_cycles((rs_value), (is_signed), (base)))
#define runtime_swi(comment) (g_ovl->runtime_swi(comment))
#define runtime_irq(return_pc) (g_ovl->runtime_irq(return_pc))
#define runtime_mrs_cpsr() (g_ovl->runtime_mrs_cpsr())
#define runtime_mrs_spsr() (g_ovl->runtime_mrs_spsr())
#define runtime_msr_cpsr(value, field_mask) (g_ovl->runtime_msr_cpsr((value), (field_mask)))
#define runtime_msr_spsr(value, field_mask) (g_ovl->runtime_msr_spsr((value), (field_mask)))
#define runtime_read_user_reg(reg) (g_ovl->runtime_read_user_reg(reg))
#define runtime_write_user_reg(reg, value) (g_ovl->runtime_write_user_reg((reg), (value)))
#define runtime_exception_return(new_pc) (g_ovl->runtime_exception_return(new_pc))
#define runtime_restore_cpsr_from_spsr() (g_ovl->runtime_restore_cpsr_from_spsr())
#define runtime_insn_fp() (g_ovl->runtime_insn_fp())
#define runtime_trace_event(type, pc, addr, value, aux) \
    (g_ovl->runtime_trace_event((type), (pc), (addr), (value), (aux)))
#define runtime_unimplemented_op(what, pc) (g_ovl->runtime_unimplemented_op((what), (pc)))
#define runtime_idle_backedge(target_pc) (g_ovl->runtime_idle_backedge(target_pc))
#define gba_mod_function_entry(pc, thumb, cpu) (g_ovl->gba_mod_function_entry((pc), (thumb), (cpu)))

/* No slot: nothing outside an overlay enters its routine through a resume
 * point, so the overlay keeps its own, always 0 on entry. */
#define g_runtime_resume_pc halvex_overlay_resume_pc
static uint32_t halvex_overlay_resume_pc __attribute__((unused)) = 0u;

static inline int runtime_trace_enabled(void) {
    return *g_ovl->trace_enabled;
}

/* The immediate override has no slot (nothing installs one): overlays read
 * their immediates as encoded. */
static inline uint32_t runtime_thumb_alu_immediate(uint32_t pc, uint32_t imm) {
    (void)pc;
    return imm;
}

/* A routine called by name leaves the way dispatch would enter it: overlays
 * know no routine names, and R[15] already holds the entry. */
#define HALVEX_CALL(routine)                  \
    do {                                      \
        g_ovl->runtime_dispatch(g_cpu.R[15]); \
    } while (0)

#else /* linked into the program */

#include "code_guard.h"
#include "inline_entry_points.h"

static inline int runtime_trace_enabled(void) {
    return g_runtime_trace_enabled;
}

/* The immediate operand of the Thumb ALU instruction at pc: unchanged unless
 * an override is installed. */
static inline uint32_t runtime_thumb_alu_immediate(uint32_t pc, uint32_t imm) {
    return g_runtime_thumb_alu_imm_override ? g_runtime_thumb_alu_imm_override(pc, imm) : imm;
}

/* Runs of instructions charged together (translated routines, C only). */
#ifndef __cplusplus
#include "run_entry_points.h"
#endif

/* A nested call of a known routine; R[15] already holds its entry. At the
 * host nesting limit the call is skipped and R[15] keeps the target, so the
 * caller's return check unwinds to the session loop. */
#define HALVEX_CALL(routine)           \
    do {                               \
        if (runtime_nesting_enter()) { \
            routine();                 \
            runtime_nesting_leave();   \
        }                              \
    } while (0)

#endif

/* The C flag as 0 or 1. */
static inline uint32_t cpsr_c(void) {
    return (g_cpu.cpsr >> 29) & 1u;
}

/* TAIL forms: transfer, then leave the routine. */
#define HALVEX_TAIL_CALL(routine) \
    do {                          \
        HALVEX_CALL(routine);     \
        return;                   \
    } while (0)
#define HALVEX_TAIL_DISPATCH(pc) \
    do {                         \
        runtime_dispatch(pc);    \
        return;                  \
    } while (0)
#define HALVEX_TAIL_DISPATCH_WITH_EXCHANGE(value) \
    do {                                          \
        runtime_dispatch_with_exchange(value);    \
        return;                                   \
    } while (0)
#define HALVEX_TAIL_SWI(comment) \
    do {                         \
        runtime_swi(comment);    \
        return;                  \
    } while (0)

#endif
