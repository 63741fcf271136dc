#pragma once
// What the I/O diagnostics read from the runtime core: the guest program
// counter of the instruction being executed and the guest clock. The runtime
// library defines both with C linkage; the machine carries weak defaults (pc
// 0, a clock nothing advances) so it links and runs without the runtime, and
// the runtime's definitions replace them at link time. The machine only reads
// them.

#include <cstdint>

extern "C" {
std::uint32_t runtime_current_pc(void);
extern std::uint64_t g_runtime_cycles;
}
