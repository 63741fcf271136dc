/*
 * Carries one decoded record through a fixed sequence: condition test, undefined test, dispatch on
 * the operation, then cycle count and program counter. The handlers report through ExecOutcome
 * whether they wrote R15 and what extra cycles they took, and the tail turns that into Branched or
 * Executed. R15 must hold the instruction's address on entry, because it is advanced relative to
 * its current value. Swi, Undefined and NotImplemented return before any handler runs, so the
 * caller finds the state as it was. cycles is written on every path, so callers may pass an
 * uninitialised variable.
 */
#pragma once
// One interpreted instruction, as an inline template over the bus type, for
// the interpreter's own entry points and for loops that run it against a
// bus class of their own.

#include "armv4t/cpu_state.h"
#include "armv4t/cycles.h"
#include "armv4t/instr.h"
#include "armv4t/interpreter/condition_table.h"
#include "armv4t/interpreter/exec_block_transfer.h"
#include "armv4t/interpreter/exec_branch.h"
#include "armv4t/interpreter/exec_common.h"
#include "armv4t/interpreter/exec_data_processing.h"
#include "armv4t/interpreter/exec_multiply.h"
#include "armv4t/interpreter/exec_psr.h"
#include "armv4t/interpreter/exec_single_transfer.h"
#include "armv4t/interpreter/exec_swap.h"

namespace armv4t::interp {

// The whole step of one decoded instruction; step(), run() and the
// runtime's fallback loop share it. BusT is Bus or a final class derived
// from it, whose accesses then inline.
template <class BusT>
ARMV4T_INLINE StepResult execute(CPUState& s, BusT& bus, const Instr& in, u32& cycles) {
    // Taken once because both the skipped path and the normal tail advance R15 by it: 2 bytes in
    // Thumb state, 4 in ARM state.
    const u32 width = width_of(in);
    // The condition is tested ahead of everything else, so an undefined, SWI or unimplemented
    // record whose condition fails is simply stepped over for 1 cycle and counts as Executed.
    if (!condition_passes(static_cast<u32>(in.cond), psr_nzcv(s.cpsr))) [[unlikely]] {
        s.r[15] += width;
        cycles = 1;
        return StepResult::Executed;
    }
    // Must precede the switch: an undefined record may still carry an ordinary value in op, and
    // dispatching on it would execute something.
    if (in.is_undefined) [[unlikely]] {
        cycles = 1;
        return StepResult::Undefined;
    }
    ExecOutcome out;
    // The operation is passed on as a template argument where a handler serves several, so its
    // choice is made at compile time and this switch is the only run-time dispatch. Each case
    // either fills out and breaks or returns, hence out needs no initial value.
    switch (in.op) {
        case IrOp::AND:
            out = exec_alu<IrOp::AND>(s, in);
            break;
        case IrOp::EOR:
            out = exec_alu<IrOp::EOR>(s, in);
            break;
        case IrOp::SUB:
            out = exec_alu<IrOp::SUB>(s, in);
            break;
        case IrOp::RSB:
            out = exec_alu<IrOp::RSB>(s, in);
            break;
        case IrOp::ADD:
            out = exec_alu<IrOp::ADD>(s, in);
            break;
        case IrOp::ADC:
            out = exec_alu<IrOp::ADC>(s, in);
            break;
        case IrOp::SBC:
            out = exec_alu<IrOp::SBC>(s, in);
            break;
        case IrOp::RSC:
            out = exec_alu<IrOp::RSC>(s, in);
            break;
        case IrOp::TST:
            out = exec_alu<IrOp::TST>(s, in);
            break;
        case IrOp::TEQ:
            out = exec_alu<IrOp::TEQ>(s, in);
            break;
        case IrOp::CMP:
            out = exec_alu<IrOp::CMP>(s, in);
            break;
        case IrOp::CMN:
            out = exec_alu<IrOp::CMN>(s, in);
            break;
        case IrOp::ORR:
            out = exec_alu<IrOp::ORR>(s, in);
            break;
        case IrOp::MOV:
            out = exec_alu<IrOp::MOV>(s, in);
            break;
        case IrOp::BIC:
            out = exec_alu<IrOp::BIC>(s, in);
            break;
        case IrOp::MVN:
            out = exec_alu<IrOp::MVN>(s, in);
            break;
        case IrOp::B:
            out = exec_b(s, in);
            break;
        case IrOp::BL:
            out = exec_bl(s, in);
            break;
        case IrOp::BX:
            out = exec_bx(s, in);
            break;
        // The Thumb long branch arrives as two records, and each half is a complete step with its
        // own cycle count.
        case IrOp::BL_HI:
            out = exec_bl_hi(s, in);
            break;
        case IrOp::BL_LO:
            out = exec_bl_lo(s, in);
            break;
        // The memory operations down to SWPB also take the bus; the other handlers work on
        // CPUState alone.
        case IrOp::LDR:
            out = exec_load<IrOp::LDR>(s, bus, in);
            break;
        case IrOp::LDRB:
            out = exec_load<IrOp::LDRB>(s, bus, in);
            break;
        case IrOp::LDRH:
            out = exec_load<IrOp::LDRH>(s, bus, in);
            break;
        case IrOp::LDRSB:
            out = exec_load<IrOp::LDRSB>(s, bus, in);
            break;
        case IrOp::LDRSH:
            out = exec_load<IrOp::LDRSH>(s, bus, in);
            break;
        case IrOp::STR:
            out = exec_store<IrOp::STR>(s, bus, in);
            break;
        case IrOp::STRB:
            out = exec_store<IrOp::STRB>(s, bus, in);
            break;
        case IrOp::STRH:
            out = exec_store<IrOp::STRH>(s, bus, in);
            break;
        case IrOp::LDM:
            out = exec_ldm(s, bus, in);
            break;
        case IrOp::STM:
            out = exec_stm(s, bus, in);
            break;
        case IrOp::SWP:
            out = exec_swap<IrOp::SWP>(s, bus, in);
            break;
        case IrOp::SWPB:
            out = exec_swap<IrOp::SWPB>(s, bus, in);
            break;
        case IrOp::MUL:
            out = exec_multiply<IrOp::MUL>(s, in);
            break;
        case IrOp::MLA:
            out = exec_multiply<IrOp::MLA>(s, in);
            break;
        case IrOp::UMULL:
            out = exec_multiply<IrOp::UMULL>(s, in);
            break;
        case IrOp::UMLAL:
            out = exec_multiply<IrOp::UMLAL>(s, in);
            break;
        case IrOp::SMULL:
            out = exec_multiply<IrOp::SMULL>(s, in);
            break;
        case IrOp::SMLAL:
            out = exec_multiply<IrOp::SMLAL>(s, in);
            break;
        case IrOp::MRS:
            out = exec_mrs(s, in);
            break;
        case IrOp::MSR:
            out = exec_msr(s, in);
            break;
        // Only reported, not entered: R15 stays on the SWI, so a caller that wants the exception
        // has to work out the return address itself, for example 0x102 for a Thumb SWI at 0x100.
        case IrOp::SWI:
            cycles = 3;
            return StepResult::Swi;
        default:  // UND without the undefined flag, BLX, values outside the enumeration
            cycles = 1;
            return StepResult::NotImplemented;
    }
    u32 c = instr_cycle_base(in.op) + out.extra_cycles;
    // R15 already holds the destination here, and adding width would skip the first instruction
    // there. The range test below depends on the order of IrOp: the branch operations must stay
    // together from B to BL_LO. A MOV into R15 thus costs its base plus 2, while BX costs its base
    // and any extra cycles the handler reports.
    if (out.wrote_pc) {
        // A write of R15 by anything but a branch instruction refills the pipeline.
        if (in.op < IrOp::B || in.op > IrOp::BL_LO) c += 2;
        cycles = c;
        return StepResult::Branched;
    }
    // Reached only when the handler left R15 alone, so it still addresses this instruction.
    s.r[15] += width;
    cycles = c;
    return StepResult::Executed;
}

}  // namespace armv4t::interp
