#ifndef HALVEX_RUNTIME_INLINE_ENTRY_POINTS_H
#define HALVEX_RUNTIME_INLINE_ENTRY_POINTS_H
/* Inline fast paths of the entry points that translated code calls around
 * every guest instruction: the yield test, the tick, the wait cycles of an
 * access, work-RAM loads and stores, and the flag helpers. Each does what its
 * out-of-line entry point does, to the cycle, while the state it reads says
 * that nothing unusual is pending, and calls that entry point otherwise; the
 * out-of-line functions stay as they are for the overlay callback table and
 * for C callers that take their addresses.
 *
 * Compiled as C (translated routines, generated overlays, test modules), the
 * calls in the generated text reach the fast paths through function-like
 * macros of the same names; defining HALVEX_OUT_OF_LINE_ENTRY_POINTS before
 * the include keeps the out-of-line calls. C++ callers use the *_inline
 * functions by name. C (also tcc) and C++. */

#include <stdbool.h>
#include <stdint.h>
#include <string.h>

#include "arm_cpu_state.h"
#include "bus_access.h"
#include "dispatch.h"
#include "flags.h"
#include "force_inline.h"
#include "inline_state.h"
#include "timing.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Code at or below this address runs in the BIOS. */
#define RUNTIME_BIOS_LAST 0x3FFFu

/* The break address; the debug server writes it from its own thread. */
RUNTIME_INLINE uint32_t runtime_break_pc_inline(void) {
#if defined(__GNUC__)
    return __atomic_load_n(&g_runtime_break_pc, __ATOMIC_RELAXED);
#else
    return *(volatile uint32_t*)&g_runtime_break_pc;
#endif
}

/* runtime_should_yield. Outside the BIOS and with no rare condition raised
 * in the attention word (the force-interpretation hook, a stop asked by the
 * frame-present hook, a new vertical blank, the hang watchdog, a halted
 * CPU), the rules come down to their last one: the break address. */
RUNTIME_INLINE bool runtime_should_yield_inline(void) {
    const uint32_t pc = g_cpu.R[15];
    if (RUNTIME_LIKELY(pc > RUNTIME_BIOS_LAST &&
                       (g_runtime_inline.attention & RUNTIME_ATTN_YIELD_MASK) == 0)) {
        /* pc is above the BIOS, so it is never 0, the "no break" value. */
        return runtime_break_pc_inline() == pc;
    }
    return runtime_should_yield();
}

/* runtime_tick. With no tick condition raised in the attention word (shadow
 * mode, diagnostics on the tick, no whole machine, DMA debt, a halted CPU, an
 * interrupt ready), the cycles are counted here and the event budget counts
 * down; the devices are advanced out of line when it runs out. Otherwise the
 * out-of-line tick does everything. A tick of 0 cycles does nothing on any
 * path. */
RUNTIME_INLINE void runtime_tick_inline(uint32_t cycles) {
    if (cycles == 0) return;
    if (RUNTIME_UNLIKELY((g_runtime_inline.attention & RUNTIME_ATTN_TICK_MASK) != 0)) {
        runtime_tick(cycles);
        return;
    }
    g_runtime_cycles += cycles;
    g_pending_cycles += cycles;
    g_event_budget -= cycles;
    if (RUNTIME_UNLIKELY(g_event_budget <= 0)) runtime_tick_after_count();
}

/* runtime_mem_cycles, from the table of the active bus's fixed wait rule. */
RUNTIME_INLINE uint32_t runtime_mem_cycles_inline(uint32_t address, uint32_t width_bytes,
                                                  uint32_t sequential) {
    const uint8_t* waits = g_runtime_inline.wait_table;
    if (RUNTIME_LIKELY(waits != 0)) {
        const uint32_t word = (uint8_t)width_bytes == 4u ? 2u : 0u;
        return waits[((address >> 22) & 0x3Cu) | word | (sequential != 0 ? 1u : 0u)];
    }
    return runtime_mem_cycles(address, width_bytes, sequential);
}

/* The machine bus's work RAM at addr (regions 0x02 and 0x03, mirrored,
 * aligned down to the width), or null when addr lies elsewhere or the active
 * bus is not the machine's own. */
RUNTIME_INLINE uint8_t* runtime_work_ram_inline(uint32_t addr, uint32_t width) {
    const uint32_t region = addr >> 24;
    uint8_t* ram;
    uint32_t mask;
    if (region == 0x02u) {
        ram = g_runtime_inline.ewram;
        mask = 0x3FFFFu;
    } else if (region == 0x03u) {
        ram = g_runtime_inline.iwram;
        mask = 0x7FFFu;
    } else {
        return 0;
    }
    return ram == 0 ? 0 : ram + (addr & mask & ~(width - 1u));
}

/* The machine bus's cartridge image at addr in the ROM windows 0x08-0x0C
 * while its ROM mapper is inactive and no ROM read hook of this width is
 * installed; null otherwise, and for the general-purpose port's stretch
 * 0xC0-0xCB of each window (a device, counted as a disturbance) and for
 * accesses that do not lie inside the image. */
RUNTIME_INLINE const uint8_t* runtime_rom_inline(uint32_t addr, uint32_t width) {
    const uint32_t offset = addr & 0x1FFFFFFu;
    const uint8_t* rom;
    uint64_t size;
    if ((addr >> 24) - 0x08u > 0x04u || offset - 0xC0u <= 0x0Bu || g_runtime_inline.rom_slot == 0) return 0;
    if ((width == 2u && g_rom_read16_override != 0) || (width == 4u && g_rom_read32_override != 0)) return 0;
    if (*g_runtime_inline.rom_mapper_active) return 0;
    rom = *g_runtime_inline.rom_slot;
    size = *g_runtime_inline.rom_size;
    if (rom == 0 || offset > size || size - offset < width) return 0;
    return rom + offset;
}

/* Reads of work RAM and of the cartridge image touch no device and no
 * counter: the bus learns where the CPU is, as for every read, and the bytes
 * are read as the bus reads them. Null when the read takes the out-of-line
 * path. */
RUNTIME_INLINE const uint8_t* runtime_plain_read_inline(uint32_t addr, uint32_t width) {
    const uint8_t* p = runtime_work_ram_inline(addr, width);
    uint32_t pc;
    if (p == 0) p = runtime_rom_inline(addr, width);
    if (p == 0 || g_runtime_bus_read_override != 0) return 0;
    pc = g_cpu.R[15];
    *g_runtime_inline.bus_pc = pc;
    *g_runtime_inline.bus_pc_in_bios = pc <= RUNTIME_BIOS_LAST;
    *g_runtime_inline.bus_thumb = (g_cpu.cpsr & CPSR_T_BIT) != 0;
    return p;
}

/* A work-RAM write without a write observer: the array is written and the
 * write counts as a disturbance. Null when the write takes the out-of-line
 * path. */
RUNTIME_INLINE uint8_t* runtime_work_ram_write_inline(uint32_t addr, uint32_t width) {
    uint8_t* p = runtime_work_ram_inline(addr, width);
    void* observer;
    if (p == 0) return 0;
    memcpy(&observer, g_runtime_inline.bus_observer_slot, sizeof observer);
    if (observer != 0) return 0;
    ++g_idle_disturb_epoch;
    return p;
}

/* Copies `width` bytes of a plain read into dst; false when the read takes
 * the out-of-line path. */
RUNTIME_INLINE bool runtime_load_inline(uint32_t addr, void* dst, uint32_t width) {
    const uint8_t* p = runtime_plain_read_inline(addr, width);
    if (RUNTIME_UNLIKELY(p == 0)) return false;
    memcpy(dst, p, width);
    return true;
}

/* Stores `width` bytes of src as a plain work-RAM write; false when the write
 * takes the out-of-line path. */
RUNTIME_INLINE bool runtime_store_inline(uint32_t addr, const void* src, uint32_t width) {
    uint8_t* p = runtime_work_ram_write_inline(addr, width);
    if (RUNTIME_UNLIKELY(p == 0)) return false;
    memcpy(p, src, width);
    return true;
}

RUNTIME_INLINE uint32_t bus_read_u32_inline(uint32_t addr) {
    uint32_t v;
    return runtime_load_inline(addr, &v, sizeof v) ? v : bus_read_u32(addr);
}

RUNTIME_INLINE uint16_t bus_read_u16_inline(uint32_t addr) {
    uint16_t v;
    return runtime_load_inline(addr, &v, sizeof v) ? v : bus_read_u16(addr);
}

RUNTIME_INLINE uint8_t bus_read_u8_inline(uint32_t addr) {
    uint8_t v;
    return runtime_load_inline(addr, &v, sizeof v) ? v : bus_read_u8(addr);
}

RUNTIME_INLINE void bus_write_u32_inline(uint32_t addr, uint32_t value) {
    if (!runtime_store_inline(addr, &value, sizeof value)) bus_write_u32(addr, value);
}

RUNTIME_INLINE void bus_write_u16_inline(uint32_t addr, uint16_t value) {
    if (!runtime_store_inline(addr, &value, sizeof value)) bus_write_u16(addr, value);
}

RUNTIME_INLINE void bus_write_u8_inline(uint32_t addr, uint8_t value) {
    if (!runtime_store_inline(addr, &value, sizeof value)) bus_write_u8(addr, value);
}

#ifdef __cplusplus
}
#endif

/* An overlay's header maps the names itself, after its slots. */
#if !defined(__cplusplus) && !defined(HALVEX_OUT_OF_LINE_ENTRY_POINTS) && !defined(HALVEX_OVERLAY_CALLBACKS)
#include "inline_entry_names.h"
#endif

#endif
