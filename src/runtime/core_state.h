#pragma once
// One place that returns every global of the runtime core's execution
// contract to its load state: the register file, the prologue globals, the
// call-return stack and its floor, the interrupt bookkeeping, the nesting
// count and the dispatch hooks. Session start-up and every test fixture call
// it.

namespace halvex::runtime {

void reset_core_state();

}  // namespace halvex::runtime
