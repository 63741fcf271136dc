// The exact C text of the code generator for a table of forms: the frame,
// conditions, every kind of branch and call, exception returns, loads of
// R15, stores at unaligned addresses, block transfers, Thumb PUSH/POP, SWP
// and undefined words; and the unimplemented-operation stub with its flag.

#include <gtest/gtest.h>

#include "armv4t/arm_codegen/arm_codegen.h"
#include "armv4t/arm_decoder.h"
#include "armv4t/thumb_decoder.h"

namespace armv4t {
namespace {

// Selects which optional fields of CodegenCtx the golden test fills in. The same instruction word
// can give different C text depending on them, so a case is a pair of word and context. 0xEA0003BE
// at 0x08000100 shows this: it branches to 0x08001000 and becomes a HALVEX_TAIL_DISPATCH under
// kPlain but a HALVEX_TAIL_CALL under kNamed.
enum CtxKind {
    // With no extent to place a target in, a branch leaves through the dispatcher by address. A BL
    // whose target is also its return address needs no call at all: it sets R14 and R15 and falls
    // through.
    kPlain,          // no function extent, no names
    // The extent is what lets a branch become a goto. 0xEAFFFFFC at 0x08000108 has offset field
    // -4, so its target is 0x08000108 + 8 - 16 = 0x08000100, inside the function, and the text
    // jumps to L_08000100. A branch at the entry to itself returns instead, with R15 left at the
    // entry.
    kFunction,       // a function at 0x08000100..0x08000110
    // Expected text differs from the kFunction case by one line, runtime_idle_backedge with the
    // branch target, placed after the tick and before the goto so the cycles of the iteration are
    // already charged when it runs.
    kFunctionIdle,   // the same, with an idle probe on the branch at 0x08000108
    // A known name turns a BL into a direct C call between runtime_call_push_return and a check of
    // R15 against the return address. If R15 differs after the call, the pending return is
    // cancelled and the function returns. The cycle counter is set to 0 after the tick before the
    // call, so the closing tick does not charge the branch twice.
    kNamed,          // 0x08001000 is the ARM routine arm_routine_08001000
};

// One row of the table: the input word, where it sits, the context to emit it in, and the full
// text expected back. The rows use positional initialisers, so the field order here must match
// them.
struct GoldenCase {
    // Used as the suffix of the generated test name, so it must be unique in the table and made of
    // characters GoogleTest accepts there: letters, digits and underscores.
    const char* name;
    // Picks the decoder and is also copied into the context, so the two cannot disagree. It shows
    // in the text as the step to the next instruction (0x08000200 to 0x08000202 for PUSH) and in
    // the mask on a popped R15, ~1u for Thumb against ~3u for ARM.
    bool thumb;
    // Holds either width. For a Thumb case only the low 16 bits reach the decoder, so the upper
    // half is written as zero.
    u32 word;
    // Appears throughout the expected text: it is the suffix of each temporary, the value R15 gets
    // at the start, and the base for PC-relative values. Reading R15 as an operand gives this
    // address plus 8 in ARM state, which is why the TST case at 0x08000100 has _rn set to
    // 0x08000108u. Changing it means rewriting the whole text.
    u32 pc;
    CtxKind ctx;
    // Compared character for character, so indentation, the four spaces right after the opening
    // parenthesis and the final newline all count.
    const char* text;
};

// The usual frame sets R15 before the yield check, so a function that returns there leaves R15 at
// the instruction still to run. The cycle counter starts at 1, the charge that remains when a
// condition fails, and the body then sets its own cost. The frame ends by advancing R15 and
// ticking, and those two lines are expected even after a goto or return. Two rows depart from it:
// an unconditional undefined word has no frame, and condition NV has no yield check and a fixed
// tick of 1.
const GoldenCase kGolden[] = {
    {"UnconditionalAdd", false, 0xE0810002, 0x08000100, kPlain,
     R"(    g_cpu.R[15] = 0x08000100u;
    if (runtime_should_yield()) return;
    if (g_runtime_insn_trace) runtime_insn_fp();
    uint32_t _cyc_08000100 = 1u;
    _cyc_08000100 = 1u;
    uint32_t _rm_08000100 = g_cpu.R[2];
    uint32_t _op2_08000100;
    uint32_t _co_08000100;
    _op2_08000100 = _rm_08000100;
    _co_08000100 = cpsr_c();
    (void)_co_08000100;
    uint32_t _rn_08000100 = g_cpu.R[1];
    uint32_t _r_08000100;
    _r_08000100 = _rn_08000100 + _op2_08000100;
    g_cpu.R[0] = _r_08000100;
    g_cpu.R[15] = 0x08000104u;
    runtime_tick(_cyc_08000100);
)"},
    {"ConditionalSwi", false, 0x1F000012, 0x08000100, kPlain,
     R"(    g_cpu.R[15] = 0x08000100u;
    if (runtime_should_yield()) return;
    if (g_runtime_insn_trace) runtime_insn_fp();
    uint32_t _cyc_08000100 = 1u;
    if (arm_cond_passes(0x1u)) {
        g_cpu.R[15] = 0x08000104u;
        HALVEX_TAIL_SWI(0x00000012u);
    }
    g_cpu.R[15] = 0x08000104u;
    runtime_tick(_cyc_08000100);
)"},
    {"BlToNextInstruction", false, 0xEBFFFFFF, 0x08000100, kPlain,
     R"(    g_cpu.R[15] = 0x08000100u;
    if (runtime_should_yield()) return;
    if (g_runtime_insn_trace) runtime_insn_fp();
    uint32_t _cyc_08000100 = 1u;
    _cyc_08000100 = 3u;
    g_cpu.R[14] = 0x08000104u;
    g_cpu.R[15] = 0x08000104u;
    g_cpu.R[15] = 0x08000104u;
    runtime_tick(_cyc_08000100);
)"},
    {"BackwardBranch", false, 0xEAFFFFFC, 0x08000108, kFunction,
     R"(    g_cpu.R[15] = 0x08000108u;
    if (runtime_should_yield()) return;
    if (g_runtime_insn_trace) runtime_insn_fp();
    uint32_t _cyc_08000108 = 1u;
    _cyc_08000108 = 3u;
    g_cpu.R[15] = 0x08000100u;
    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_BRANCH, 0x08000108u, 0x08000100u, 0u, 0u);
    runtime_tick(_cyc_08000108);
    goto L_08000100;
    g_cpu.R[15] = 0x0800010Cu;
    runtime_tick(_cyc_08000108);
)"},
    {"BackwardBranchWithIdleProbe", false, 0xEAFFFFFC, 0x08000108, kFunctionIdle,
     R"(    g_cpu.R[15] = 0x08000108u;
    if (runtime_should_yield()) return;
    if (g_runtime_insn_trace) runtime_insn_fp();
    uint32_t _cyc_08000108 = 1u;
    _cyc_08000108 = 3u;
    g_cpu.R[15] = 0x08000100u;
    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_BRANCH, 0x08000108u, 0x08000100u, 0u, 0u);
    runtime_tick(_cyc_08000108);
    runtime_idle_backedge(0x08000100u);
    goto L_08000100;
    g_cpu.R[15] = 0x0800010Cu;
    runtime_tick(_cyc_08000108);
)"},
    {"BranchToItselfAtEntry", false, 0xEAFFFFFE, 0x08000100, kFunction,
     R"(    g_cpu.R[15] = 0x08000100u;
    if (runtime_should_yield()) return;
    if (g_runtime_insn_trace) runtime_insn_fp();
    uint32_t _cyc_08000100 = 1u;
    _cyc_08000100 = 3u;
    g_cpu.R[15] = 0x08000100u;
    runtime_tick(_cyc_08000100);
    return;
    g_cpu.R[15] = 0x08000104u;
    runtime_tick(_cyc_08000100);
)"},
    {"BlToNamedRoutine", false, 0xEB0003BE, 0x08000100, kNamed,
     R"(    g_cpu.R[15] = 0x08000100u;
    if (runtime_should_yield()) return;
    if (g_runtime_insn_trace) runtime_insn_fp();
    uint32_t _cyc_08000100 = 1u;
    _cyc_08000100 = 3u;
    g_cpu.R[14] = 0x08000104u;
    g_cpu.R[15] = 0x08001000u;
    runtime_call_push_return(0x08000104u);
    runtime_tick(_cyc_08000100);
    _cyc_08000100 = 0u;
    arm_routine_08001000();
    if (g_cpu.R[15] != 0x08000104u) { runtime_call_cancel_return(0x08000104u); return; }
    g_cpu.R[15] = 0x08000104u;
    runtime_tick(_cyc_08000100);
)"},
    {"BToNamedRoutine", false, 0xEA0003BE, 0x08000100, kNamed,
     R"(    g_cpu.R[15] = 0x08000100u;
    if (runtime_should_yield()) return;
    if (g_runtime_insn_trace) runtime_insn_fp();
    uint32_t _cyc_08000100 = 1u;
    _cyc_08000100 = 3u;
    g_cpu.R[15] = 0x08001000u;
    runtime_tick(_cyc_08000100);
    HALVEX_TAIL_CALL(arm_routine_08001000);
    g_cpu.R[15] = 0x08000104u;
    runtime_tick(_cyc_08000100);
)"},
    {"BOutOfFunction", false, 0xEA0003BE, 0x08000100, kPlain,
     R"(    g_cpu.R[15] = 0x08000100u;
    if (runtime_should_yield()) return;
    if (g_runtime_insn_trace) runtime_insn_fp();
    uint32_t _cyc_08000100 = 1u;
    _cyc_08000100 = 3u;
    g_cpu.R[15] = 0x08001000u;
    runtime_tick(_cyc_08000100);
    HALVEX_TAIL_DISPATCH(0x08001000u);
    g_cpu.R[15] = 0x08000104u;
    runtime_tick(_cyc_08000100);
)"},
    {"BxLr", false, 0xE12FFF1E, 0x08000100, kPlain,
     R"(    g_cpu.R[15] = 0x08000100u;
    if (runtime_should_yield()) return;
    if (g_runtime_insn_trace) runtime_insn_fp();
    uint32_t _cyc_08000100 = 1u;
    _cyc_08000100 = 3u;
    uint32_t _bxt_08000100 = g_cpu.R[14];
    g_cpu.R[15] = (_bxt_08000100 & 1u) ? (_bxt_08000100 & ~1u) : (_bxt_08000100 & ~3u);
    if (_bxt_08000100 & 1u) g_cpu.cpsr |= CPSR_T_BIT; else g_cpu.cpsr &= ~CPSR_T_BIT;
    runtime_tick(_cyc_08000100);
    if (runtime_call_should_return(g_cpu.R[15])) return;
    HALVEX_TAIL_DISPATCH_WITH_EXCHANGE(g_cpu.R[15] | (_bxt_08000100 & 1u));
    g_cpu.R[15] = 0x08000104u;
    runtime_tick(_cyc_08000100);
)"},
    {"BxR0", false, 0xE12FFF10, 0x08000100, kPlain,
     R"(    g_cpu.R[15] = 0x08000100u;
    if (runtime_should_yield()) return;
    if (g_runtime_insn_trace) runtime_insn_fp();
    uint32_t _cyc_08000100 = 1u;
    _cyc_08000100 = 3u;
    uint32_t _bxt_08000100 = g_cpu.R[0];
    g_cpu.R[15] = (_bxt_08000100 & 1u) ? (_bxt_08000100 & ~1u) : (_bxt_08000100 & ~3u);
    if (_bxt_08000100 & 1u) g_cpu.cpsr |= CPSR_T_BIT; else g_cpu.cpsr &= ~CPSR_T_BIT;
    runtime_tick(_cyc_08000100);
    HALVEX_TAIL_DISPATCH_WITH_EXCHANGE(g_cpu.R[15] | (_bxt_08000100 & 1u));
    g_cpu.R[15] = 0x08000104u;
    runtime_tick(_cyc_08000100);
)"},
    {"MovsPcLr", false, 0xE1B0F00E, 0x08000100, kPlain,
     R"(    g_cpu.R[15] = 0x08000100u;
    if (runtime_should_yield()) return;
    if (g_runtime_insn_trace) runtime_insn_fp();
    uint32_t _cyc_08000100 = 1u;
    _cyc_08000100 = 3u;
    uint32_t _rm_08000100 = g_cpu.R[14];
    uint32_t _op2_08000100;
    uint32_t _co_08000100;
    _op2_08000100 = _rm_08000100;
    _co_08000100 = cpsr_c();
    uint32_t _r_08000100;
    _r_08000100 = _op2_08000100;
    if (((g_cpu.cpsr & 0x1Fu) != 0x10u && (g_cpu.cpsr & 0x1Fu) != 0x1Fu)) {
        runtime_tick(_cyc_08000100);
        runtime_exception_return(_r_08000100);
        return;
    }
    arm_set_nzc_logic(_r_08000100, _co_08000100);
    uint32_t _pc_08000100 = _r_08000100 & ~3u;
    g_cpu.R[15] = _pc_08000100;
    runtime_tick(_cyc_08000100);
    if (runtime_call_should_return(_pc_08000100)) return;
    HALVEX_TAIL_DISPATCH(_pc_08000100);
    g_cpu.R[15] = 0x08000104u;
    runtime_tick(_cyc_08000100);
)"},
    {"LdrPc", false, 0xE510F004, 0x08000100, kPlain,
     R"(    g_cpu.R[15] = 0x08000100u;
    if (runtime_should_yield()) return;
    if (g_runtime_insn_trace) runtime_insn_fp();
    uint32_t _cyc_08000100 = 1u;
    _cyc_08000100 = 4u;
    uint32_t _base_08000100 = g_cpu.R[0];
    uint32_t _off_08000100;
    _off_08000100 = 0x00000004u;
    uint32_t _ea_08000100 = _base_08000100 - _off_08000100;
    uint32_t _post_08000100 = _base_08000100 - _off_08000100;
    (void)_post_08000100;
    _cyc_08000100 += runtime_mem_cycles(_ea_08000100, 4u, 0u);
    uint32_t _v_08000100;
    { uint32_t _w = bus_read_u32(_ea_08000100 & ~3u); uint32_t _rot = (_ea_08000100 & 3u) * 8u; _v_08000100 = (_rot == 0u) ? _w : ((_w >> _rot) | (_w << (32u - _rot))); }
    g_cpu.R[15] = _v_08000100 & ~3u;
    runtime_tick(_cyc_08000100);
    HALVEX_TAIL_DISPATCH(_v_08000100 & ~3u);
    g_cpu.R[15] = 0x08000104u;
    runtime_tick(_cyc_08000100);
)"},
    {"LdmiaSpWithPc", false, 0xE8BD80F0, 0x08000100, kPlain,
     R"(    g_cpu.R[15] = 0x08000100u;
    if (runtime_should_yield()) return;
    if (g_runtime_insn_trace) runtime_insn_fp();
    uint32_t _cyc_08000100 = 1u;
    _cyc_08000100 = 4u;
    uint32_t _b_08000100 = g_cpu.R[13];
    uint32_t _a_08000100 = _b_08000100;
    uint32_t _fb_08000100 = _b_08000100 + 20u;
    _cyc_08000100 += runtime_mem_cycles(_a_08000100 & ~3u, 4u, 0u);
    g_cpu.R[4] = bus_read_u32(_a_08000100 & ~3u);
    _a_08000100 += 4u;
    _cyc_08000100 += runtime_mem_cycles(_a_08000100 & ~3u, 4u, 1u);
    g_cpu.R[5] = bus_read_u32(_a_08000100 & ~3u);
    _a_08000100 += 4u;
    _cyc_08000100 += runtime_mem_cycles(_a_08000100 & ~3u, 4u, 1u);
    g_cpu.R[6] = bus_read_u32(_a_08000100 & ~3u);
    _a_08000100 += 4u;
    _cyc_08000100 += runtime_mem_cycles(_a_08000100 & ~3u, 4u, 1u);
    g_cpu.R[7] = bus_read_u32(_a_08000100 & ~3u);
    _a_08000100 += 4u;
    _cyc_08000100 += runtime_mem_cycles(_a_08000100 & ~3u, 4u, 1u);
    uint32_t _pc_08000100 = bus_read_u32(_a_08000100 & ~3u);
    g_cpu.R[13] = _fb_08000100;
    g_cpu.R[15] = _pc_08000100 & ~3u;
    _a_08000100 += 4u;
    runtime_tick(_cyc_08000100);
    if (runtime_call_should_return(g_cpu.R[15])) return;
    HALVEX_TAIL_DISPATCH(g_cpu.R[15]);
    g_cpu.R[15] = 0x08000104u;
    runtime_tick(_cyc_08000100);
)"},
    // Stores hand the bus the address as computed; the trace keeps it aligned.
    {"StrAtAnUnalignedOffset", false, 0xE5801001, 0x08000100, kPlain,
     R"(    g_cpu.R[15] = 0x08000100u;
    if (runtime_should_yield()) return;
    if (g_runtime_insn_trace) runtime_insn_fp();
    uint32_t _cyc_08000100 = 1u;
    _cyc_08000100 = 1u;
    uint32_t _base_08000100 = g_cpu.R[0];
    uint32_t _off_08000100;
    _off_08000100 = 0x00000001u;
    uint32_t _ea_08000100 = _base_08000100 + _off_08000100;
    uint32_t _post_08000100 = _base_08000100 + _off_08000100;
    (void)_post_08000100;
    _cyc_08000100 += runtime_mem_cycles(_ea_08000100, 4u, 0u);
    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000100u, _ea_08000100 & ~3u, g_cpu.R[1], 4u);
    bus_write_u32(_ea_08000100, g_cpu.R[1]);
    g_cpu.R[15] = 0x08000104u;
    runtime_tick(_cyc_08000100);
)"},
    {"StrhAtAnUnalignedOffset", false, 0xE1C010B1, 0x08000100, kPlain,
     R"(    g_cpu.R[15] = 0x08000100u;
    if (runtime_should_yield()) return;
    if (g_runtime_insn_trace) runtime_insn_fp();
    uint32_t _cyc_08000100 = 1u;
    _cyc_08000100 = 1u;
    uint32_t _base_08000100 = g_cpu.R[0];
    uint32_t _off_08000100;
    _off_08000100 = 0x00000001u;
    uint32_t _ea_08000100 = _base_08000100 + _off_08000100;
    uint32_t _post_08000100 = _base_08000100 + _off_08000100;
    (void)_post_08000100;
    _cyc_08000100 += runtime_mem_cycles(_ea_08000100, 2u, 0u);
    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000100u, _ea_08000100 & ~1u, (uint32_t)(g_cpu.R[1] & 0xFFFFu), 2u);
    bus_write_u16(_ea_08000100, (uint16_t)(g_cpu.R[1] & 0xFFFFu));
    g_cpu.R[15] = 0x08000104u;
    runtime_tick(_cyc_08000100);
)"},
    {"ThumbPush", true, 0x0000B510, 0x08000200, kPlain,
     R"(    g_cpu.R[15] = 0x08000200u;
    if (runtime_should_yield()) return;
    if (g_runtime_insn_trace) runtime_insn_fp();
    uint32_t _cyc_08000200 = 1u;
    _cyc_08000200 = 1u;
    uint32_t _b_08000200 = g_cpu.R[13];
    uint32_t _a_08000200 = _b_08000200 - 8u;
    uint32_t _fb_08000200 = _b_08000200 - 8u;
    _cyc_08000200 += runtime_mem_cycles(_a_08000200 & ~3u, 4u, 0u);
    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000200u, _a_08000200 & ~3u, g_cpu.R[4], 4u);
    bus_write_u32(_a_08000200 & ~3u, g_cpu.R[4]);
    _a_08000200 += 4u;
    _cyc_08000200 += runtime_mem_cycles(_a_08000200 & ~3u, 4u, 1u);
    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000200u, _a_08000200 & ~3u, g_cpu.R[14], 4u);
    bus_write_u32(_a_08000200 & ~3u, g_cpu.R[14]);
    _a_08000200 += 4u;
    g_cpu.R[13] = _fb_08000200;
    g_cpu.R[15] = 0x08000202u;
    runtime_tick(_cyc_08000200);
)"},
    {"ThumbPop", true, 0x0000BD10, 0x08000202, kPlain,
     R"(    g_cpu.R[15] = 0x08000202u;
    if (runtime_should_yield()) return;
    if (g_runtime_insn_trace) runtime_insn_fp();
    uint32_t _cyc_08000202 = 1u;
    _cyc_08000202 = 4u;
    uint32_t _b_08000202 = g_cpu.R[13];
    uint32_t _a_08000202 = _b_08000202;
    uint32_t _fb_08000202 = _b_08000202 + 8u;
    _cyc_08000202 += runtime_mem_cycles(_a_08000202 & ~3u, 4u, 0u);
    g_cpu.R[4] = bus_read_u32(_a_08000202 & ~3u);
    _a_08000202 += 4u;
    _cyc_08000202 += runtime_mem_cycles(_a_08000202 & ~3u, 4u, 1u);
    uint32_t _pc_08000202 = bus_read_u32(_a_08000202 & ~3u);
    g_cpu.R[13] = _fb_08000202;
    g_cpu.R[15] = _pc_08000202 & ~1u;
    _a_08000202 += 4u;
    runtime_tick(_cyc_08000202);
    if (runtime_call_should_return(g_cpu.R[15])) return;
    HALVEX_TAIL_DISPATCH(g_cpu.R[15]);
    g_cpu.R[15] = 0x08000204u;
    runtime_tick(_cyc_08000202);
)"},
    {"Swp", false, 0xE1020091, 0x08000100, kPlain,
     R"(    g_cpu.R[15] = 0x08000100u;
    if (runtime_should_yield()) return;
    if (g_runtime_insn_trace) runtime_insn_fp();
    uint32_t _cyc_08000100 = 1u;
    _cyc_08000100 = 3u;
    uint32_t _a_08000100 = g_cpu.R[2];
    uint32_t _o_08000100 = bus_read_u32(_a_08000100 & ~3u);
    { uint32_t _rot = (_a_08000100 & 3u) * 8u; if (_rot) _o_08000100 = (_o_08000100 >> _rot) | (_o_08000100 << (32u - _rot)); }
    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000100u, _a_08000100 & ~3u, g_cpu.R[1], 4u);
    bus_write_u32(_a_08000100 & ~3u, g_cpu.R[1]);
    g_cpu.R[0] = _o_08000100;
    g_cpu.R[15] = 0x08000104u;
    runtime_tick(_cyc_08000100);
)"},
    {"UndefinedWord", false, 0xE7F000F0, 0x08000100, kPlain,
     R"(    /* undefined instruction at 0x8000100 */
    runtime_unimplemented_op("undefined", 0x08000100u);
    return;
)"},
    {"ConditionalUndefinedWord", false, 0x17F000F0, 0x08000100, kPlain,
     R"(    g_cpu.R[15] = 0x08000100u;
    if (runtime_should_yield()) return;
    if (g_runtime_insn_trace) runtime_insn_fp();
    uint32_t _cyc_08000100 = 1u;
    if (arm_cond_passes(0x1u)) {
        _cyc_08000100 = 1u;
        runtime_unimplemented_op("undefined", 0x08000100u);
        return;
    }
    g_cpu.R[15] = 0x08000104u;
    runtime_tick(_cyc_08000100);
)"},
    {"NeverCondition", false, 0xF0810002, 0x08000100, kPlain,
     R"(    /* cond NV: never executes */
    g_cpu.R[15] = 0x08000100u;
    if (g_runtime_insn_trace) runtime_insn_fp();
    g_cpu.R[15] = 0x08000104u;
    runtime_tick(1u);
)"},
    {"TstWithPcDestination", false, 0xE11FF000, 0x08000100, kPlain,
     R"(    g_cpu.R[15] = 0x08000100u;
    if (runtime_should_yield()) return;
    if (g_runtime_insn_trace) runtime_insn_fp();
    uint32_t _cyc_08000100 = 1u;
    _cyc_08000100 = 1u;
    uint32_t _rm_08000100 = g_cpu.R[0];
    uint32_t _op2_08000100;
    uint32_t _co_08000100;
    _op2_08000100 = _rm_08000100;
    _co_08000100 = cpsr_c();
    uint32_t _rn_08000100 = 0x08000108u;
    uint32_t _r_08000100;
    _r_08000100 = _rn_08000100 & _op2_08000100;
    arm_set_nzc_logic(_r_08000100, _co_08000100);
    if (((g_cpu.cpsr & 0x1Fu) != 0x10u && (g_cpu.cpsr & 0x1Fu) != 0x1Fu)) {
        runtime_restore_cpsr_from_spsr();
    }
    g_cpu.R[15] = 0x08000104u;
    runtime_tick(_cyc_08000100);
)"},
};

// Needs no state of its own: each case builds its context from the row that GetParam returns.
class CodegenGolden : public ::testing::TestWithParam<GoldenCase> {};

// Decodes the row's word, emits it through emit_instr and compares the result with the stored
// text. Any deliberate change to the emitted C, even in spacing, has to be carried into each row
// it touches.
TEST_P(CodegenGolden, EmitsExactText) {
    const GoldenCase& c = GetParam();
    // Keyed by the address of the branch instruction, not by its target: the branch at 0x08000108
    // jumps to 0x08000100. The context stores a pointer to this set, so it must outlive the
    // emit_instr call.
    const std::unordered_set<u32> idle{0x08000108};
    // The key is the address shifted left by one, which leaves the lowest bit free for the
    // instruction set; it is 0 here for an ARM routine. For 0x08001000 the key is 0x10002000. The
    // widening to u64 comes before the shift so that the top address bit would not be lost.
    const std::unordered_map<u64, std::string> names{{u64{0x08001000} << 1, "arm_routine_08001000"}};
    CodegenCtx ctx;
    ctx.thumb = c.thumb;
    // Both kinds get the same extent, so the two backward-branch rows differ in the idle probe
    // alone.
    if (c.ctx == kFunction || c.ctx == kFunctionIdle) {
        ctx.func_start = 0x08000100;
        // The end is exclusive, as in the other tests that set it to pc plus the instruction size.
        // The extent therefore covers four ARM instructions, 0x08000100 to 0x0800010C.
        ctx.func_end = 0x08000110;
    }
    // For the other kinds the pointer keeps its default, and the plain backward branch is expected
    // without a probe.
    if (c.ctx == kFunctionIdle) ctx.idle_backedges = &idle;
    if (c.ctx == kNamed) ctx.func_names = &names;
    const Instr in = c.thumb ? ThumbDecoder::decode(static_cast<u16>(c.word), c.pc) : ArmDecoder::decode(c.word, c.pc);
    // Starts at the opposite of the expected value, so the check below also proves that emit_instr
    // writes false and does not merely leave the flag alone.
    bool unimplemented = true;
    EXPECT_EQ(ArmCodegen::emit_instr(in, ctx, &unimplemented), c.text);
    // Holds for the undefined words too. They call runtime_unimplemented_op with "undefined", but
    // that is their proper translation, not the stub for an operation the generator cannot lower.
    EXPECT_FALSE(unimplemented);
}

// The last argument names each instance after its row instead of its index, giving for example
// Forms/CodegenGolden.EmitsExactText/BxLr. Rows can then be reordered or inserted without renaming
// the other tests.
INSTANTIATE_TEST_SUITE_P(Forms, CodegenGolden, ::testing::ValuesIn(kGolden),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.name; });

// Operations without a lowering (blx, which no decoder produces, "UND"
// without the undefined flag, values beyond the enumeration) get the stub
// with the operation's name inside the usual frame, and only they set the
// flag.
TEST(CodegenUnimplemented, StubNamesTheOperationAndSetsTheFlag) {
    struct Case {
        // A raw number rather than an IrOp, because 77 has no enumerator to write.
        u16 op;
        const char* name;
        // The right-hand side of the cycle assignment as C text. The stub keeps the base cost of
        // its operation: blx has 3u, like the branches in the golden table, and the others have
        // 1u.
        const char* base_cycles;
    };
    // The numbers are tied to the order of IrOp: inserting an operation before blx shifts 20 and
    // breaks the first row. The last row checks that a value outside the name table gives "?"
    // instead of an out-of-range lookup.
    const Case cases[] = {{20, "blx", "3u"}, {0, "UND", "1u"}, {77, "?", "1u"}};
    for (const Case& c : cases) {
        // Condition AL keeps the stub outside any arm_cond_passes block, so one expected text fits
        // all three rows.
        Instr in = blank_instr(0, 0x08000100, false, Cond::AL);
        in.op = static_cast<IrOp>(c.op);
        // Starts false here, the reverse of the golden test, so that together they show both
        // values being written.
        bool unimplemented = false;
        const std::string text = ArmCodegen::emit_instr(in, CodegenCtx{}, &unimplemented);
        EXPECT_TRUE(unimplemented) << c.name;
        // The expected text is the usual frame around the stub, with the row's cycles and name
        // spliced in. For blx the middle lines read "_cyc_08000100 = 3u;" and a call with "blx"
        // and 0x08000100u. The first piece is wrapped in std::string because two character
        // pointers cannot be joined with +.
        EXPECT_EQ(text, std::string("    g_cpu.R[15] = 0x08000100u;\n"
                                    "    if (runtime_should_yield()) return;\n"
                                    "    if (g_runtime_insn_trace) runtime_insn_fp();\n"
                                    "    uint32_t _cyc_08000100 = 1u;\n"
                                    "    _cyc_08000100 = ") +
                            c.base_cycles + ";\n    runtime_unimplemented_op(\"" + c.name +
                            "\", 0x08000100u);\n"
                            "    return;\n"
                            "    g_cpu.R[15] = 0x08000104u;\n"
                            "    runtime_tick(_cyc_08000100);\n");
    }
}

// Checks how emit_block sums up its instructions: the flag is set by a stub anywhere in the block,
// while an undefined word leaves it clear even though both call the same runtime function.
TEST(CodegenUnimplemented, BlockReportsStubsButNotUndefinedWords) {
    // Placed at 0x08000104 so that it directly follows the ADD at 0x08000100 in the second block,
    // in the slot the undefined word takes in the first.
    Instr blx = blank_instr(0, 0x08000104, false, Cond::AL);
    blx.op = IrOp::BLX;
    const std::vector<Instr> decoded = {ArmDecoder::decode(0xE0810002, 0x08000100),
                                        ArmDecoder::decode(0xE7F000F0, 0x08000104)};
    const BlockCode clean = ArmCodegen::emit_block(decoded, CodegenCtx{});
    EXPECT_FALSE(clean.has_unimplemented);  // an undefined word is not a missing lowering
    // The undefined word counts as an instruction like any other.
    EXPECT_EQ(clean.instr_count, 2u);
    // A block is the plain concatenation of its instructions' texts, with nothing added before,
    // between or after them in this context. The null flag pointer shows that a caller who does
    // not need the flag may leave it out.
    EXPECT_EQ(clean.text, ArmCodegen::emit_instr(decoded[0], CodegenCtx{}, nullptr) +
                              ArmCodegen::emit_instr(decoded[1], CodegenCtx{}, nullptr));

    // The first instruction is the same ordinary ADD as before, so the flag can come only from the
    // second. It also shows that one stub among lowered instructions is enough to mark the whole
    // block.
    const BlockCode with_stub = ArmCodegen::emit_block({decoded[0], blx}, CodegenCtx{});
    EXPECT_TRUE(with_stub.has_unimplemented);
    // The stub is counted as well, so the count follows the input length and not the number of
    // instructions that were lowered.
    EXPECT_EQ(with_stub.instr_count, 2u);
}

}  // namespace
}  // namespace armv4t
