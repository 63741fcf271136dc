/* The test side of codegen_test_runtime.c: what a test reads back after it
 * has run generated code, and what it sets beforehand. */
#ifndef HALVEX_CODEGEN_TEST_RUNTIME_H
#define HALVEX_CODEGEN_TEST_RUNTIME_H

#include <stdint.h>

#include "flat_test_bus.h"
#include "overlay_runtime_arm.h"

#ifdef __cplusplus
extern "C" {
#endif

/* How the generated code last left guest execution to the runtime. */
enum CodegenTestExit {
    kExitNone = 0,
    kExitDispatch = 1,             /* runtime_dispatch(value) */
    kExitDispatchExchange = 2,     /* runtime_dispatch_with_exchange(value) */
    kExitSwi = 3,                  /* runtime_swi(value) */
    kExitUnimplemented = 4,        /* runtime_unimplemented_op(what, value) */
    kExitExceptionReturn = 5       /* runtime_exception_return(value) */
};

typedef struct CodegenTestProbe {
    /* Set by the test (codegen_test_reset_probe gives "never"). */
    uint32_t yield_at;      /* runtime_should_yield is true when R15 equals it */
    uint64_t cycle_limit;   /* ... or once the charged cycles reach it */
    uint32_t should_return; /* what runtime_call_should_return answers */
    /* Recorded by the runtime. */
    uint64_t cycles;        /* sum of every runtime_tick */
    uint32_t exit_kind;     /* CodegenTestExit of the last exit */
    uint32_t exit_value;
    uint32_t exits;
    const char* unimplemented_what;
    uint32_t pushes, last_push;
    uint32_t cancels, last_cancel;
    uint32_t return_queries, last_return_query;
    uint32_t idle_backedges, last_idle_target;
    uint32_t trace_events, last_trace[5];
    uint32_t footprints;
} CodegenTestProbe;

/* Clears the record; no yield. (R15 never holds an odd address.) */
static inline void codegen_test_reset_probe(CodegenTestProbe* probe) {
    memset(probe, 0, sizeof *probe);
    probe->yield_at = 0xFFFFFFFFu;
    probe->cycle_limit = UINT64_MAX;
}

/* What a compiled test module hands to the test (see codegen_test_module). */
typedef void (*CodegenTestEntry)(void);
typedef struct CodegenTestModule {
    ArmCpuState* cpu;
    CodegenTestProbe* probe;
    TestBus* bus;
    int* insn_trace;
    int* trace_enabled;
    uint32_t (**thumb_alu_imm_override)(uint32_t pc, uint32_t imm);
    const CodegenTestEntry* entries;
    uint32_t entry_count;
} CodegenTestModule;

#ifdef __cplusplus
}
#endif

#endif
