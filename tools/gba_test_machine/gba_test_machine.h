#pragma once
// The interpreter over the test bus, started where the BIOS would leave a
// cartridge, with the BIOS's division service (SWI 6, and SWI 7 with the
// operands swapped) done in place. Shared by the command-line runner and the
// test-ROM tests.

#include <memory>
#include <string>
#include <vector>

#include "armv4t/cpu_state.h"
#include "armv4t/interpreter/decode_cache.h"
#include "gba_test_machine/gba_test_bus.h"

namespace halvex::tools {

enum class StopReason {
    IdleLoop,        // an instruction branched to itself
    StepLimit,       // the step budget is used up
    Undefined,       // an undefined instruction
    NotImplemented,  // an operation the interpreter does not implement
    UnknownSwi,      // a BIOS service other than the division
};

const char* stop_reason_text(StopReason reason);

struct RunOutcome {
    StopReason reason;
    armv4t::u64 steps;
    armv4t::u64 cycles;
    armv4t::u32 pc;       // where execution stopped
    armv4t::u32 swi = 0;  // the service number for UnknownSwi
};

class GbaTestMachine {
public:
    GbaTestMachine();

    // Reads a cartridge image. A missing, unreadable, too short (no header)
    // or too large file gives false and a message, and leaves the machine as
    // it was.
    bool load_rom_file(const std::string& path, std::string* error);
    bool load_rom(std::vector<u8> rom, std::string* error);

    // The state a BIOS leaves behind: System mode, the three stacks, R15 at
    // the cartridge entry, RAM cleared.
    void reset();

    RunOutcome run(armv4t::u64 max_steps);

    armv4t::CPUState& cpu() { return cpu_; }
    GbaTestBus& bus() { return bus_; }

private:
    bool serve_swi(armv4t::u32 number);

    GbaTestBus bus_;
    armv4t::CPUState cpu_{};
    std::unique_ptr<armv4t::DecodeCache> cache_;
};

}  // namespace halvex::tools
