#ifndef HALVEX_RUNTIME_CODE_GUARD_H
#define HALVEX_RUNTIME_CODE_GUARD_H
/* The guard of translated work-RAM code. A routine translated from code the
 * program copies into work RAM runs only while work RAM holds the bytes it
 * was translated from: it compares them at its entry (sixteen bytes at a
 * time against constants of its own text, the rest in words) and, when they
 * differ, hands over to the routine of the next version of the code at that
 * address when the translation holds one, else to runtime_code_changed.
 * That marks the entry stale, so dispatch and the interpreter bridge no
 * longer take the routine there (dispatch looks again when it next meets
 * the address), and runs the code that is there now in the interpreter
 * bridge, as a dispatch miss does. C and C++ (translated routines linked
 * into the program). */

#include <stdint.h>
#include <string.h>

#include "force_inline.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The guard of the routine at pc failed: the entry goes stale and the code
 * at pc runs in the bridge (in the instruction set of `thumb`). */
void runtime_code_changed(uint32_t pc, uint32_t thumb);

/* How many times a guard failed since the runtime's reset. */
extern uint64_t g_runtime_code_guard_trips;

/* Sixteen bytes at p against the two words they should hold: zero where
 * they do. One load and one compare of a constant vector per 16 bytes. */
typedef uint64_t runtime_code_v2 __attribute__((vector_size(16)));
RUNTIME_INLINE runtime_code_v2 runtime_code_x16(const uint8_t* p, uint64_t lo, uint64_t hi) {
    runtime_code_v2 v;
    const runtime_code_v2 expected = {lo, hi};
    memcpy(&v, p, sizeof v);
    return v ^ expected;
}

RUNTIME_INLINE uint64_t runtime_code_u64(const uint8_t* p) {
    uint64_t v;
    memcpy(&v, p, sizeof v);
    return v;
}
RUNTIME_INLINE uint32_t runtime_code_u32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}
RUNTIME_INLINE uint32_t runtime_code_u16(const uint8_t* p) {
    uint16_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

#ifdef __cplusplus
}
#endif

#endif
