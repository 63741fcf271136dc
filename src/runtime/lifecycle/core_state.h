#pragma once
// One place that returns every global of the runtime core's execution
// contract to its load state: the register file, the prologue globals, the
// call-return stack and its floor, the interrupt bookkeeping, the nesting
// count, the dispatch hooks, and the clock with the rest of the timing,
// yield, bus-access and idle-elision state (its hooks emptied). The active
// bus and picture processor are not touched. Session start-up and every test
// fixture call it.

namespace halvex::runtime {

void reset_core_state();

}  // namespace halvex::runtime
