#pragma once
// Loops that can only wait: a backward branch to the loop's first
// instruction closing a short body that neither stores, calls nor branches
// elsewhere, and whose every register it writes is computed afresh in each
// iteration from registers the loop leaves alone and from what it loads. Such
// a loop either leaves or comes back to its head with the same registers
// each time, until something outside it (a device, an interrupt) changes what
// it reads: the polling loops games wait in. One rule for the offline
// translator's idle-loop hints and for the interpreter's. (Run-time overlays
// keep their own wider marking: it fixes their text, which names their
// cached libraries.)

#include <cstddef>

#include "armv4t/instr.h"

namespace armv4t {

// The longest loop body (the branch included) taken as a polling loop.
inline constexpr std::size_t kIdleLoopMaxInstrs = 16;

// `loop` holds the instructions from the loop's head to its branch, the
// branch last: true when the branch is a B (any condition but NV) to the
// head and the body is a polling loop as above.
bool is_idle_loop(const Instr* loop, std::size_t count);

// An operation that changes nothing outside the registers: it computes,
// compares, loads or multiplies into registers other than R15. Anything
// else (a store, a transfer of control, a status-register write, an
// exception) ends a polling loop.
bool changes_only_registers(const Instr& in);

}  // namespace armv4t
