#pragma once
// The guest's Undefined exception, taken where an ARM7TDMI meets an encoding
// it does not execute, in translated and interpreted code alike.

#include <cstdint>

namespace halvex::runtime {

// A few stderr lines for the first undefined instructions of a process: a
// guest that keeps meeting them would otherwise flood the log. `raw` is the
// instruction word when the caller has it.
void note_undefined_instruction(std::uint32_t pc, bool thumb, const std::uint32_t* raw);

}  // namespace halvex::runtime
