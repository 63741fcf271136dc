#pragma once
// The process-wide state of the diagnostics, back to its load state. The
// event and footprint rings are emptied by runtime_trace_reset(), the miss
// log by self_heal_reset(), the symbol tables by registering null tables.

namespace halvex::runtime {

// The abort switches of the event ring, read again at the next event.
void reset_abort_switches();
// The interrupt and software-interrupt logs empty, the SWI log's switch read
// again at its next use.
void reset_interrupt_logs();

}  // namespace halvex::runtime
