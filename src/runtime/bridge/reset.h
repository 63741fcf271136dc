#pragma once
// The process-wide state of the interpreter bridge, back to its load state.

namespace halvex::runtime {

// The miss handler's switches (read again at the next miss), its one
// internal-work-RAM capture and its once-per-process notice.
void reset_miss_handler();
// The interpreter's decoded instructions.
void reset_interpreter_decode_cache();

}  // namespace halvex::runtime
