#ifndef HALVEX_RUNTIME_OVERLAY_LAYOUT_H
#define HALVEX_RUNTIME_OVERLAY_LAYOUT_H
/* What a compiled overlay takes for granted about the runtime: where every
 * field it reads lies (the callback table, the fast-path block behind it, the
 * inline state the fast paths read, the register file), how large each is,
 * and the constants compiled into its code (the I/O state offsets, the
 * attention bits, the status-register bits, the trace event types). An
 * overlay built by gcc reads the fast-path state at fixed offsets, so a
 * library built against another layout would read or write the wrong memory.
 *
 * Both sides fold these facts into one 32-bit digest with the same code: the
 * program when it starts the loader (its cache folder's name carries the
 * digest), and every overlay, which exports the digest of the headers it was
 * compiled with as `overlay_layout`. The loader refuses a library whose
 * digest differs from its own, as it refuses another interface version.
 *
 * Every field of the structures named here is listed below; the program
 * checks when it is built that the lists cover each structure completely, so
 * a field added, moved or resized changes the digest. C and C++. */

#include <stddef.h>
#include <stdint.h>

#include "arm_cpu_state.h"
#include "inline_state.h"
#include "overlay_callbacks.h"
#include "trace.h"

/* Every field, structure by structure, in declaration order. */
#define HALVEX_OVERLAY_LAYOUT_FIELDS(X)                    \
    X(GbaOverlayCallbacks, version)                        \
    X(GbaOverlayCallbacks, cpu)                            \
    X(GbaOverlayCallbacks, insn_trace)                     \
    X(GbaOverlayCallbacks, cycles)                         \
    X(GbaOverlayCallbacks, break_pc)                       \
    X(GbaOverlayCallbacks, bus_read_u32)                   \
    X(GbaOverlayCallbacks, bus_read_u16)                   \
    X(GbaOverlayCallbacks, bus_read_u8)                    \
    X(GbaOverlayCallbacks, bus_write_u32)                  \
    X(GbaOverlayCallbacks, bus_write_u16)                  \
    X(GbaOverlayCallbacks, bus_write_u8)                   \
    X(GbaOverlayCallbacks, arm_cond_passes)                \
    X(GbaOverlayCallbacks, arm_shift_lsl)                  \
    X(GbaOverlayCallbacks, arm_shift_lsr)                  \
    X(GbaOverlayCallbacks, arm_shift_asr)                  \
    X(GbaOverlayCallbacks, arm_shift_ror)                  \
    X(GbaOverlayCallbacks, arm_set_nz)                     \
    X(GbaOverlayCallbacks, arm_set_nzc_logic)              \
    X(GbaOverlayCallbacks, arm_set_nzcv_add)               \
    X(GbaOverlayCallbacks, arm_set_nzcv_adc)               \
    X(GbaOverlayCallbacks, arm_set_nzcv_sub)               \
    X(GbaOverlayCallbacks, arm_set_nzcv_sbc)               \
    X(GbaOverlayCallbacks, runtime_dispatch)               \
    X(GbaOverlayCallbacks, runtime_dispatch_with_exchange) \
    X(GbaOverlayCallbacks, runtime_call_push_return)       \
    X(GbaOverlayCallbacks, runtime_call_should_return)     \
    X(GbaOverlayCallbacks, runtime_call_cancel_return)     \
    X(GbaOverlayCallbacks, runtime_tick)                   \
    X(GbaOverlayCallbacks, should_yield)                   \
    X(GbaOverlayCallbacks, runtime_mem_cycles)             \
    X(GbaOverlayCallbacks, runtime_mul_cycles)             \
    X(GbaOverlayCallbacks, runtime_swi)                    \
    X(GbaOverlayCallbacks, runtime_irq)                    \
    X(GbaOverlayCallbacks, runtime_mrs_cpsr)               \
    X(GbaOverlayCallbacks, runtime_mrs_spsr)               \
    X(GbaOverlayCallbacks, runtime_msr_cpsr)               \
    X(GbaOverlayCallbacks, runtime_msr_spsr)               \
    X(GbaOverlayCallbacks, runtime_read_user_reg)          \
    X(GbaOverlayCallbacks, runtime_write_user_reg)         \
    X(GbaOverlayCallbacks, runtime_exception_return)       \
    X(GbaOverlayCallbacks, runtime_restore_cpsr_from_spsr) \
    X(GbaOverlayCallbacks, runtime_insn_fp)                \
    X(GbaOverlayCallbacks, runtime_trace_event)            \
    X(GbaOverlayCallbacks, runtime_unimplemented_op)       \
    X(GbaOverlayCallbacks, fn_entry_hook)                  \
    X(GbaOverlayCallbacks, runtime_idle_backedge)          \
    X(GbaOverlayCallbacks, gba_mod_function_entry)         \
    X(GbaOverlayCallbacks, trace_enabled)                  \
    X(GbaOverlayFastPaths, inline_state)                   \
    X(GbaOverlayFastPaths, pending_cycles)                 \
    X(GbaOverlayFastPaths, event_budget)                   \
    X(GbaOverlayFastPaths, idle_disturb_epoch)             \
    X(GbaOverlayFastPaths, bus_read_override)              \
    X(GbaOverlayFastPaths, rom_read16_override)            \
    X(GbaOverlayFastPaths, rom_read32_override)            \
    X(GbaOverlayFastPaths, tick_after_count)               \
    X(GbaOverlayCallbackBlock, table)                      \
    X(GbaOverlayCallbackBlock, fast)                       \
    X(RuntimeInlineState, io_state)                        \
    X(RuntimeInlineState, wait_table)                      \
    X(RuntimeInlineState, ewram)                           \
    X(RuntimeInlineState, iwram)                           \
    X(RuntimeInlineState, bus_pc)                          \
    X(RuntimeInlineState, bus_pc_in_bios)                  \
    X(RuntimeInlineState, bus_thumb)                       \
    X(RuntimeInlineState, bus_observer_slot)               \
    X(RuntimeInlineState, rom_slot)                        \
    X(RuntimeInlineState, rom_size)                        \
    X(RuntimeInlineState, rom_mapper_active)               \
    X(RuntimeInlineState, attention)                       \
    X(RuntimeInlineState, hang_watchdog)                   \
    X(ArmCpuState, R)                                      \
    X(ArmCpuState, cpsr)                                   \
    X(ArmCpuState, r13_bank)                               \
    X(ArmCpuState, r14_bank)                               \
    X(ArmCpuState, spsr_bank)                              \
    X(ArmCpuState, user_r8_r12)                            \
    X(ArmCpuState, fiq_r8_r12)

/* The structures themselves (their sizes). */
#define HALVEX_OVERLAY_LAYOUT_TYPES(X) \
    X(GbaOverlayCallbacks)             \
    X(GbaOverlayFastPaths)             \
    X(GbaOverlayCallbackBlock)         \
    X(RuntimeInlineState)              \
    X(ArmCpuState)

/* The constants an overlay's code is compiled with. */
#define HALVEX_OVERLAY_LAYOUT_CONSTANTS(X) \
    X(RUNTIME_IO_STATE_REGS)               \
    X(RUNTIME_IO_STATE_HALTED)             \
    X(RUNTIME_IO_STATE_DMA_CYCLE_DEBT)     \
    X(RUNTIME_IO_IE)                       \
    X(RUNTIME_IO_IF)                       \
    X(RUNTIME_IO_IME)                      \
    X(RUNTIME_ATTN_FORCE_HOOK)             \
    X(RUNTIME_ATTN_PRESENT_QUIT)           \
    X(RUNTIME_ATTN_VBLANK)                 \
    X(RUNTIME_ATTN_WATCHDOG)               \
    X(RUNTIME_ATTN_HALTED)                 \
    X(RUNTIME_ATTN_RECHECK)                \
    X(RUNTIME_ATTN_YIELD_MASK)             \
    X(RUNTIME_ATTN_TICK_DETOUR)            \
    X(RUNTIME_ATTN_DMA_DEBT)               \
    X(RUNTIME_ATTN_TICK_HALTED)            \
    X(RUNTIME_ATTN_IRQ_READY)              \
    X(RUNTIME_ATTN_IRQ_REQUESTED)          \
    X(RUNTIME_ATTN_TICK_MASK)              \
    X(CPSR_N_BIT)                          \
    X(CPSR_Z_BIT)                          \
    X(CPSR_C_BIT)                          \
    X(CPSR_V_BIT)                          \
    X(CPSR_I_BIT)                          \
    X(CPSR_F_BIT)                          \
    X(CPSR_T_BIT)                          \
    X(CPSR_MODE_MASK)                      \
    X(RUNTIME_TRACE_DISPATCH)              \
    X(RUNTIME_TRACE_EXCHANGE)              \
    X(RUNTIME_TRACE_SWI)                   \
    X(RUNTIME_TRACE_MEM_WRITE)             \
    X(RUNTIME_TRACE_BRANCH)                \
    X(RUNTIME_TRACE_IRQ)                   \
    X(RUNTIME_TRACE_CALL)                  \
    X(RUNTIME_TRACE_MEM_READ)

#define HALVEX_OVERLAY_LAYOUT_FIELD_FACTS(T, m) (uint32_t) offsetof(T, m), (uint32_t)sizeof(((T*)0)->m),
#define HALVEX_OVERLAY_LAYOUT_TYPE_FACT(T) (uint32_t)sizeof(T),
#define HALVEX_OVERLAY_LAYOUT_CONSTANT_FACT(c) (uint32_t)(c),

/* FNV-1a over the facts, each as four little-endian bytes. */
static inline uint32_t halvex_overlay_layout_digest(void) {
    static const uint32_t facts[] = {
        HALVEX_OVERLAY_LAYOUT_FIELDS(HALVEX_OVERLAY_LAYOUT_FIELD_FACTS)
            HALVEX_OVERLAY_LAYOUT_TYPES(HALVEX_OVERLAY_LAYOUT_TYPE_FACT)
                HALVEX_OVERLAY_LAYOUT_CONSTANTS(HALVEX_OVERLAY_LAYOUT_CONSTANT_FACT)};
    uint32_t h = 2166136261u;
    size_t i;
    int b;
    for (i = 0; i < sizeof facts / sizeof facts[0]; ++i) {
        for (b = 0; b < 4; ++b) {
            h ^= (facts[i] >> (8 * b)) & 0xFFu;
            h *= 16777619u;
        }
    }
    return h;
}

#endif
