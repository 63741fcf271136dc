#include "gba_test_machine/gba_test_machine.h"

#include "machine/bus/gba_bus.h"
#include "machine/system/gba_machine.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/timing.h"
#include "runtime/bridge/interp_cpu.h"
#include "runtime/lifecycle/attach.h"
#include "runtime/lifecycle/process_state.h"

namespace halvex::tools {

namespace {

constexpr std::uint32_t kBiosLast = 0x3FFF;
constexpr std::uint32_t kSwiVector = 0x08;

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

GbaTestMachine::~GbaTestMachine() {
    runtime::reset_process_state();
}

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
    // Without a BIOS image the software-interrupt vector holds nothing to
    // run: the guest is stopped there.
    if (!machine_->bios().loaded) g_runtime_break_pc = kSwiVector;
}

armv4t::CPUState GbaTestMachine::cpu() const {
    return halvex::interp_state_of(g_cpu);
}

RunOutcome GbaTestMachine::run(std::uint64_t max_steps) {
    const std::uint64_t clock = g_runtime_cycles;
    RunOutcome out{StopReason::StepLimit, 0, 0, g_cpu.R[15]};
    gba::GbaBus& bus = machine_->bus();
    while (out.steps < max_steps) {
        const std::uint32_t pc = g_cpu.R[15];
        const bool thumb = (g_cpu.cpsr & CPSR_T_BIT) != 0;
        const std::uint64_t before = g_runtime_cycles;
        // One instruction a step: the stop rules below look at each.
        const runtime::GuestStep step = runtime::guest_step(1);
        ++out.steps;
        out.pc = g_cpu.R[15];
        if (!machine_->bios().loaded && out.pc <= kBiosLast) {
            // The instruction before was the call, unless something jumped.
            const std::uint32_t word = thumb ? bus.read16(pc & ~1u) : bus.read32(pc & ~3u);
            const bool swi = thumb ? (word & 0xFF00u) == 0xDF00u : (word & 0x0F000000u) == 0x0F000000u;
            out.reason = swi ? StopReason::UnknownSwi : StopReason::BiosEntry;
            if (swi) out.swi = thumb ? word & 0xFFu : (word >> 16) & 0xFFu;
            out.pc = pc;
            break;
        }
        // An instruction ran (the clock moved: a step the yield test held
        // runs none) and branched to itself.
        if (!step.halted && out.pc == pc && g_runtime_cycles != before) {
            out.reason = StopReason::IdleLoop;
            break;
        }
    }
    out.cycles = g_runtime_cycles - clock;
    return out;
}

}  // namespace halvex::tools
