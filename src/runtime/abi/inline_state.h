#ifndef HALVEX_RUNTIME_INLINE_STATE_H
#define HALVEX_RUNTIME_INLINE_STATE_H
/* What the inline fast paths of the entry points (runtime/inline_entry_points.h)
 * read besides the globals of the contract: views of the active machine and
 * the gates that send a call to the out-of-line entry point. The runtime keeps
 * every field in step with what it is derived from: the active bus and picture
 * processor (set_active_bus, set_active_ppu), the host-service hook, the cycle
 * probe and the hang watchdog. C and C++. */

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
    /* Nonzero sends runtime_tick out of line: no active bus or picture
     * processor, a host-service hook installed, or the cycle probe not yet
     * known to be off. */
    int32_t tick_detour;
    /* The hang watchdog: -1 until its settings are read, then 0 off, 1 on.
     * The yield test goes out of line unless it is 0. */
    int32_t hang_watchdog;
} RuntimeInlineState;

extern RuntimeInlineState g_runtime_inline;

/* Hooks on mapped 16- and 32-bit cartridge ROM reads (the machine's; null
 * unless a tool installs one). */
extern int (*g_rom_read16_override)(uint32_t addr, uint16_t value, uint16_t* inout);
extern int (*g_rom_read32_override)(uint32_t addr, uint32_t value, uint32_t* inout);

#ifdef __cplusplus
}
#endif

#endif
