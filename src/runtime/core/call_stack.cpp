// The guest call-return stack: a translated BL pushes its return address and
// calls the callee as a nested host call; a guest return whose target is a
// pending return address becomes a plain host return.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/abi/dispatch.h"
#include "runtime/abi/trace.h"
#include "runtime/core/call_stack_state.h"
#include "runtime/core/dispatch_tables.h"
#include "runtime/core/fatal_stop.h"

namespace halvex::runtime {

std::uint32_t g_call_return_stack[RUNTIME_CALL_STACK_CAPACITY];
std::uint32_t g_call_return_depth = 0;
std::uint32_t g_call_return_floor = 0;

}  // namespace halvex::runtime

namespace halvex::runtime_arm {
void* g_bus_handle = nullptr;
}

using halvex::runtime::g_call_return_depth;
using halvex::runtime::g_call_return_floor;
using halvex::runtime::g_call_return_stack;

namespace {

inline void trace_call(std::uint32_t pc, std::uint32_t addr, std::uint32_t value, std::uint32_t op) {
    if (g_runtime_trace_enabled) runtime_trace_event(RUNTIME_TRACE_CALL, pc, addr, value, op);
}

}  // namespace

extern "C" {

void runtime_call_push_return(uint32_t return_pc) {
    // Bit 0 is dropped here and in the lookups below, so 0x08001235 and 0x08001234 count as the
    // same return point.
    const uint32_t r = return_pc & ~1u;
    // Checked before the store, so no write lands past the last slot; fatal_stop does not return.
    if (g_call_return_depth >= RUNTIME_CALL_STACK_CAPACITY) {
        std::fprintf(stderr, "runtime_arm: generated call-return stack overflow at return_pc=0x%08X\n", r);
        runtime_trace_dump_recent(96);
        halvex::runtime::fatal_stop();
    }
    g_call_return_stack[g_call_return_depth++] = r;
    trace_call(r, r, g_call_return_depth, RUNTIME_CALL_PUSH);
}

uint32_t runtime_call_should_return(uint32_t pc) {
    const uint32_t p = pc & ~1u;
    // Searches from the newest entry down to the floor, so the innermost of duplicate addresses
    // wins. With depth 5, floor 2 and a match in slot 3, i is 4 and the depth becomes 3: the match
    // and the newer entry above it go together.
    for (uint32_t i = g_call_return_depth; i > g_call_return_floor; --i) {
        if (g_call_return_stack[i - 1] == p) {
            trace_call(p, p, g_call_return_depth,
                       i == g_call_return_depth ? RUNTIME_CALL_RETURN_TOP : RUNTIME_CALL_RETURN_BELOW);
            g_call_return_depth = i - 1;
            return 1;
        }
    }
    // A miss leaves the stack as it was. The trace carries the top entry, even one below the
    // floor, or 0xFFFFFFFF when the stack is empty.
    trace_call(p, g_call_return_depth ? g_call_return_stack[g_call_return_depth - 1] : 0xFFFFFFFFu,
               g_call_return_depth, RUNTIME_CALL_RETURN_MISS);
    return 0;
}

void runtime_call_cancel_return(uint32_t return_pc) {
    const uint32_t r = return_pc & ~1u;
    // Takes back only the newest entry, and only above the floor; any other address changes
    // nothing.
    if (g_call_return_depth > g_call_return_floor && g_call_return_stack[g_call_return_depth - 1] == r) {
        trace_call(r, r, g_call_return_depth, RUNTIME_CALL_CANCEL);
        --g_call_return_depth;
    }
}

uint32_t runtime_call_stack_depth(void) {
    return g_call_return_depth;
}

uint32_t runtime_call_stack_floor(void) {
    return g_call_return_floor;
}

uint32_t* runtime_call_stack_data(void) {
    return g_call_return_stack;
}

void runtime_call_stack_restore(const uint32_t* values, uint32_t count) {
    // A count above capacity keeps the leading, oldest entries. memmove permits values to overlap
    // the stack itself, and null empties the stack whatever the count.
    const uint32_t depth = count < RUNTIME_CALL_STACK_CAPACITY ? count : RUNTIME_CALL_STACK_CAPACITY;
    if (depth != 0 && values != nullptr) std::memmove(g_call_return_stack, values, depth * sizeof(uint32_t));
    g_call_return_depth = values != nullptr ? depth : 0;
}

void runtime_init(void* bus) {
    g_call_return_depth = 0;
    halvex::runtime_arm::g_bus_handle = bus;
}

void runtime_shutdown(void) {
    halvex::runtime_arm::g_bus_handle = nullptr;
    g_call_return_depth = 0;
}

}  // extern "C"
