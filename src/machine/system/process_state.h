#pragma once
// The machine's process-wide globals: everything in src/machine that is not
// part of a machine object.

namespace gba {

// Back to the load state: the wide-view hooks, the foreign presentation, the
// cartridge ROM read hooks, the processor clock hooks, and the I/O
// diagnostics' switches (read again at their next use), reports and capture
// ring. The switches kept by the catalogue of environment switches are the
// platform's (halvex::platform::env_reset).
void reset_machine_process_state();

}  // namespace gba
