/* Dispatch tables of the translated cartridge and BIOS routines.
 * halvex-translate replaces this file with the real tables and adds the
 * routines beside it; until then both tables are empty. The game executable
 * hands them to the runtime at start-up. */

#include "runtime/abi/dispatch.h"

/* C has no empty arrays: one unused record stands behind a length of 0. */
const StaticDispatchEntry kDispatchTable[1] = {{0u, 0u, 0}};
const uint32_t kDispatchTableLen = 0u;
const StaticDispatchEntry kBiosDispatchTable[1] = {{0u, 0u, 0}};
const uint32_t kBiosDispatchTableLen = 0u;
