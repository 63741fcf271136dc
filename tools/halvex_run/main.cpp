// halvex-run: runs a Game Boy Advance ROM on the whole machine through the
// runtime and the game's session loop, every instruction interpreted, for a
// number of steps or until it settles in an idle self-branch, then prints
// the registers. A development tool for test programs; the game is halvex.

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "armv4t/arm_decoder.h"
#include "armv4t/instr_text.h"
#include "armv4t/interpreter/interpreter.h"
#include "armv4t/thumb_decoder.h"
#include "gba_test_machine/gba_test_machine.h"
#include "machine/system/gba_machine.h"

namespace {

using namespace armv4t;
using halvex::tools::GbaTestMachine;
using halvex::tools::RunOutcome;
using halvex::tools::StopReason;

constexpr u64 kDefaultSteps = 50'000'000;

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: halvex-run [--steps N] [--trace] [--bios FILE] ROM\n"
                 "  Runs ROM on the whole machine through the runtime, every instruction in the\n"
                 "  ARMv4T interpreter, the BIOS intro skipped and the high-level BIOS serving the\n"
                 "  services it implements, until it reaches an idle self-branch or N steps\n"
                 "  (default %" PRIu64
                 "), then prints the registers.\n"
                 "  --trace      prints every instruction as it runs\n"
                 "  --bios FILE  a 16 KiB BIOS image for the other services and for interrupts;\n"
                 "               without one, a call into the BIOS stops the run\n",
                 kDefaultSteps);
}

// The traced run: fetch, decode, print and step one instruction at a time,
// kept apart from the cached fast loop.
RunOutcome run_traced(GbaTestMachine& m, u64 max_steps) {
    // The outcome starts as a used-up budget, which is what the loop returns when no step stops
    // the run sooner.
    RunOutcome out{StopReason::StepLimit, 0, 0, 0};
    while (out.steps < max_steps) {
        // The registers are read again on each turn because the m.run(1) below changes them.
        const CPUState s = m.cpu();
        const u32 pc = s.r[15];
        gba::GbaBus& bus = m.machine().bus();
        // The T bit picks the decoder and the width of the fetch. The fetch address is aligned
        // down while the decoder gets pc unchanged: 0x08000003 is read at 0x08000002 in Thumb
        // state and at 0x08000000 in ARM state. Printing comes before the step, so the instruction
        // that ends the run is still in the trace.
        const Instr in = s.cpsr.t ? ThumbDecoder::decode(bus.read16(pc & ~1u), pc)
                                  : ArmDecoder::decode(bus.read32(pc & ~3u), pc);
        std::printf("%s\n", format_ir(in).c_str());
        // The machine serves BIOS calls and stop conditions: run exactly one step through it.
        const RunOutcome one = m.run(1);
        // Totals add up what the machine reports, so the loop bound follows its own count of
        // steps.
        out.steps += one.steps;
        out.cycles += one.cycles;
        out.pc = one.pc;
        // StepLimit from a run of one step only means that the step is done. Another reason ends
        // the trace, and swi goes with it because main prints it for UnknownSwi.
        if (one.reason != StopReason::StepLimit) {
            out.reason = one.reason;
            out.swi = one.swi;
            return out;
        }
    }
    return out;
}

void print_registers(const CPUState& s) {
    for (int i = 0; i < 16; ++i) {
        // Four registers to a row: the line breaks after r3, r7, r11 and r15.
        std::printf("r%-2d=%08x%s", i, s.r[i], (i % 4 == 3) ? "\n" : "  ");
    }
    const u32 cpsr = psr_to_arm(s.cpsr);
    std::printf("cpsr=%08x  [%c%c%c%c %c%c%c] mode=%02x %s\n", cpsr, s.cpsr.n ? 'N' : '-',
                s.cpsr.z ? 'Z' : '-', s.cpsr.c ? 'C' : '-', s.cpsr.v ? 'V' : '-', s.cpsr.i ? 'I' : '-',
                s.cpsr.f ? 'F' : '-', s.cpsr.t ? 'T' : '-', s.cpsr.mode, s.cpsr.t ? "thumb" : "arm");
}

}  // namespace

int main(int argc, char** argv) {
    u64 steps = kDefaultSteps;
    bool trace = false;
    const char* rom = nullptr;
    const char* bios = nullptr;
    for (int i = 1; i < argc; ++i) {
        // Help that was asked for goes to stdout with status 0; a usage error goes to stderr with
        // status 2.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage(stdout);
            return 0;
        } else if (std::strcmp(argv[i], "--trace") == 0) {
            trace = true;
        } else if (std::strcmp(argv[i], "--bios") == 0 && i + 1 < argc) {
            // Taking the value moves i past it. An option given last, without its value, fails the
            // test on argc and ends in the unknown option branch.
            bios = argv[++i];
        } else if (std::strcmp(argv[i], "--steps") == 0 && i + 1 < argc) {
            char* end = nullptr;
            // Base 0 lets the prefix choose the radix: "0x100" is 256 and "010" is 8.
            steps = std::strtoull(argv[++i], &end, 0);
            // Text left after the number, as in "10k", is refused, and so is a count of zero.
            if (!end || *end != '\0' || steps == 0) {
                std::fprintf(stderr, "[halvex-run] invalid step count: %s\n", argv[i]);
                return 2;
            }
        } else if (argv[i][0] == '-') {
            std::fprintf(stderr, "[halvex-run] unknown option: %s\n", argv[i]);
            usage(stderr);
            return 2;
        } else if (!rom) {
            rom = argv[i];
        } else {
            std::fprintf(stderr, "[halvex-run] more than one ROM given\n");
            return 2;
        }
    }
    if (!rom) {
        usage(stderr);
        return 2;
    }

    GbaTestMachine machine;
    std::string error;
    if (bios != nullptr && !machine.load_bios_file(bios, &error)) {
        std::fprintf(stderr, "[halvex-run] %s\n", error.c_str());
        return 1;
    }
    if (!machine.load_rom_file(rom, &error)) {
        std::fprintf(stderr, "[halvex-run] %s\n", error.c_str());
        return 1;
    }
    // Both ways return the same kind of outcome with totals for the whole run, so one report
    // serves them.
    const RunOutcome out = trace ? run_traced(machine, steps) : machine.run(steps);
    std::printf("rom=%s\nstop=%s pc=%08x steps=%" PRIu64 " cycles=%" PRIu64 "\n", rom,
                halvex::tools::stop_reason_text(out.reason), out.pc, out.steps, out.cycles);
    if (out.reason == StopReason::UnknownSwi) std::printf("swi=0x%02x\n", out.swi);
    print_registers(machine.cpu());
    // Using up the steps counts as success, like the idle loop. UnknownSwi and BiosEntry give
    // status 1, after the full report.
    const bool ok = out.reason == StopReason::IdleLoop || out.reason == StopReason::StepLimit;
    return ok ? 0 : 1;
}
