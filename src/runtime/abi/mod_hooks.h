#ifndef HALVEX_RUNTIME_MOD_HOOKS_H
#define HALVEX_RUNTIME_MOD_HOOKS_H
/* Mod function-entry hooks: named host callbacks that may take over a guest
 * function at its entry. C and C++. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GBA_MOD_MAX_HOOKS 32

/* cpu points at the whole ArmCpuState image; nonzero = handled. */
typedef int (*GbaModFunctionEntryCallback)(uint32_t guest_pc, int thumb, void* cpu);

typedef struct GbaModHookEntry {
    const char* name; /* the caller's string, not copied */
    uint32_t guest_pc;
    uint32_t thumb;
    int enabled;
    GbaModFunctionEntryCallback callback;
} GbaModHookEntry;

int gba_mod_register_function_entry_plugin(const char* name, uint32_t guest_pc, uint32_t thumb,
                                           GbaModFunctionEntryCallback cb);
int gba_mod_set_function_hook_enabled(const char* name, int enabled);
void gba_mod_disable_all_function_hooks(void);
int gba_mod_function_hook_enabled(const char* name);
int gba_mod_function_entry(uint32_t pc, uint32_t thumb, void* cpu);
uint64_t gba_mod_function_hook_hits(void);

#ifdef __cplusplus
}
#endif

#endif
