#ifndef HALVEX_RUNTIME_OVERLAY_CALLBACKS_H
#define HALVEX_RUNTIME_OVERLAY_CALLBACKS_H
/* The table through which a run-time overlay reaches the runtime. An overlay
 * is a shared library built apart from the program: it links none of the
 * program's symbols, so the register file, the bus, the flag helpers,
 * dispatch, timing and tracing come to it as the pointers of this one table,
 * which the overlay loader fills once and hands to every overlay's
 * overlay_init. Cached overlays were built against this layout in earlier
 * runs: a change of it (or of the block behind the table, or of what that
 * block points at) changes the layout digest of overlay_layout.h, which
 * overlays report and the loader checks, and which names the cache folder. A
 * change of meaning that moves no field needs a new overlay ABI version.
 *
 * Layout on 64-bit hosts: the version at byte 0, then 47 pointer slots of 8
 * bytes from byte 8; 384 bytes. Every function slot has the signature of the
 * runtime entry point of the same name, except slot 27 (should_yield), which
 * answers runtime_should_yield() as a full 32-bit 0 or 1 so that code built
 * against this table never reads undefined upper bits. C and C++. */

#include <stdint.h>

#include "arm_cpu_state.h"
#include "bus_access.h"
#include "inline_state.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct GbaOverlayCallbacks {
    uint32_t version;
    ArmCpuState* cpu;                                                          /* 0: g_cpu */
    int* insn_trace;                                                           /* 1: g_runtime_insn_trace */
    uint64_t* cycles;                                                          /* 2: g_runtime_cycles */
    uint32_t* break_pc;                                                        /* 3: g_runtime_break_pc */
    uint32_t (*bus_read_u32)(uint32_t addr);                                   /* 4 */
    uint16_t (*bus_read_u16)(uint32_t addr);                                   /* 5 */
    uint8_t (*bus_read_u8)(uint32_t addr);                                     /* 6 */
    void (*bus_write_u32)(uint32_t addr, uint32_t value);                      /* 7 */
    void (*bus_write_u16)(uint32_t addr, uint16_t value);                      /* 8 */
    void (*bus_write_u8)(uint32_t addr, uint8_t value);                        /* 9 */
    uint32_t (*arm_cond_passes)(uint32_t cond);                                /* 10 */
    uint32_t (*arm_shift_lsl)(uint32_t value, uint32_t amount, int set_carry); /* 11 */
    uint32_t (*arm_shift_lsr)(uint32_t value, uint32_t amount, int set_carry); /* 12 */
    uint32_t (*arm_shift_asr)(int32_t value, uint32_t amount, int set_carry);  /* 13 */
    uint32_t (*arm_shift_ror)(uint32_t value, uint32_t amount, int set_carry); /* 14 */
    uint32_t (*arm_set_nz)(uint32_t result);                                   /* 15 */
    uint32_t (*arm_set_nzc_logic)(uint32_t result, uint32_t carry);            /* 16 */
    uint32_t (*arm_set_nzcv_add)(uint32_t a, uint32_t b, uint32_t result);     /* 17 */
    uint32_t (*arm_set_nzcv_adc)(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result); /* 18 */
    uint32_t (*arm_set_nzcv_sub)(uint32_t a, uint32_t b, uint32_t result);                    /* 19 */
    uint32_t (*arm_set_nzcv_sbc)(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result); /* 20 */
    void (*runtime_dispatch)(uint32_t target);                                                /* 21 */
    void (*runtime_dispatch_with_exchange)(uint32_t target);                                  /* 22 */
    void (*runtime_call_push_return)(uint32_t return_pc);                                     /* 23 */
    uint32_t (*runtime_call_should_return)(uint32_t pc);                                      /* 24 */
    void (*runtime_call_cancel_return)(uint32_t return_pc);                                   /* 25 */
    void (*runtime_tick)(uint32_t cycles);                                                    /* 26 */
    uint32_t (*should_yield)(void); /* 27: ovl_should_yield */
    uint32_t (*runtime_mem_cycles)(uint32_t addr, uint32_t width_bytes, uint32_t sequential); /* 28 */
    uint32_t (*runtime_mul_cycles)(uint32_t rs_value, uint32_t is_signed, uint32_t base);     /* 29 */
    void (*runtime_swi)(uint32_t comment);                                                    /* 30 */
    void (*runtime_irq)(uint32_t return_pc);                                                  /* 31 */
    uint32_t (*runtime_mrs_cpsr)(void);                                                       /* 32 */
    uint32_t (*runtime_mrs_spsr)(void);                                                       /* 33 */
    void (*runtime_msr_cpsr)(uint32_t value, uint32_t field_mask);                            /* 34 */
    void (*runtime_msr_spsr)(uint32_t value, uint32_t field_mask);                            /* 35 */
    uint32_t (*runtime_read_user_reg)(uint32_t reg);                                          /* 36 */
    void (*runtime_write_user_reg)(uint32_t reg, uint32_t value);                             /* 37 */
    void (*runtime_exception_return)(uint32_t new_pc);                                        /* 38 */
    void (*runtime_restore_cpsr_from_spsr)(void);                                             /* 39 */
    void (*runtime_insn_fp)(void);                                                            /* 40 */
    void (*runtime_trace_event)(uint32_t type, uint32_t pc, uint32_t addr, uint32_t value,
                                uint32_t aux);                             /* 41 */
    void (*runtime_unimplemented_op)(const char* what, uint32_t pc);       /* 42 */
    RuntimeFnEntryHook* fn_entry_hook;                                     /* 43: &g_runtime_fn_entry_hook */
    void (*runtime_idle_backedge)(uint32_t target_pc);                     /* 44 */
    int (*gba_mod_function_entry)(uint32_t pc, uint32_t thumb, void* cpu); /* 45 */
    int* trace_enabled;                                                    /* 46: g_runtime_trace_enabled */
} GbaOverlayCallbacks;

#define GBA_OVERLAY_CALLBACK_SLOTS 47u

/* The loader hands every overlay a table that is the first member of this
 * block. Behind the table it says where the runtime keeps the state of its
 * per-instruction fast paths, so that an overlay built by this project's
 * header runs the yield test, the tick, the wait cycles and plain work-RAM
 * and cartridge accesses inline, as translated code does, and calls through
 * a slot only when the fast path would call the out-of-line entry point. The
 * table's layout and meaning are unchanged: an overlay that uses only the
 * slots works as before. Overlays built in earlier runs read this block too:
 * its layout is part of the layout digest (overlay_layout.h). */
typedef struct GbaOverlayFastPaths {
    RuntimeInlineState* inline_state;          /* &g_runtime_inline */
    uint64_t* pending_cycles;                  /* &g_pending_cycles */
    int64_t* event_budget;                     /* &g_event_budget */
    uint64_t* idle_disturb_epoch;              /* &g_idle_disturb_epoch */
    RuntimeBusReadOverride* bus_read_override; /* &g_runtime_bus_read_override */
    int (**rom_read16_override)(uint32_t addr, uint16_t value, uint16_t* inout); /* &g_rom_read16_override */
    int (**rom_read32_override)(uint32_t addr, uint32_t value, uint32_t* inout); /* &g_rom_read32_override */
    void (*tick_after_count)(void); /* runtime_tick_after_count */
} GbaOverlayFastPaths;

typedef struct GbaOverlayCallbackBlock {
    GbaOverlayCallbacks table;
    GbaOverlayFastPaths fast;
} GbaOverlayCallbackBlock;

#ifdef __cplusplus
}
#endif

#endif
