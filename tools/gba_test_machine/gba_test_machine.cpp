/*
 * Runs a guest program one interpreted instruction at a time until it branches to itself, enters
 * the BIOS area without an image, or uses up its steps. Loading an image ends in reset, which
 * attaches the machine anew; run then drives a session loop whose probe fills in the outcome.
 * Registers, clock and break address are globals of the process, so two instances alive together
 * would disturb each other.
 */
#include "gba_test_machine/gba_test_machine.h"

#include <algorithm>
#include <cstdint>

#include "machine/bus/gba_bus.h"
#include "machine/system/gba_machine.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/timing.h"
#include "runtime/bridge/interp_cpu.h"
#include "runtime/lifecycle/attach.h"
#include "runtime/lifecycle/process_state.h"
#include "session/session_loop.h"

namespace halvex::tools {

namespace {

constexpr std::uint32_t kBiosLast = 0x3FFF;
constexpr std::uint32_t kSwiVector = 0x08;

// The stop conditions of a test program run, asked by the session loop after
// every step.
struct RunProbe {
    gba::GbaMachine* machine;
    RunOutcome* out;

    // Returning true ends the loop. The function is static so that it can be passed as a plain
    // pointer, with the RunProbe as its context.
    static bool after_step(void* context, const LoopStep& step) {
        auto* self = static_cast<RunProbe*>(context);
        RunOutcome& out = *self->out;
        // Stored after every step, so a run that ends at the step limit still reports where it
        // stood.
        out.pc = g_cpu.R[15];
        if (!self->machine->bios().loaded && out.pc <= kBiosLast) {
            // The instruction before was the call, unless something jumped.
            const bool thumb = (step.cpsr_before & CPSR_T_BIT) != 0;
            gba::GbaBus& bus = self->machine->bus();
            const std::uint32_t pc = step.pc_before;
            const std::uint32_t word = thumb ? bus.read16(pc & ~1u) : bus.read32(pc & ~3u);
            // The instruction is fetched again from where the step began, in the state it ran in.
            // Thumb 0xDF06 and ARM 0xEF060000 both give service 6.
            const bool swi = thumb ? (word & 0xFF00u) == 0xDF00u : (word & 0x0F000000u) == 0x0F000000u;
            out.reason = swi ? StopReason::UnknownSwi : StopReason::BiosEntry;
            if (swi) out.swi = thumb ? word & 0xFFu : (word >> 16) & 0xFFu;
            // Reports the calling instruction, not the BIOS address it reached.
            out.pc = pc;
            return true;
        }
        // An instruction ran (the clock moved: a step the yield test held
        // runs none) and branched to itself.
        if (!step.halted && out.pc == step.pc_before && g_runtime_cycles != step.clock_before) {
            // A halted CPU also keeps its address, which is why halted steps are excluded.
            out.reason = StopReason::IdleLoop;
            return true;
        }
        return false;
    }
};

}  // namespace

const char* stop_reason_text(StopReason reason) {
    switch (reason) {
        case StopReason::IdleLoop:
            return "idle loop";
        case StopReason::StepLimit:
            return "step limit";
        case StopReason::UnknownSwi:
            return "unknown BIOS service";
        case StopReason::BiosEntry:
            return "BIOS entry without a BIOS image";
    }
    return "?";
}

GbaTestMachine::GbaTestMachine() : machine_(std::make_unique<gba::GbaMachine>()) {
    reset();
}

// The body runs before machine_ is destroyed, so the process state is reset while the machine
// still exists.
GbaTestMachine::~GbaTestMachine() {
    runtime::reset_process_state();
}

// A failed load returns before reset, so the counters are not cleared; the other two loaders do
// the same.
bool GbaTestMachine::load_rom_file(const std::string& path, std::string* error) {
    if (!machine_->load_rom_file(path, error)) return false;
    reset();
    return true;
}

bool GbaTestMachine::load_rom(std::vector<std::uint8_t> rom, std::string* error) {
    if (!machine_->load_rom(std::move(rom), error)) return false;
    reset();
    return true;
}

bool GbaTestMachine::load_bios_file(const std::string& path, std::string* error) {
    if (!machine_->load_bios_file(path, "", error)) return false;
    reset();
    return true;
}

void GbaTestMachine::reset() {
    runtime::reset_process_state();
    runtime::AttachOptions options;
    options.bios_mode = gba::BiosHleMode::Hle;
    options.start = runtime::CpuStart::kAfterBios;
    options.force_interpretation = true;
    runtime::attach(*machine_, options);
    counters_ = SessionCounters{};
    // Without a BIOS image the software-interrupt vector holds nothing to
    // run: the guest is stopped there.
    if (!machine_->bios().loaded) g_runtime_break_pc = kSwiVector;
}

armv4t::CPUState GbaTestMachine::cpu() const {
    return halvex::interp_state_of(g_cpu);
}

// Continues from the current state, so it can be called again; steps and cycles cover this call
// alone.
RunOutcome GbaTestMachine::run(std::uint64_t max_steps) {
    const std::uint64_t clock = g_runtime_cycles;
    const std::uint64_t steps = counters_.steps;
    // The step limit is the outcome unless the probe records another reason.
    RunOutcome out{StopReason::StepLimit, 0, 0, g_cpu.R[15]};
    RunProbe probe{machine_.get(), &out};
    SessionLoop loop(*machine_, counters_);
    LoopLimits limits;
    // The cap keeps a huge max_steps from equalling kNoStepLimit, the value for an unlimited run.
    limits.steps = static_cast<std::int64_t>(std::min<std::uint64_t>(max_steps, kNoStepLimit - 1));
    loop.set_limits(limits);
    // One instruction a step: the stop rules look at each.
    loop.set_forced_batch(1);
    loop.set_stop_probe(&RunProbe::after_step, &probe);
    loop.run();
    // The counters run on across calls, so the values taken at the start are subtracted.
    out.steps = counters_.steps - steps;
    out.cycles = g_runtime_cycles - clock;
    return out;
}

}  // namespace halvex::tools
