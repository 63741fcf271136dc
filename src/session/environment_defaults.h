#pragma once
// The shipping values of the diagnostic switches, given before anything reads
// them: self-heal compilation off, the miss fragment and coverage reports sent
// to the null device, session diagnostics, present-in-place and the hang
// watchdog off, input replay only with HALVEX_ENABLE_TEST_INPUT=1, and the
// eight debug outputs only with HALVEX_DEBUG_DUMPS=1.

namespace halvex {

// A defaulted variable that is already set keeps its value (even an empty
// one); the gated ones are removed from the environment, not emptied.
void apply_environment_defaults();

}  // namespace halvex
