#pragma once
// The guest call-return stack's storage, shared by the stack operations and
// interrupt entry (which raises the floor for the handler it runs).

#include <cstdint>

#include "runtime/abi/dispatch.h"

namespace halvex::runtime {

// Return addresses (bit 0 clear) of the pending translated calls, oldest
// first; `g_call_return_depth` entries are in use. Returns never search below
// `g_call_return_floor` (the entries of code an interrupt handler interrupted).
extern std::uint32_t g_call_return_stack[RUNTIME_CALL_STACK_CAPACITY];
extern std::uint32_t g_call_return_depth;
extern std::uint32_t g_call_return_floor;

}  // namespace halvex::runtime
