#ifndef HALVEX_RUNTIME_SYMBOLS_H
#define HALVEX_RUNTIME_SYMBOLS_H
/* Guest code and data symbol tables for diagnostics. The tables belong to the
 * caller, are sorted by address and are not copied. C and C++. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct GbaSymbolEntry {
    uint32_t address;
    const char* name;
} GbaSymbolEntry;

typedef struct GbaDataSymbolEntry {
    uint32_t address;
    uint32_t size; /* bytes; 0 counts as 32 */
    const char* name;
} GbaDataSymbolEntry;

void gba_symbol_register_cart(const GbaSymbolEntry* table, int count);
void gba_symbol_register_bios(const GbaSymbolEntry* table, int count);
void gba_data_symbol_register_cart(const GbaDataSymbolEntry* table, int count);

/* The nearest code symbol at or below address (BIOS table for addresses up
 * to 0x3FFF, else the cartridge table), or null. */
const char* gba_symbol_lookup(uint32_t address, uint32_t* offset);
/* The data symbol whose extent holds address, or null. */
const char* gba_data_symbol_lookup(uint32_t address, uint32_t* offset);

#ifdef __cplusplus
}
#endif

#endif
