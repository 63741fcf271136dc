// The runtime's fatal stops: before the process aborts, the one hook the
// session registers runs (once, even when the hook itself meets a fatal
// condition), on the thread that met the condition.

#include "runtime/core/fatal_stop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "runtime/abi/bridge.h"
#include "runtime/abi/dispatch.h"
#include "runtime/support/runtime_fixture.h"

namespace {

using halvex::runtime::testing::RuntimeTest;

class FatalStop : public RuntimeTest {};

void report_hook(void* context) {
    std::fprintf(stderr, "hook ran with %s\n", static_cast<const char*>(context));
}

int s_hook_runs = 0;

void overflowing_hook(void*) {
    // Run again, the process would end with status 3 instead of the abort.
    if (++s_hook_runs > 1) std::_Exit(3);
    std::fprintf(stderr, "hook ran\n");
    // A second fatal condition inside the hook: it must not run again.
    for (unsigned i = 0; i <= RUNTIME_CALL_STACK_CAPACITY; ++i) runtime_call_push_return(0x08000000 + 4 * i);
}

TEST_F(FatalStop, RunsTheRegisteredHookBeforeAborting) {
    static char context[] = "the session";
    EXPECT_DEATH(
        {
            halvex::runtime::set_fatal_stop_hook(&report_hook, context);
            for (unsigned i = 0; i <= RUNTIME_CALL_STACK_CAPACITY; ++i)
                runtime_call_push_return(0x08000000 + 4 * i);
        },
        "call-return stack overflow(.|\n)*hook ran with the session");
    EXPECT_DEATH(
        {
            halvex::runtime::set_fatal_stop_hook(&report_hook, context);
            runtime_unimplemented_op("a test op", 0x08000100);
        },
        "unimplemented op a test op(.|\n)*hook ran with the session");
    EXPECT_EXIT(
        {
            halvex::runtime::set_fatal_stop_hook(&overflowing_hook, nullptr);
            runtime_unimplemented_op("first", 0x08000100);
        },
        ::testing::KilledBySignal(SIGABRT), "hook ran\n(.|\n)*call-return stack overflow");
}

TEST_F(FatalStop, AbortsWithoutAHook) {
    halvex::runtime::set_fatal_stop_hook(nullptr, nullptr);
    EXPECT_DEATH(runtime_unimplemented_op("alone", 0x08000100), "unimplemented op alone");
}

}  // namespace
