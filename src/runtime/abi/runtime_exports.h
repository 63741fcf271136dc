#ifndef HALVEX_RUNTIME_RUNTIME_EXPORTS_H
#define HALVEX_RUNTIME_RUNTIME_EXPORTS_H
/* The executable's export list for code it loads at run time (compiled
 * overlays, test modules): every C-linkage function and global of this
 * contract, by name. An executable that loads such code links this list, so
 * each entry point is kept, and exports its symbols (the modules then
 * resolve their references against it); a loader that resolves names itself
 * takes the addresses from here. The generated tables (kDispatchTable and
 * its kin) belong to the game executable and are not listed. C and C++. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RuntimeExport {
    const char* name;
    const void* address;
} RuntimeExport;

extern const RuntimeExport kRuntimeExports[];
extern const uint32_t kRuntimeExportCount;

#ifdef __cplusplus
}
#endif

#endif
