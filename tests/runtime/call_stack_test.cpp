// The guest call-return stack: push, return matching (top, below the top,
// not at all), cancel, the interrupt floor, restore and the overflow abort.

#include <gtest/gtest.h>

#include <vector>

#include "runtime/abi/dispatch.h"
#include "runtime/abi/trace.h"
#include "runtime/core/call_stack_state.h"
#include "runtime/core/dispatch_tables.h"
#include "runtime/support/runtime_fixture.h"

namespace {

using halvex::runtime::testing::RuntimeTest;
using halvex::runtime::testing::support;
using halvex::runtime::testing::trace_events;

// Drives the runtime's call-return stack directly, with no generated code involved, and reads
// depth, contents and floor back after each step. A push adds an address, a return query searches
// down from the top and pops on a match, and a cancel looks only at the top. The floor limits
// both. The trace is a second witness, since its call events show which path each operation took.
class CallStack : public RuntimeTest {
protected:
    std::vector<uint32_t> aux_codes() const {
        std::vector<uint32_t> out;
        for (const auto& e : trace_events()) {
            if (e.type == RUNTIME_TRACE_CALL) out.push_back(e.aux);
        }
        return out;
    }
};

// Both pushes and queries ignore bit 0, so 0x08000301 matches the entry 0x08000300. A miss leaves
// the stack as it was.
TEST_F(CallStack, ReturnsMatchTopOrOlderEntriesAndPopEverythingAbove) {
    g_runtime_trace_enabled = 1;
    runtime_call_push_return(0x08000101);  // bit 0 is dropped
    runtime_call_push_return(0x08000200);
    runtime_call_push_return(0x08000300);
    EXPECT_EQ(runtime_call_stack_depth(), 3u);
    EXPECT_EQ(runtime_call_stack_data()[0], 0x08000100u);

    EXPECT_EQ(runtime_call_should_return(0x08000301), 1u) << "top entry, odd pc";
    EXPECT_EQ(runtime_call_stack_depth(), 2u);
    EXPECT_EQ(runtime_call_should_return(0x08000400), 0u) << "not pending";
    EXPECT_EQ(runtime_call_stack_depth(), 2u);
    EXPECT_EQ(runtime_call_should_return(0x08000100), 1u) << "older entry pops it and every newer one";
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    EXPECT_EQ(runtime_call_should_return(0x08000100), 0u) << "empty stack";

    // Three pushes give 1 each, the top match 2, the miss at depth two 3, the older match 5, and
    // the miss on the empty stack 3.
    EXPECT_EQ(aux_codes(), (std::vector<uint32_t>{1, 1, 1, 2, 3, 5, 3}));
    const auto events = trace_events();
    const auto& miss_empty = events.back();
    EXPECT_EQ(miss_empty.addr, 0xFFFFFFFFu) << "a miss on an empty stack names no top entry";
    const auto& miss = events[4];
    EXPECT_EQ(miss.addr, 0x08000200u) << "a miss names the top entry";
    EXPECT_EQ(miss.value, 2u);
}

TEST_F(CallStack, CancelPopsOnlyAMatchingTopEntryAboveTheFloor) {
    runtime_call_push_return(0x100);
    runtime_call_push_return(0x200);
    runtime_call_cancel_return(0x100);  // not the top
    EXPECT_EQ(runtime_call_stack_depth(), 2u);
    runtime_call_cancel_return(0x201);
    EXPECT_EQ(runtime_call_stack_depth(), 1u);

    // Entries below the floor belong to interrupted code: never matched,
    // never cancelled.
    halvex::runtime::g_call_return_floor = 1;
    // With the floor at 1, entry 0 (0x100) is out of reach even though it is the top. The later
    // search for it passes 0x300 and ends at the floor without popping anything.
    EXPECT_EQ(runtime_call_stack_floor(), 1u);
    runtime_call_cancel_return(0x100);
    EXPECT_EQ(runtime_call_stack_depth(), 1u);
    EXPECT_EQ(runtime_call_should_return(0x100), 0u);
    runtime_call_push_return(0x300);
    EXPECT_EQ(runtime_call_should_return(0x100), 0u);
    EXPECT_EQ(runtime_call_should_return(0x300), 1u);
    EXPECT_EQ(runtime_call_stack_depth(), 1u);
}

// Of 1500 values the first 1024 are kept, so the top entry is values[1023], or 0x08000FFC.
TEST_F(CallStack, RestoreClampsToCapacityAndLeavesTheFloor) {
    std::vector<uint32_t> values(1500);
    for (uint32_t i = 0; i < values.size(); ++i) values[i] = 0x08000000u + 4 * i;
    halvex::runtime::g_call_return_floor = 3;
    runtime_call_stack_restore(values.data(), 1500);
    EXPECT_EQ(runtime_call_stack_depth(), 1024u);
    EXPECT_EQ(runtime_call_stack_data()[1023], values[1023]);
    EXPECT_EQ(runtime_call_stack_floor(), 3u);
    runtime_call_stack_restore(nullptr, 0);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    runtime_call_stack_restore(nullptr, 5);  // no values to copy: empty, not a read through null
    EXPECT_EQ(runtime_call_stack_depth(), 0u);

    runtime_call_push_return(4);
    // Init and shutdown both empty the stack and set or clear the bus handle, but leave the floor
    // at 3. The vector's address serves only as a recognisable handle.
    runtime_init(&values);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    EXPECT_EQ(halvex::runtime_arm::g_bus_handle, &values);
    runtime_call_push_return(4);
    runtime_shutdown();
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    EXPECT_EQ(halvex::runtime_arm::g_bus_handle, nullptr);
    EXPECT_EQ(runtime_call_stack_floor(), 3u);
}

using CallStackDeathTest = CallStack;

// 1024 pushes fill the stack exactly and must succeed. The message shows 0x08001234 for a push of
// 0x08001235, so bit 0 is dropped before the overflow is reported. Tracing is off, hence zero
// events.
TEST_F(CallStackDeathTest, TheThousandAndTwentyFifthPushAbortsWithTheOverflowLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            for (uint32_t i = 0; i < 1024; ++i) runtime_call_push_return(0x08000000u + 4 * i);
            runtime_call_push_return(0x08001235u);
        },
        "^runtime_arm: generated call-return stack overflow at return_pc=0x08001234\n"
        "runtime_trace: last 0 event\\(s\\)\n$");
}

}  // namespace
