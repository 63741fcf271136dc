#ifndef HALVEX_RUNTIME_RUN_ENTRY_POINTS_H
#define HALVEX_RUNTIME_RUN_ENTRY_POINTS_H
/* Runs of instructions in translated routines. A run is a stretch of
 * instructions that stay in the routine and call nothing out of line but the
 * guest bus (the code generator's runs_inline). The routine charges a run's
 * cycles together instead of one tick per instruction, and tests for a yield
 * at the run's start instead of before every instruction, wherever that
 * gives the same result:
 *
 * - _acc (uint32_t, a local of the routine) holds the cycles the run's
 *   instructions have taken and not yet charged; _left (int64_t) how many
 *   the run may collect before an instruction must end with the real tick.
 *   _left is the event budget while nothing asks for per-instruction work,
 *   so a run crosses no device event between two of its instructions: the
 *   instruction whose cycles reach the budget ends with R15 at the next one
 *   and runtime_tick of everything collected, which handles the event (and
 *   takes an interrupt) exactly where the per-instruction tick would have,
 *   and the yield and trace tests of the next instruction follow it.
 * - _left is 0, so every instruction ends with a real tick and the next
 *   one's tests, while anything in the attention word is raised (a rare
 *   condition of the tick or the yield test), the instruction or event trace
 *   records, or a break address is set. Runs in the BIOS are not formed: its
 *   yield test refreshes the open-bus latch at every instruction.
 * - _f (uint32_t) holds the status register while the run's instructions
 *   set and test flags, so a flag that a later instruction of the run
 *   overwrites unread costs nothing. It goes back to g_cpu.cpsr wherever
 *   anything outside the run can see it: before every real tick (an
 *   interrupt saves it), every out-of-line access and the run's end.
 * - A guest access that leaves the inline fast path (I/O, palette, video
 *   memory, save memory, a hook) first charges what the run collected, so
 *   the devices it catches up see the exact clock. After a write its
 *   instruction ends with the real tick and the next one's tests: the write
 *   may have raised an interrupt, a halt or a new event. After a read the
 *   run takes its budget afresh: a read changes nothing unless the devices
 *   caught up for it, and what they raised then is in the attention word.
 *   The instructions with guest accesses store R15 first, as the bus's view
 *   of the CPU and these calls expect.
 *
 * The forms are for C (GCC and Clang: statement expressions) linked into the
 * program; overlays keep the per-instruction form. */

#include <stdint.h>

#include "arm_cpu_state.h"
#include "force_inline.h"
#include "inline_entry_points.h"
#include "inline_state.h"
#include "timing.h"
#include "trace.h"

#ifdef __cplusplus
extern "C" {
#endif

/* How many cycles a run may collect before it must tick: 0 while anything
 * asks for per-instruction work. */
RUNTIME_INLINE int64_t runtime_run_budget(void) {
    if ((g_runtime_inline.attention & (RUNTIME_ATTN_YIELD_MASK | RUNTIME_ATTN_TICK_MASK)) != 0 ||
        g_runtime_insn_trace != 0 || g_runtime_trace_enabled != 0 || runtime_break_pc_inline() != 0) {
        return 0;
    }
    return g_event_budget;
}

/* Charges cycles that end before the next device event (fewer than the
 * budget, nothing in the attention word): the tick's counting without its
 * event test. */
RUNTIME_INLINE void runtime_run_charge(uint32_t cycles) {
    g_runtime_cycles += cycles;
    g_pending_cycles += cycles;
    g_event_budget -= (int64_t)cycles;
}

#ifdef __cplusplus
}
#endif

/* The run's first instruction: R15, the yield and trace tests, the budget,
 * the flags. */
#define HALVEX_RUN_BEGIN(pc)                         \
    do {                                             \
        g_cpu.R[15] = (pc);                          \
        if (runtime_should_yield()) return;          \
        if (g_runtime_insn_trace) runtime_insn_fp(); \
        _left = runtime_run_budget();                \
        _f = g_cpu.cpsr;                             \
    } while (0)

/* The out-of-line halves of the forms below, which keep a routine's text
 * small: the end of an instruction whose cycles reached the budget (R15 at
 * `next`, the flags, the tick, then the next instruction's yield and trace
 * tests: -1 when it yields, else the new budget); a run's loop branch that
 * leaves its fast path; guest accesses off the inline fast path, after the
 * cycles collected so far are charged and the flags handed over. */
#ifdef __cplusplus
extern "C" {
#endif
int64_t runtime_run_sync(uint32_t next, uint32_t cycles, uint32_t flags);
void runtime_run_loop_exit(uint32_t pc, uint32_t target, uint32_t cycles, uint32_t flags);
uint32_t runtime_run_read32(uint32_t addr, uint32_t cycles, uint32_t flags);
uint16_t runtime_run_read16(uint32_t addr, uint32_t cycles, uint32_t flags);
uint8_t runtime_run_read8(uint32_t addr, uint32_t cycles, uint32_t flags);
void runtime_run_write32(uint32_t addr, uint32_t value, uint32_t cycles, uint32_t flags);
void runtime_run_write16(uint32_t addr, uint16_t value, uint32_t cycles, uint32_t flags);
void runtime_run_write8(uint32_t addr, uint8_t value, uint32_t cycles, uint32_t flags);
#ifdef __cplusplus
}
#endif

/* After an instruction of the run, before the next one at `next`. */
#define HALVEX_RUN_STEP(cycles, next)                   \
    do {                                                \
        _acc += (cycles);                               \
        if (RUNTIME_UNLIKELY((int64_t)_acc >= _left)) { \
            _left = runtime_run_sync((next), _acc, _f); \
            _acc = 0u;                                  \
            if (_left < 0) return;                      \
            _f = g_cpu.cpsr;                            \
        }                                               \
    } while (0)

/* After the run's last instruction: R15 at the following one, the flags,
 * and the tick of everything collected. */
#define HALVEX_RUN_END(cycles, next)   \
    do {                               \
        g_cpu.R[15] = (next);          \
        g_cpu.cpsr = _f;               \
        runtime_tick(_acc + (cycles)); \
        _acc = 0u;                     \
    } while (0)

/* A run's loop branch, taken, to the run that starts at `target` (label
 * `head`, its body at `body`): while the cycles stay below the budget the
 * loop goes on at the body, whose yield test would pass and whose budget is
 * still the one in _left; otherwise the branch ends as the per-instruction
 * form does, R15 at the target, the flags, the branch trace and the tick,
 * and goes on at the target's own yield test. */
#define HALVEX_RUN_LOOP(cycles, pc, target, head, body)       \
    do {                                                      \
        _acc += (cycles);                                     \
        if (RUNTIME_LIKELY((int64_t)_acc < _left)) goto body; \
        runtime_run_loop_exit((pc), (target), _acc, _f);      \
        _acc = 0u;                                            \
        goto head;                                            \
    } while (0)

/* Guest accesses inside a run: the inline fast path, or the out-of-line
 * entry point. After a write the instruction ends with the real tick (a
 * budget of 0), as the write may have raised an interrupt, a halt or a new
 * event; after a read the run goes on with the budget as the runtime left
 * it (0 when the devices it may have caught up raised any of these). */
#define HALVEX_RUN_READ(type, slow, addr)                                             \
    __extension__({                                                                   \
        const uint32_t _run_a = (addr);                                               \
        type _run_v;                                                                  \
        if (RUNTIME_UNLIKELY(!runtime_load_inline(_run_a, &_run_v, sizeof _run_v))) { \
            _run_v = slow(_run_a, _acc, _f);                                          \
            _acc = 0u;                                                                \
            _left = runtime_run_budget();                                             \
        }                                                                             \
        _run_v;                                                                       \
    })
#define HALVEX_RUN_WRITE(type, slow, addr, value)                                      \
    do {                                                                               \
        const uint32_t _run_a = (addr);                                                \
        type _run_v = (type)(value);                                                   \
        if (RUNTIME_UNLIKELY(!runtime_store_inline(_run_a, &_run_v, sizeof _run_v))) { \
            slow(_run_a, _run_v, _acc, _f);                                            \
            _acc = 0u;                                                                 \
            _left = 0;                                                                 \
        }                                                                              \
    } while (0)

#define HALVEX_RUN_READ32(addr) HALVEX_RUN_READ(uint32_t, runtime_run_read32, addr)
#define HALVEX_RUN_READ16(addr) HALVEX_RUN_READ(uint16_t, runtime_run_read16, addr)
#define HALVEX_RUN_READ8(addr) HALVEX_RUN_READ(uint8_t, runtime_run_read8, addr)
#define HALVEX_RUN_WRITE32(addr, value) HALVEX_RUN_WRITE(uint32_t, runtime_run_write32, addr, value)
#define HALVEX_RUN_WRITE16(addr, value) HALVEX_RUN_WRITE(uint16_t, runtime_run_write16, addr, value)
#define HALVEX_RUN_WRITE8(addr, value) HALVEX_RUN_WRITE(uint8_t, runtime_run_write8, addr, value)

/* The flag rules, conditions and carry on the run's _f. */
#define HALVEX_F_COND(cond) arm_cond_holds(_f, (cond))
#define HALVEX_F_C() ((_f >> 29) & 1u)
#define HALVEX_F_NZ(result) (_f = arm_flags_nz(_f, (result)))
#define HALVEX_F_LOGIC(result, carry) (_f = arm_flags_logic(_f, (result), (carry)))
#define HALVEX_F_ADD(a, b, result) (_f = arm_flags_add(_f, (a), (b), (result)))
#define HALVEX_F_ADC(a, b, carry_in, result) (_f = arm_flags_adc(_f, (a), (b), (carry_in), (result)))
#define HALVEX_F_SUB(a, b, result) (_f = arm_flags_sub(_f, (a), (b), (result)))
#define HALVEX_F_SBC(a, b, carry_in, result) (_f = arm_flags_sbc(_f, (a), (b), (carry_in), (result)))

/* A store's trace event, when the event trace records. */
#define HALVEX_TRACE_WRITE(pc, addr, value, width)                                                         \
    do {                                                                                                   \
        if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, pc, addr, value, width); \
    } while (0)

#endif
