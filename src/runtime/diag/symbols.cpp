// Guest code and data symbol tables for diagnostics: the caller's sorted
// tables, searched by upper bound.

#include "runtime/abi/symbols.h"

namespace {

const GbaSymbolEntry* g_bios = nullptr;
int g_bios_n = 0;
const GbaSymbolEntry* g_cart = nullptr;
int g_cart_n = 0;
const GbaDataSymbolEntry* g_data = nullptr;
int g_data_n = 0;

// Index of the last entry whose address is at or below `address`, or -1.
template <typename Entry>
int candidate(const Entry* table, int count, uint32_t address) {
    // With no table registered the search never dereferences the pointer, and both lookups treat
    // -1 as no symbol.
    if (table == nullptr || count <= 0) return -1;
    int lo = 0;
    int hi = count;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (address < table[mid].address) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    // lo is the count of entries at or below the address. With entries at 0x100, 0x200 and 0x300,
    // address 0x250 ends at lo = 2 and gives index 1, while 0x80 ends at 0 and gives -1. Among
    // equal addresses the last one wins.
    return lo - 1;
}

}  // namespace

extern "C" {

void gba_symbol_register_cart(const GbaSymbolEntry* table, int count) {
    // Only the pointer is kept, so the table has to outlive every lookup made before the next
    // registration.
    g_cart = table;
    g_cart_n = table ? count : 0;
}

void gba_symbol_register_bios(const GbaSymbolEntry* table, int count) {
    g_bios = table;
    g_bios_n = table ? count : 0;
}

void gba_data_symbol_register_cart(const GbaDataSymbolEntry* table, int count) {
    g_data = table;
    g_data_n = table ? count : 0;
}

const char* gba_symbol_lookup(uint32_t address, uint32_t* offset) {
    if (offset) *offset = 0;
    // A BIOS address with no entry at or below it, or whose entry has no name, falls through to
    // the cartridge table, which then overwrites the offset.
    if (address <= 0x3FFF && g_bios_n > 0) {
        const int i = candidate(g_bios, g_bios_n, address);
        if (i >= 0) {
            if (offset) *offset = address - g_bios[i].address;
            if (g_bios[i].name) return g_bios[i].name;
        }
    }
    const int i = candidate(g_cart, g_cart_n, address);
    if (i < 0) return nullptr;
    if (offset) *offset = address - g_cart[i].address;
    return g_cart[i].name;
}

const char* gba_data_symbol_lookup(uint32_t address, uint32_t* offset) {
    if (offset) *offset = 0;
    const int i = candidate(g_data, g_data_n, address);
    if (i < 0) return nullptr;
    const uint32_t d = address - g_data[i].address;
    // A size of 0 gets a 32-byte window: offset 31 still resolves, offset 32 returns null and
    // leaves *offset at 0.
    const uint32_t size = g_data[i].size ? g_data[i].size : 32u;
    if (d >= size) return nullptr;
    if (offset) *offset = d;
    return g_data[i].name;
}

}  // extern "C"
