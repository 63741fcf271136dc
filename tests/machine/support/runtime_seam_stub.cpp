/*
 * Backs the program counter and guest clock with two plain globals.
 */
#include "support/runtime_seam_stub.h"

#include "machine/io/runtime_seam.h"

namespace machine_test {
std::uint32_t g_fake_pc = 0;
}  // namespace machine_test

extern "C" {
std::uint32_t runtime_current_pc(void) {
    return machine_test::g_fake_pc;
}
// Nothing here advances it.
std::uint64_t g_runtime_cycles = 0;
}
