#ifndef HALVEX_RUNTIME_BUS_ACCESS_H
#define HALVEX_RUNTIME_BUS_ACCESS_H
/* Guest memory entry points of translated code. Addresses pass unchanged:
 * callers align loads; stores hand over the address as computed and the bus
 * aligns it to its own width. C and C++. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint32_t bus_read_u32(uint32_t addr);
uint16_t bus_read_u16(uint32_t addr);
uint8_t bus_read_u8(uint32_t addr);
void bus_write_u32(uint32_t addr, uint32_t value);
void bus_write_u16(uint32_t addr, uint16_t value);
void bus_write_u8(uint32_t addr, uint8_t value);

/* The latest I/O-region read (for the polled-register rule of idle-loop
 * elision): address, width in bytes, the guest pc that made it, the guest
 * clock then, and for how many cycles from then a read of the same register
 * gives the same value when the devices did not catch up for it (the timer
 * counters count on; every other register stands still until the next
 * device event: 0xFFFFFFFF). */
extern uint32_t g_last_mmio_read_addr;
extern uint32_t g_last_mmio_read_width;
extern uint32_t g_last_mmio_read_pc;
extern uint64_t g_last_mmio_read_clock;
extern uint32_t g_last_mmio_read_steady;

/* Sees every value the guest reads and may replace it (nonzero result: the
 * value becomes *out, cut to the width). Null at load; nothing installs it. */
typedef int (*RuntimeBusReadOverride)(uint32_t pc, uint32_t addr, uint32_t width_bytes, uint32_t value,
                                      uint32_t* out);
extern RuntimeBusReadOverride g_runtime_bus_read_override;

#ifdef __cplusplus
}
#endif

#endif
