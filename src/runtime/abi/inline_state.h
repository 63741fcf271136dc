#ifndef HALVEX_RUNTIME_INLINE_STATE_H
#define HALVEX_RUNTIME_INLINE_STATE_H
/* What the inline fast paths of the entry points (runtime/inline_entry_points.h)
 * read besides the globals of the contract: views of the active machine and
 * the attention word that sends a call to the out-of-line entry point. The
 * runtime keeps every field in step with what it is derived from: the active
 * bus and picture processor (set_active_bus, set_active_ppu), the devices'
 * interrupt, HALT and DMA state, the status register, the vertical-blank
 * count, the session's hooks, the cycle probe and the hang watchdog. C and
 * C++. */

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Where the fast paths find the HALT flag, the DMA cycle debt and the
 * register file inside the I/O block's state (gba::GbaIoState; checked
 * against its layout where the runtime fills g_runtime_inline), and the
 * interrupt registers inside the register file (hardware offsets from
 * 0x04000000). */
#define RUNTIME_IO_STATE_REGS 24u
#define RUNTIME_IO_STATE_HALTED 1048u
#define RUNTIME_IO_STATE_DMA_CYCLE_DEBT 1208u
#define RUNTIME_IO_IE 0x200u
#define RUNTIME_IO_IF 0x202u
#define RUNTIME_IO_IME 0x208u

typedef struct RuntimeInlineState {
    /* The bytes of the active bus's I/O block state; all zero (not halted,
     * no DMA debt, no interrupt) while no bus is active. */
    const uint8_t* io_state;
    /* Wait cycles of one access, indexed by (address bits 24-27) * 4 + (word
     * access) * 2 + sequential: the handheld's fixed table while the active
     * bus is the machine's own bus, all 1 while none is active, null while
     * the active bus charges accesses its own way (it is asked each time). */
    const uint8_t* wait_table;
    /* While the active bus is the machine's own bus: its work RAM, its view
     * of the CPU (updated by every read) and the address of its write
     * observer pointer; all null otherwise. */
    uint8_t* ewram;
    uint8_t* iwram;
    uint32_t* bus_pc;
    bool* bus_pc_in_bios;
    bool* bus_thumb;
    const void* bus_observer_slot;
    /* The same bus's cartridge image (the address of its pointer), the image
     * size its ROM mapper checks against and whether that mapper is active;
     * null otherwise. */
    const uint8_t* const* rom_slot;
    const uint64_t* rom_size;
    const bool* rom_mapper_active;
    /* The rare conditions of the yield test and the tick, one bit each
     * (RUNTIME_ATTN_*): while none of a test's bits is set, the test comes
     * down to its common case and runs inline. The runtime raises a bit
     * whenever its condition may have begun and clears it when it finds the
     * condition over, so a set bit only ever costs an out-of-line call. */
    uint32_t attention;
    /* The hang watchdog: -1 until its settings are read, then 0 off, 1 on. */
    int32_t hang_watchdog;
} RuntimeInlineState;

extern RuntimeInlineState g_runtime_inline;

/* Yield-test conditions: the force-interpretation hook is installed, the
 * frame-present hook asked to stop, a vertical blank has begun that the
 * yield rule has not seen, the hang watchdog is on or not yet read, the CPU
 * is halted. */
#define RUNTIME_ATTN_FORCE_HOOK 0x01u
#define RUNTIME_ATTN_PRESENT_QUIT 0x02u
#define RUNTIME_ATTN_VBLANK 0x04u
#define RUNTIME_ATTN_WATCHDOG 0x08u
#define RUNTIME_ATTN_HALTED 0x10u
/* Raised by code that changes state the runtime has not looked at (a status
 * register transfer, an exception entry or return, a write from outside the
 * guest): both tests go out of line once and the runtime looks again. */
#define RUNTIME_ATTN_RECHECK 0x80u
#define RUNTIME_ATTN_YIELD_MASK 0xFFu

/* Tick conditions: the tick must take its diagnostic or shadow path (no
 * active bus or picture processor, a host-service hook, the cycle probe on or
 * not yet read, shadow mode), DMA cycle debt is waiting, the CPU is halted,
 * an enabled interrupt is requested (IE & IF with IME on) while the cpsr I
 * bit is clear. RUNTIME_ATTN_IRQ_REQUESTED is the request alone, whatever
 * the I bit says, for callers that keep their own copy of the status
 * register; it is not part of the tick mask. */
#define RUNTIME_ATTN_TICK_DETOUR 0x0100u
#define RUNTIME_ATTN_DMA_DEBT 0x0200u
#define RUNTIME_ATTN_TICK_HALTED 0x0400u
#define RUNTIME_ATTN_IRQ_READY 0x0800u
#define RUNTIME_ATTN_IRQ_REQUESTED 0x10000u
#define RUNTIME_ATTN_TICK_MASK (0xFF00u | RUNTIME_ATTN_RECHECK)

/* Raises RUNTIME_ATTN_RECHECK: state that the attention word stands for
 * (the force-interpretation hook, the shadow flag, the status register, the
 * machine's I/O state) was changed behind the runtime's back. The runtime
 * also looks again by itself at each dispatch, each guest step and each
 * out-of-line tick. */
void runtime_request_attention(void);

/* Hooks on mapped 16- and 32-bit cartridge ROM reads (the machine's; null
 * unless a tool installs one). */
extern int (*g_rom_read16_override)(uint32_t addr, uint16_t value, uint16_t* inout);
extern int (*g_rom_read32_override)(uint32_t addr, uint32_t value, uint32_t* inout);

#ifdef __cplusplus
}
#endif

#endif
