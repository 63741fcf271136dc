#ifndef HALVEX_RUNTIME_TRACE_H
#define HALVEX_RUNTIME_TRACE_H
/* Runtime event ring, instruction footprints and the interrupt and software-
 * interrupt logs: the recorders that let a developer see what the guest did
 * just before something went wrong. C and C++. */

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

#define RUNTIME_TRACE_RING_SIZE 4096u
#define RUNTIME_FP_RING_SIZE 0x800000u /* footprints: 8,388,608 x 80 bytes, allocated on first use */
#define RUNTIME_LOG_SIZE 0x20000u      /* interrupt and software-interrupt log entries */
#define RUNTIME_FP_FILE_MAGIC "GFP1"   /* the first four bytes of a footprint file */

/* One runtime event with the registers it happened under. */
typedef struct RuntimeTraceEntry {
    uint32_t seq; /* 1 for the first event after a reset */
    uint64_t cycles;
    uint32_t type;
    uint32_t pc;
    uint32_t cpsr;
    uint32_t addr;
    uint32_t value;
    uint32_t aux;
    uint32_t r0, r1, r2, r3, r4, r5, r12, sp, lr;
} RuntimeTraceEntry;

/* One executed guest instruction: the register file before it ran. */
typedef struct FootprintEntry {
    uint64_t cycles;
    uint32_t pc;
    uint32_t cpsr;
    uint32_t r[16];
} FootprintEntry;

typedef struct RuntimeIrqLogEntry {
    uint64_t cycles;
    uint32_t source;    /* IE & IF */
    uint32_t return_pc; /* the interrupted next pc */
    uint32_t cpsr;      /* at entry */
    uint32_t from_halt; /* 1 when the interrupt woke a halted CPU */
} RuntimeIrqLogEntry;

typedef struct SwiLogEntry {
    uint64_t cycles;
    uint32_t comment;
    uint32_t return_pc;
    uint32_t r0, r1, r2, lr;
    uint32_t iwflags; /* the BIOS's interrupt-wait flags (0x03007FF8) */
} SwiLogEntry;

extern int g_runtime_trace_enabled; /* the event ring records */
extern int g_runtime_insn_trace;    /* translated code records footprints */

/* Empties the event ring and the footprint ring, zeroes the guest clock and
 * sets both switches from the environment. */
void runtime_trace_reset(void);
/* Records one event when tracing is on, then applies the abort switches. */
void runtime_trace_event(uint32_t type, uint32_t pc, uint32_t addr, uint32_t value, uint32_t aux);
/* Prints the newest n events to stderr. */
void runtime_trace_dump_recent(uint32_t n);
/* Copies the newest min(held, max) events, oldest first; 0 when dst is null,
 * max is 0 or tracing is off. */
uint32_t runtime_trace_copy_recent(RuntimeTraceEntry* dst, uint32_t max);
/* g_cpu.R[15]. */
uint32_t runtime_current_pc(void);

void runtime_insn_fp(void);
void runtime_fp_reset(void);
uint32_t runtime_fp_count(void);
/* The "GFP1" file of every footprint held; the records written, 0 when none. */
uint32_t runtime_fp_save_file(const char* path);
/* The newest n footprints (all when n is 0 or above the count) as CSV. */
uint32_t runtime_fp_save_tail_csv(const char* path, uint32_t n);
/* Cycle stamps of the oldest footprints (at most max) whose pc equals pc. */
uint32_t runtime_fp_query_pc(uint32_t pc, uint32_t max, uint64_t* out_cycles);

uint32_t runtime_irq_log_record(uint32_t source, uint32_t return_pc, uint32_t cpsr);
uint32_t runtime_irq_log_save_file(const char* path);
uint32_t runtime_irq_log_count(void);
uint32_t runtime_irq_log_copy_recent(RuntimeIrqLogEntry* dst, uint32_t max);
uint32_t runtime_swi_log_record(uint32_t comment, uint32_t return_pc, uint32_t r0, uint32_t r1, uint32_t r2,
                                uint32_t lr, uint32_t iwflags);
uint32_t runtime_swi_log_save_file(const char* path);

#ifdef __cplusplus
}
#endif

#endif
