// Generated C against the interpreter on real code: the public ARM and Thumb
// CPU test programs run in the interpreter over the flat test bus; every
// straight-line stretch they execute (consecutive instructions none of which
// can write R15) is emitted as one translator-shaped function, compiled with
// gcc -O2, and run from the interpreter's state and memory at the stretch's
// start. Registers, memory writes and cycles must agree after the stretch;
// on a difference the stretch is cut before each instruction in turn (the
// yield check) to name the first instruction that differs.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "armv4t/arm_decoder.h"
#include "armv4t/codegen/support/equivalence.h"
#include "armv4t/codegen/support/guest_function.h"
#include "armv4t/interpreter/interpreter.h"
#include "armv4t/thumb_decoder.h"

namespace armv4t::codegen_test {
namespace {

constexpr u32 kRomBase = 0x08000000;
constexpr u32 kDispstat = 0x04000004;
constexpr u64 kMaxSteps = 1'000'000;
constexpr std::size_t kMaxStretch = 64;  // longer runs are cut into pieces
constexpr u32 kChecksPerStretch = 8;     // occurrences compared per distinct stretch

using StretchKey = std::pair<u32, u32>;  // (address | thumb, length)

struct RomRun {
    bool reached_idle = false;
    u32 result = 0xFFFFFFFF;
    u64 steps = 0;
};

class RomMachine {
public:
    explicit RomMachine(const std::vector<u8>& rom) : memory_(TEST_BUS_SIZE), bus_(memory_.data()) {
        std::memcpy(&memory_[test_bus_index(kRomBase)], rom.data(),
                    std::min<std::size_t>(rom.size(), 1u << 20));
        // The state a BIOS leaves behind: System mode, the three stacks.
        std::memset(&cpu_, 0, sizeof cpu_);
        cpu_.cpsr.mode = kModeSystem;
        cpu_.r[13] = 0x03007F00;
        cpu_.r13_bank[bank_index(kModeIrq)] = 0x03007FA0;
        cpu_.r13_bank[bank_index(kModeSupervisor)] = 0x03007FE0;
        cpu_.r[15] = kRomBase;
    }

    Instr fetch() {
        const u32 pc = cpu_.r[15];
        return cpu_.cpsr.t ? ThumbDecoder::decode(static_cast<u16>(test_bus_read(&bus_.raw(), pc, 2)), pc)
                           : ArmDecoder::decode(test_bus_read(&bus_.raw(), pc, 4), pc);
    }

    // One instruction. DISPSTAT's VBlank flag toggles between instructions,
    // so waits for the next frame end at once. Returns false when execution
    // stops (idle loop, software interrupt, undefined instruction).
    bool step(const Instr& in, RomRun& run) {
        memory_[test_bus_index(kDispstat)] ^= 1;
        u32 cycles = 0;
        const StepResult r = Interpreter::step(cpu_, bus_, in, &cycles);
        bus_.raw().log_count = 0;  // the run keeps its writes
        bus_.reads.clear();
        ++run.steps;
        if (r == StepResult::Branched && cpu_.r[15] == in.pc) {
            run.reached_idle = true;
            return false;
        }
        return r == StepResult::Executed || r == StepResult::Branched;
    }

    CPUState& cpu() { return cpu_; }
    u8* memory() { return memory_.data(); }

private:
    std::vector<u8> memory_;
    InterpreterBus bus_;
    CPUState cpu_;
};

bool straight(const Instr& in) {
    return !may_write_pc(in) && !is_unpredictable(in);
}

struct Occurrence {
    u64 step;             // the step at which the stretch begins
    std::size_t stretch;  // index into RomTrace::stretches
};

struct RomTrace {
    RomRun run;
    std::vector<std::vector<Instr>> stretches;  // distinct stretches
    std::vector<Occurrence> occurrences;        // the ones to compare, in step order
};

// Runs the program to its idle loop and records every maximal straight-line
// stretch it executes. An MSR may change the instruction set, so it is the
// last instruction of its stretch.
RomTrace trace_rom(const std::vector<u8>& rom, int result_reg) {
    RomMachine machine(rom);
    RomTrace trace;
    std::map<StretchKey, std::size_t> ids;
    std::vector<u32> seen;
    std::vector<Instr> current;
    u64 current_start = 0;
    auto close = [&] {
        if (current.empty()) return;
        const StretchKey key{current.front().pc | (current.front().thumb ? 1u : 0u),
                             static_cast<u32>(current.size())};
        const auto [it, added] = ids.emplace(key, trace.stretches.size());
        if (added) {
            trace.stretches.push_back(current);
            seen.push_back(0);
        }
        if (seen[it->second]++ < kChecksPerStretch) trace.occurrences.push_back({current_start, it->second});
        current.clear();
    };
    bool more = true;
    while (more && trace.run.steps < kMaxSteps) {
        const Instr in = machine.fetch();
        const bool joins = !current.empty() && current.size() < kMaxStretch &&
                           current.back().thumb == in.thumb &&
                           current.back().pc + (in.thumb ? 2 : 4) == in.pc;
        if (!straight(in) || !joins) close();
        if (straight(in)) {
            if (current.empty()) current_start = trace.run.steps;
            current.push_back(in);
        }
        more = machine.step(in, trace.run);
        if (in.op == IrOp::MSR) close();
    }
    close();
    trace.run.result = machine.cpu().r[result_reg];
    return trace;
}

std::vector<u8> read_rom(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void expect_stretches_equivalent(const char* rom_path, int result_reg) {
    const std::string path = std::string(HALVEX_TESTROMS_DIR) + "/" + rom_path;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "test ROM not found: " << path;
    const std::vector<u8> rom = read_rom(path);
    ASSERT_GE(rom.size(), 0xC0u) << "not a cartridge image: " << path;

    // The program must pass on the flat bus too, or its stretches would not
    // be the ones the tests were written to run.
    const RomTrace trace = trace_rom(rom, result_reg);
    ASSERT_TRUE(trace.run.reached_idle) << "no idle loop after " << trace.run.steps << " steps";
    ASSERT_EQ(trace.run.result, 0u) << "the program reports failed test " << trace.run.result;

    std::vector<std::string> bodies;
    std::size_t instructions = 0;
    for (const std::vector<Instr>& stretch : trace.stretches) {
        bodies.push_back(emit_guest_function(stretch).body);
        instructions += stretch.size();
    }
    ModuleSet modules;
    std::string error;
    ASSERT_TRUE(modules.build(bodies, 50, ModuleCompiler{"gcc", "-O2"}, &error)) << error;

    // Second run, identical to the first: compare at each recorded start.
    RomMachine machine(rom);
    EquivalenceChecker checker(machine.memory());
    RomRun run;
    std::size_t next = 0;
    u32 failures = 0;
    bool more = true;
    while (more && next < trace.occurrences.size()) {
        const Instr in = machine.fetch();
        for (; next < trace.occurrences.size() && trace.occurrences[next].step == run.steps; ++next) {
            const std::size_t id = trace.occurrences[next].stretch;
            const std::string report =
                checker.check(trace.stretches[id], machine.cpu(), modules.entry(id), (next & 1) != 0);
            if (!report.empty() && failures++ == 0)
                ADD_FAILURE() << rom_path << ", step " << run.steps << ": " << report;
        }
        more = machine.step(in, run);
    }
    EXPECT_EQ(next, trace.occurrences.size()) << "the second run took another path";
    EXPECT_EQ(failures, 0u) << "stretches whose generated C differs from the interpreter";
    std::printf("[codegen] %s: %zu stretches, %zu instructions, %zu comparisons\n", rom_path,
                trace.stretches.size(), instructions, trace.occurrences.size());
}

TEST(CodegenRomStretches, JsmolkaArm) {
    expect_stretches_equivalent("jsmolka-gba-tests/arm/arm.gba", 12);
}
TEST(CodegenRomStretches, JsmolkaThumb) {
    expect_stretches_equivalent("jsmolka-gba-tests/thumb/thumb.gba", 7);
}

}  // namespace
}  // namespace armv4t::codegen_test
