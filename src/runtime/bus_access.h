#ifndef HALVEX_RUNTIME_BUS_ACCESS_H
#define HALVEX_RUNTIME_BUS_ACCESS_H
/* Guest memory entry points of translated code. Addresses pass unchanged:
 * callers align them. C and C++. */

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

#ifdef __cplusplus
}
#endif

#endif
