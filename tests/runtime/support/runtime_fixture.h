#pragma once
// Base fixtures of the runtime's tests: the runtime core, the test support
// and the dispatch tables start fresh and are put back afterwards, with a guest
// machine active: the flat test bus (RuntimeTest) or the real one
// (MachineTest), each with a picture processor, so the clock runs.

#include <gtest/gtest.h>

#include "runtime/support/runtime_support.h"

namespace halvex::runtime::testing {

template <class Bus>
class MachineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        reset_support();
        attach_machine(bus, ppu);
    }
    void TearDown() override { reset_support(); }

    Bus bus;
    gba::GbaPpu ppu;
};

using RuntimeTest = MachineFixture<TestBus>;
using MachineTest = MachineFixture<gba::GbaBus>;

}  // namespace halvex::runtime::testing
