/*
 * Runs one guest instruction in the reference interpreter on the caller's register file, then
 * hands its effects to the runtime. interpret_one fetches, decodes through one shared record cache
 * and executes; complete_step stores the registers into g_cpu and either performs the software
 * interrupt or ticks the cycles. The caller must look at the step's result between the two, since
 * complete_step ticks for every result other than a software interrupt.
 */
#include "runtime/bridge/interp_step.h"

#include <memory>

#include "armv4t/interpreter/decode_cache.h"
#include "armv4t/interpreter/interpreter.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/dispatch.h"
#include "runtime/abi/exceptions.h"
#include "runtime/abi/timing.h"
#include "runtime/bridge/interp_cpu.h"
#include "runtime/bridge/reset.h"

namespace halvex::runtime {

namespace {

// Decoded records by (address, word, instruction set): code that changes is
// decoded afresh. Only the game thread interprets.
armv4t::DecodeCache& decode_cache() {
    static const std::unique_ptr<armv4t::DecodeCache> cache = armv4t::DecodeCache::create();
    return *cache;
}

}  // namespace

void reset_interpreter_decode_cache() {
    decode_cache().clear();
}

InterpStep interpret_one(armv4t::CPUState& s, armv4t::Bus& fetch_bus, armv4t::Bus& exec_bus) {
    InterpStep st;
    st.pc = s.r[15];
    st.thumb = s.thumb;
    st.next = st.pc + (st.thumb ? 2u : 4u);
    st.raw = st.thumb ? fetch_bus.read16(st.pc & ~1u) : fetch_bus.read32(st.pc & ~3u);
    const armv4t::Instr& in = decode_cache().decode(st.pc, st.raw, st.thumb);
    st.op = static_cast<std::uint16_t>(in.op);
    st.swi_comment = in.swi_comment;
    const std::uint32_t mode_before = s.cpsr.mode;
    st.result = armv4t::Interpreter::step(s, exec_bus, in, &st.cycles);
    // The jump test leaves out a handler that only switches mode and runs on: from ARM pc 0x100,
    // r15 is then 0x104, equal to next.
    if (g_irq_nest_depth != 0 && mode_before == ARM_MODE_IRQ && s.cpsr.mode != ARM_MODE_IRQ &&
        s.r[15] != st.next) {
        runtime_note_interpreted_exception_return(ARM_MODE_IRQ);
        st.returned_from_irq = true;
    }
    return st;
}

void complete_step(const armv4t::CPUState& s, const InterpStep& step, const char* tick_label) {
    store_interp_into_arm_cpu(s, g_cpu);
    if (step.result == armv4t::StepResult::Swi) {
        g_cpu.R[15] = step.next;
        runtime_swi(step.swi_comment);
        return;
    }
    g_tick_ctx = tick_label;
    runtime_tick(step.cycles);
    g_tick_ctx = "gen";
}

bool interpreter_should_yield() {
    const int saved = g_runtime_force_interp_step_active;
    g_runtime_force_interp_step_active = 1;
    const bool yield = runtime_should_yield();
    // Put back the saved value, not 0, so a call made while the flag is already set leaves it set.
    g_runtime_force_interp_step_active = saved;
    return yield;
}

}  // namespace halvex::runtime
