#pragma once
// Base fixtures of the runtime's tests: the runtime and the test support
// start fresh (the runtime's process reset) and are reset afterwards, with a
// guest machine attached: on the flat test bus (RuntimeTest) or on the real
// one (MachineTest), each with its picture processor, so the clock runs.

#include <gtest/gtest.h>

#include <memory>

#include "runtime/support/runtime_support.h"

namespace halvex::runtime::testing {

template <class Bus>
class MachineFixture : public ::testing::Test {
protected:
    // Fresh before the fixtures built on this one make their own members, so
    // the test tables they hold are installed after the reset.
    MachineFixture() { reset_support(); }
    void SetUp() override { attach_machine(machine); }
    void TearDown() override { reset_support(); }

    gba::GbaMachine machine{std::make_unique<Bus>()};
    Bus& bus = static_cast<Bus&>(machine.bus());
    gba::GbaPpu& ppu = machine.ppu();
};

using RuntimeTest = MachineFixture<TestBus>;
using MachineTest = MachineFixture<gba::GbaBus>;

}  // namespace halvex::runtime::testing
