#pragma once
// The tables dispatch searches, and the bus handle runtime_init keeps. The
// runtime starts with both tables empty: the game executable, the only
// program that links generated/, installs its linked tables at start-up;
// tests and tools install the tables they built.

#include <cstdint>

#include "runtime/abi/dispatch.h"

namespace halvex::runtime_arm {
// The bus handed to runtime_init; nothing reads it.
extern void* g_bus_handle;
}  // namespace halvex::runtime_arm

namespace halvex::runtime {

// Installs the cartridge and BIOS tables (each sorted by pc). The records are
// copied into dispatch's own lookup form, so the arrays need not outlive the
// call; a null table or a count of 0 installs an empty one.
void install_dispatch_tables(const StaticDispatchEntry* cart, std::uint32_t cart_count,
                             const StaticDispatchEntry* bios, std::uint32_t bios_count);
// Both tables empty: every address misses (the state at load).
void clear_dispatch_tables();

// The cartridge table's routine at the work-RAM address pc (in that
// instruction set) goes stale: its guard found other code there. Dispatch
// and the bridge no longer take it until dispatch next meets pc, which lets
// the guard look again. False when the table holds no such entry.
bool mark_static_entry_stale(std::uint32_t pc, bool thumb);

}  // namespace halvex::runtime
