#include "armv4t/interpreter/interpreter.h"

#include "armv4t/arm_decoder.h"
#include "armv4t/cycles.h"
#include "armv4t/interpreter/condition_table.h"
#include "armv4t/interpreter/decode_cache.h"
#include "armv4t/interpreter/exec_block_transfer.h"
#include "armv4t/interpreter/exec_branch.h"
#include "armv4t/interpreter/exec_data_processing.h"
#include "armv4t/interpreter/exec_multiply.h"
#include "armv4t/interpreter/exec_psr.h"
#include "armv4t/interpreter/exec_single_transfer.h"
#include "armv4t/interpreter/exec_swap.h"
#include "armv4t/thumb_decoder.h"

namespace armv4t {
namespace {

using namespace interp;

ARMV4T_INLINE ExecOutcome not_implemented() { return {false, 0}; }

// The whole step; shared by step() and run() so both have one meaning.
ARMV4T_INLINE StepResult execute(CPUState& s, Bus& bus, const Instr& in, u32& cycles) {
    const u32 width = width_of(in);
    if (!condition_passes(static_cast<u32>(in.cond), psr_nzcv(s.cpsr))) [[unlikely]] {
        s.r[15] += width;
        cycles = 1;
        return StepResult::Executed;
    }
    if (in.is_undefined) [[unlikely]] {
        cycles = 1;
        return StepResult::Undefined;
    }
    ExecOutcome out;
    switch (in.op) {
        case IrOp::AND: out = exec_alu<IrOp::AND>(s, in); break;
        case IrOp::EOR: out = exec_alu<IrOp::EOR>(s, in); break;
        case IrOp::SUB: out = exec_alu<IrOp::SUB>(s, in); break;
        case IrOp::RSB: out = exec_alu<IrOp::RSB>(s, in); break;
        case IrOp::ADD: out = exec_alu<IrOp::ADD>(s, in); break;
        case IrOp::ADC: out = exec_alu<IrOp::ADC>(s, in); break;
        case IrOp::SBC: out = exec_alu<IrOp::SBC>(s, in); break;
        case IrOp::RSC: out = exec_alu<IrOp::RSC>(s, in); break;
        case IrOp::TST: out = exec_alu<IrOp::TST>(s, in); break;
        case IrOp::TEQ: out = exec_alu<IrOp::TEQ>(s, in); break;
        case IrOp::CMP: out = exec_alu<IrOp::CMP>(s, in); break;
        case IrOp::CMN: out = exec_alu<IrOp::CMN>(s, in); break;
        case IrOp::ORR: out = exec_alu<IrOp::ORR>(s, in); break;
        case IrOp::MOV: out = exec_alu<IrOp::MOV>(s, in); break;
        case IrOp::BIC: out = exec_alu<IrOp::BIC>(s, in); break;
        case IrOp::MVN: out = exec_alu<IrOp::MVN>(s, in); break;
        case IrOp::B: out = exec_b(s, in); break;
        case IrOp::BL: out = exec_bl(s, in); break;
        case IrOp::BX: out = exec_bx(s, in); break;
        case IrOp::BL_HI: out = exec_bl_hi(s, in); break;
        case IrOp::BL_LO: out = exec_bl_lo(s, in); break;
        case IrOp::LDR: out = exec_load<IrOp::LDR>(s, bus, in); break;
        case IrOp::LDRB: out = exec_load<IrOp::LDRB>(s, bus, in); break;
        case IrOp::LDRH: out = exec_load<IrOp::LDRH>(s, bus, in); break;
        case IrOp::LDRSB: out = exec_load<IrOp::LDRSB>(s, bus, in); break;
        case IrOp::LDRSH: out = exec_load<IrOp::LDRSH>(s, bus, in); break;
        case IrOp::STR: out = exec_store<IrOp::STR>(s, bus, in); break;
        case IrOp::STRB: out = exec_store<IrOp::STRB>(s, bus, in); break;
        case IrOp::STRH: out = exec_store<IrOp::STRH>(s, bus, in); break;
        case IrOp::LDM: out = exec_ldm(s, bus, in); break;
        case IrOp::STM: out = exec_stm(s, bus, in); break;
        case IrOp::SWP: out = exec_swap<IrOp::SWP>(s, bus, in); break;
        case IrOp::SWPB: out = exec_swap<IrOp::SWPB>(s, bus, in); break;
        case IrOp::MUL: out = exec_multiply<IrOp::MUL>(s, in); break;
        case IrOp::MLA: out = exec_multiply<IrOp::MLA>(s, in); break;
        case IrOp::UMULL: out = exec_multiply<IrOp::UMULL>(s, in); break;
        case IrOp::UMLAL: out = exec_multiply<IrOp::UMLAL>(s, in); break;
        case IrOp::SMULL: out = exec_multiply<IrOp::SMULL>(s, in); break;
        case IrOp::SMLAL: out = exec_multiply<IrOp::SMLAL>(s, in); break;
        case IrOp::MRS: out = exec_mrs(s, in); break;
        case IrOp::MSR: out = exec_msr(s, in); break;
        case IrOp::SWI:
            cycles = 3;
            return StepResult::Swi;
        default:  // UND without the undefined flag, BLX, values outside the enumeration
            cycles = 1;
            return StepResult::NotImplemented;
    }
    u32 c = instr_cycle_base(in.op) + out.extra_cycles;
    if (out.wrote_pc) {
        // A write of R15 by anything but a branch instruction refills the pipeline.
        if (in.op < IrOp::B || in.op > IrOp::BL_LO) c += 2;
        cycles = c;
        return StepResult::Branched;
    }
    s.r[15] += width;
    cycles = c;
    return StepResult::Executed;
}

// Fetch and decode through the cache.
ARMV4T_INLINE const Instr& fetch_decode(const CPUState& s, Bus& bus, DecodeCache& cache) {
    const u32 pc = s.r[15];
    if (s.thumb) return cache.decode(pc, bus.read16(pc & ~1u), true);
    return cache.decode(pc, bus.read32(pc & ~3u), false);
}

}  // namespace

StepResult Interpreter::step(CPUState& s, Bus& bus, const Instr& in, u32* cycles) {
    u32 c = 0;
    const StepResult r = execute(s, bus, in, c);
    if (cycles) *cycles = c;
    return r;
}

bool Interpreter::cond_passes(Cond cond, const CPSR& psr) {
    return condition_passes(static_cast<u32>(cond), psr_nzcv(psr));
}

u32 Interpreter::read_reg(const CPUState& s, u8 reg, const Instr& in) {
    if (reg == 15) return in.pc + (in.thumb ? 4 : 8);
    return s.r[reg & 15];
}

namespace {

void enter_exception(CPUState& s, u32 mode, u32 link, u32 vector) {
    s.spsr_bank[bank_index(mode)] = psr_to_arm(s.cpsr);
    switch_register_bank(s, s.cpsr.mode, mode);
    s.r[14] = link;
    s.cpsr.mode = mode;
    s.cpsr.i = 1;
    s.cpsr.t = 0;
    s.thumb = false;
    s.r[15] = vector;
}

}  // namespace

void Interpreter::enter_irq(CPUState& s, u32 return_address) {
    enter_exception(s, kModeIrq, return_address + 4, 0x18);
}

void Interpreter::enter_swi(CPUState& s, u32 return_address, bool from_thumb) {
    (void)from_thumb;
    enter_exception(s, kModeSupervisor, return_address, 0x08);
}

void Interpreter::enter_undefined(CPUState& s, u32 return_address) {
    enter_exception(s, kModeUndefined, return_address, 0x04);
}

u32 stm_pc_store_value(const CPUState& s, const Instr& in) {
    (void)s;
    return pc_store_value(in);
}

void DecodeCache::clear() {
    const Instr zero = ArmDecoder::decode(0, 0);
    for (Instr& slot : slots) slot = zero;
}

std::unique_ptr<DecodeCache> DecodeCache::create() {
    auto cache = std::make_unique<DecodeCache>();
    cache->clear();
    return cache;
}

RunResult Interpreter::run(CPUState& s, Bus& bus, DecodeCache& cache, u64 max_instructions) {
    RunResult result{RunExit::Budget, 0, 0, 0};
    u64 count = 0;
    u64 total = 0;
    while (count < max_instructions) {
        const Instr& in = fetch_decode(s, bus, cache);
        u32 c;
        const StepResult r = execute(s, bus, in, c);
        ++count;
        total += c;
        if (r == StepResult::Executed) [[likely]] continue;
        if (r == StepResult::Branched) {
            if (s.r[15] == in.pc) [[unlikely]] {
                result.exit = RunExit::IdleLoop;
                break;
            }
            continue;
        }
        if (r == StepResult::Swi) {
            result.exit = RunExit::Swi;
            result.swi_comment = in.swi_comment;
        } else {
            result.exit = r == StepResult::Undefined ? RunExit::Undefined : RunExit::NotImplemented;
        }
        break;
    }
    result.instructions = count;
    result.cycles = total;
    return result;
}

}  // namespace armv4t
