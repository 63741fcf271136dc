#ifndef HALVEX_RUNTIME_DISPATCH_H
#define HALVEX_RUNTIME_DISPATCH_H
/* Static dispatch from guest addresses to translated routines and the guest
 * call-return stack. C and C++. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*RuntimeRoutine)(void);

/* One record of a dispatch table. Tables are sorted by pc, ascending; equal
 * pcs are adjacent and differ in the flag. */
typedef struct StaticDispatchEntry {
    uint32_t pc;    /* entry address, bit 0 clear */
    uint32_t thumb; /* 0 ARM, 1 Thumb; only the lowest byte is tested */
    RuntimeRoutine fn;
} StaticDispatchEntry;

/* The game's translated cartridge and BIOS routines (generated/): defined
 * only in the executable that links generated/, which hands them to the
 * runtime at start-up (dispatch starts with empty tables). */
extern const StaticDispatchEntry kDispatchTable[];
extern const uint32_t kDispatchTableLen;
extern const StaticDispatchEntry kBiosDispatchTable[];
extern const uint32_t kBiosDispatchTableLen;

#define RUNTIME_CALL_STACK_CAPACITY 1024u

/* Host nesting of routine transfers (dispatches and direct TAIL calls) that
 * one session loop or interrupt loop allows. Past it a transfer stores its
 * target in R[15] and returns, so the host stack unwinds to the loop, which
 * dispatches R[15] again. Chains of branches between game routines are
 * nested host calls and would otherwise grow the host stack without bound. */
#define RUNTIME_DISPATCH_NESTING_LIMIT 2048u
extern uint32_t g_runtime_dispatch_nesting;
extern uint64_t g_runtime_nesting_unwinds;

/* Hooks, null at load. */
typedef int (*RuntimeAddressHook)(uint32_t pc, uint32_t thumb);
extern RuntimeAddressHook g_runtime_force_interp_hook;
extern RuntimeAddressHook g_runtime_ram_dispatch_hook;
/* The overlay loader's dispatch (installed by it; null: no overlays). Called
 * after a miss in the static tables with pc (bit 0 clear) and the
 * instruction set; nonzero means it ran an overlay routine. */
extern RuntimeAddressHook g_runtime_overlay_dispatch_hook;
extern int g_runtime_force_interp_step_active;

void runtime_dispatch(uint32_t target);
void runtime_dispatch_with_exchange(uint32_t target);
uint32_t runtime_has_static_entry(uint32_t pc, uint32_t thumb);

void runtime_call_push_return(uint32_t return_pc);
uint32_t runtime_call_should_return(uint32_t pc);
void runtime_call_cancel_return(uint32_t return_pc);
uint32_t runtime_call_stack_depth(void);
uint32_t runtime_call_stack_floor(void);
uint32_t* runtime_call_stack_data(void);
void runtime_call_stack_restore(const uint32_t* values, uint32_t count);

void runtime_init(void* bus);
void runtime_shutdown(void);

/* Counts a transfer refused at the nesting limit (a debug line at the
 * first). */
/* Entered by a transfer to another routine: 1 when the transfer may nest,
 * 0 when the nesting limit is reached (R[15] then holds the target and the
 * caller returns at once). Every 1 is paired with runtime_nesting_leave. */
void runtime_nesting_exceeded(void);
static inline int runtime_nesting_enter(void) {
    if (g_runtime_dispatch_nesting >= RUNTIME_DISPATCH_NESTING_LIMIT) {
        runtime_nesting_exceeded();
        return 0;
    }
    ++g_runtime_dispatch_nesting;
    return 1;
}
static inline void runtime_nesting_leave(void) {
    --g_runtime_dispatch_nesting;
}

#ifdef __cplusplus
}
#endif

#endif
