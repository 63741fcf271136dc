/*
 * Builds the public entry points on the execute template: single steps, a budgeted loop and the
 * exception entries. The loop fetches at R15, gets the record through the cache, executes it and
 * leaves once a result needs the caller. It never enters an exception itself; after a Swi or
 * Undefined exit the caller decides whether to call the matching entry function.
 */
#include "armv4t/interpreter/interpreter.h"

#include "armv4t/arm_decoder.h"
#include "armv4t/cycles.h"
#include "armv4t/interpreter/decode_cache.h"
#include "armv4t/interpreter/execute.h"
#include "armv4t/thumb_decoder.h"

namespace armv4t {
namespace {

using namespace interp;

// Fetch and decode through the cache.
ARMV4T_INLINE const Instr& fetch_decode(const CPUState& s, Bus& bus, DecodeCache& cache) {
    // Only the bus address is aligned; the cache receives R15 as it stands.
    const u32 pc = s.r[15];
    if (s.cpsr.t) return cache.decode(pc, bus.read16(pc & ~1u), true);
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
    s.r[15] = vector;
}

}  // namespace

void Interpreter::enter_irq(CPUState& s, u32 return_address) {
    // IRQ handlers return with SUBS PC, R14, #4, so a next instruction at 0x100 needs R14 = 0x104.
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
    // Fills the slots with a real decoding of word 0 at address 0, so a lookup that matches an
    // unused slot still gets a correct record.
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
    // A budget of 0 returns Budget with both counts at 0.
    while (count < max_instructions) {
        const Instr& in = fetch_decode(s, bus, cache);
        u32 c;
        const StepResult r = execute(s, bus, in, c);
        ++count;
        total += c;
        if (r == StepResult::Executed) [[likely]]
            continue;
        if (r == StepResult::Branched) {
            // The step is already counted, and this exit wins over Budget even on the last
            // permitted instruction.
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
