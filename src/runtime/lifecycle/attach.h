#pragma once
// The runtime's hold on a machine: attach() makes a gba::GbaMachine the one
// the guest runs on, with the runtime set up as a session starts it;
// guest_step() is the session loop's guest step; detach() lets the machine
// go. The session driver, the test-cartridge harness, the tools and the test
// fixtures all go through these.
//
// What attach does not touch is the program's business before it: the
// dispatch tables (the game executable installs its linked ones at start-up,
// tests and tools theirs), the symbol tables, the overlay services and the
// hooks. reset_process_state() (process_state.h) returns all of that, and
// every other process-wide global, to its load state.

#include <cstdint>

#include "runtime/bios_hle/bios_hle.h"

namespace gba {
class GbaMachine;
}  // namespace gba

namespace halvex::runtime {

// Where the guest starts.
enum class CpuStart : std::uint8_t {
    // The registers as the hardware leaves reset: every register, bank and
    // saved status 0 except CPSR 0xD3 (Supervisor, IRQ and FIQ masked, ARM),
    // R13 0x03007FE0 and the banked R13 of User/System 0x03007F00, IRQ
    // 0x03007FA0 and Supervisor 0x03007FE0; R15 0, the BIOS's reset vector.
    kPowerOn,
    // The power-on registers, then the machine as the BIOS start-up leaves
    // it (gba::bios_hle_boot_skip): R15 at the cartridge entry.
    kAfterBios,
    // The register file and the machine as they are (a caller that sets them
    // itself).
    kUnchanged,
};

struct AttachOptions {
    // Lle: every software interrupt runs the BIOS code; Hle: the high-level
    // BIOS serves the services it implements.
    gba::BiosHleMode bios_mode = gba::BiosHleMode::Lle;
    CpuStart start = CpuStart::kPowerOn;
    // Every instruction in the interpreter (g_force_interp).
    bool force_interpretation = false;
};

// In this order: the machine becomes the active bus and picture processor,
// the call-return stack is emptied (runtime_init), the event and footprint
// rings are emptied and their switches read (runtime_trace_reset, which also
// zeroes the guest clock), the miss log is emptied, the machine's I/O
// diagnostics read the runtime's clock and program counter, the BIOS mode
// and forced interpretation are set, and the guest starts as `start` says.
// The machine must outlive the attachment.
void attach(gba::GbaMachine& machine, const AttachOptions& options);

// Undoes attach: no active machine, the call-return stack empty
// (runtime_shutdown), the machine's clock hooks removed, the low-level BIOS
// and no forced interpretation.
void detach();

// The attached machine, or null.
gba::GbaMachine* attached_machine();

// One frame of guest time at most: 228 lines of 1,232 cycles.
inline constexpr std::uint32_t kGuestStepHaltBudget = 280'896;

struct GuestStep {
    bool halted = false;            // the step found the CPU halted
    std::uint32_t idle_cycles = 0;  // cycles the devices advanced while it was
    std::uint64_t interpreted = 0;  // instructions forced interpretation ran (0 otherwise)
};

// Instructions a guest step interprets at most with forced interpretation.
inline constexpr std::uint32_t kForcedInterpretationBatch = 4096;

// The session loop's guest step on the active machine. While the CPU is
// halted the devices advance by the nearest device event at a time through
// runtime_tick (which ends the halt at an enabled interrupt request), at most
// kGuestStepHaltBudget cycles; otherwise R[15] is dispatched, or with forced
// interpretation up to `forced_batch` instructions are interpreted (fewer
// when the yield test holds one), and the call-return stack is emptied when
// control comes back; the devices then catch up with the processor. Nothing
// without an active bus.
GuestStep guest_step(std::uint32_t forced_batch = kForcedInterpretationBatch);

}  // namespace halvex::runtime
