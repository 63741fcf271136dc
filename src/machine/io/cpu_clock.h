#pragma once
// What the I/O diagnostics read of whoever runs the processor: the guest
// clock and the address of the instruction being executed. The code that
// drives the machine installs the hooks (the runtime when it attaches a
// machine, a test's own loop); without them both read 0.

#include <cstdint>

namespace gba {

struct CpuClockHooks {
    void* context = nullptr;
    std::uint64_t (*cycles)(void* context) = nullptr;  // the guest clock in CPU cycles
    std::uint32_t (*pc)(void* context) = nullptr;      // the executing instruction
};

// Installs the hooks; a default-constructed record removes them.
void set_cpu_clock_hooks(const CpuClockHooks& hooks);
std::uint64_t cpu_clock_cycles();
std::uint32_t cpu_clock_pc();

}  // namespace gba
