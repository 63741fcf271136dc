#pragma once
// Base fixture of the runtime's tests: the runtime core, the stand-ins and
// the dispatch tables start fresh and are put back afterwards.

#include <gtest/gtest.h>

#include "runtime/support/runtime_support.h"

namespace halvex::runtime::testing {

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_support();
        support().bus = &bus;
    }
    void TearDown() override { reset_support(); }

    TestBus bus;
};

}  // namespace halvex::runtime::testing
