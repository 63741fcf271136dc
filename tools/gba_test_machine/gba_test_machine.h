#pragma once
// A cartridge on the whole machine through the runtime, for running test
// programs: gba::GbaMachine built from the cartridge (and a BIOS image when
// one is given), attached with the BIOS intro skipped, every instruction
// interpreted (forced interpretation) and the high-level BIOS serving the
// software interrupts it implements, driven by the session loop. The run
// stops in an idle self-branch.
// Without a BIOS image, a call into the BIOS for a service the high-level
// BIOS does not implement stops the run. Shared by the command-line runner
// and the CPU test-ROM tests.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "armv4t/cpu_state.h"
#include "session/session_loop.h"

namespace gba {
class GbaMachine;
}  // namespace gba

namespace halvex::tools {

enum class StopReason {
    IdleLoop,    // an instruction branched to itself
    StepLimit,   // the step budget is used up
    UnknownSwi,  // a software interrupt the high-level BIOS does not serve, without a BIOS image
    BiosEntry,   // a jump into the BIOS region without a BIOS image
};

const char* stop_reason_text(StopReason reason);

struct RunOutcome {
    StopReason reason;
    std::uint64_t steps;
    std::uint64_t cycles;   // guest cycles of this run
    std::uint32_t pc;       // where execution stopped (the calling instruction for UnknownSwi)
    std::uint32_t swi = 0;  // the service number for UnknownSwi
};

class GbaTestMachine {
public:
    GbaTestMachine();
    ~GbaTestMachine();
    GbaTestMachine(const GbaTestMachine&) = delete;
    GbaTestMachine& operator=(const GbaTestMachine&) = delete;

    // A cartridge image (192 bytes to 32 MiB); false with a message, the
    // machine running what it had.
    bool load_rom_file(const std::string& path, std::string* error);
    bool load_rom(std::vector<std::uint8_t> rom, std::string* error);
    // A 16 KiB BIOS image for the services the high-level BIOS does not
    // implement (and for interrupts).
    bool load_bios_file(const std::string& path, std::string* error);

    // The runtime reset and the machine attached as the BIOS leaves a
    // cartridge: System mode, the three stacks, R15 at 0x08000000.
    void reset();

    RunOutcome run(std::uint64_t max_steps);

    // The register file now, in the interpreter's form.
    armv4t::CPUState cpu() const;
    gba::GbaMachine& machine() { return *machine_; }

private:
    std::unique_ptr<gba::GbaMachine> machine_;
    SessionCounters counters_;
};

}  // namespace halvex::tools
