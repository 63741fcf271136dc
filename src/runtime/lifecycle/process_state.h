#pragma once
// The one reset of every process-wide global of the runtime and the machine.

namespace halvex::runtime {

// Returns the process to its load state, as far as the guest is concerned:
// - the catalogue of environment switches forgets what it read, and every
//   switch kept elsewhere is read again at its next use;
// - the machine's globals (gba::reset_machine_process_state): wide-view
//   hooks, foreign presentation, ROM read hooks, processor clock hooks, I/O
//   diagnostics;
// - no active or attached machine, the low-level BIOS, no forced
//   interpretation;
// - the register file and the prologue globals, the call-return stack, the
//   dispatch tables (empty) and hooks, the interrupt bookkeeping;
// - the clock and all timing, yield, bus-access and idle-elision state, the
//   session's timing hooks, the timing clock;
// - the mod hooks, the symbol tables, the overlay services, the miss log
//   and program identity, the miss handler's one-time work, the event and
//   footprint rings (their switches read again), the interrupt and SWI logs,
//   the abort switches, the hang watchdog, the interpreter's decoded
//   instructions, the fatal-stop hook.
// The one thing it cannot take back is the program-counter sampler: once
// HALVEX_SAMPLE has started its thread, it runs until the process exits.
// Session start-up, the test-cartridge harness, the tools and every test
// fixture call it. Not while the guest runs or another thread reads the
// runtime's state.
void reset_process_state();

}  // namespace halvex::runtime
