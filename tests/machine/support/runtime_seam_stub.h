#pragma once
// The machine tests stand in for the runtime core's program counter and guest
// clock: the strong definitions in runtime_seam_stub.cpp replace the
// machine's weak defaults in this test program, as the runtime's will.

#include <cstdint>

namespace machine_test {
// What runtime_current_pc() returns.
extern std::uint32_t g_fake_pc;
}  // namespace machine_test
