#ifndef HALVEX_RUNTIME_TRACE_H
#define HALVEX_RUNTIME_TRACE_H
/* Runtime event ring, instruction footprints and the interrupt and software-
 * interrupt logs: the entry points the rest of the runtime core and
 * translated code call. C and C++. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    RUNTIME_TRACE_DISPATCH = 1,
    RUNTIME_TRACE_EXCHANGE = 2,
    RUNTIME_TRACE_SWI = 3,
    RUNTIME_TRACE_MEM_WRITE = 4,
    RUNTIME_TRACE_BRANCH = 5,
    RUNTIME_TRACE_IRQ = 6,
    RUNTIME_TRACE_CALL = 7,
    RUNTIME_TRACE_MEM_READ = 8
};

/* Operation codes (aux) of the call events. */
enum {
    RUNTIME_CALL_PUSH = 1,
    RUNTIME_CALL_RETURN_TOP = 2,
    RUNTIME_CALL_RETURN_MISS = 3,
    RUNTIME_CALL_CANCEL = 4,
    RUNTIME_CALL_RETURN_BELOW = 5
};

extern int g_runtime_trace_enabled; /* the event ring records */
extern int g_runtime_insn_trace;    /* translated code records footprints */

void runtime_trace_event(uint32_t type, uint32_t pc, uint32_t addr, uint32_t value, uint32_t aux);
void runtime_trace_dump_recent(uint32_t n);
void runtime_insn_fp(void);
uint32_t runtime_irq_log_record(uint32_t source, uint32_t return_pc, uint32_t cpsr);
uint32_t runtime_swi_log_record(uint32_t comment, uint32_t return_pc, uint32_t r0, uint32_t r1, uint32_t r2,
                                uint32_t lr, uint32_t iwflags);

#ifdef __cplusplus
}
#endif

#endif
