/*
 * Writes fixed register, memory and I/O values in place of running the BIOS start-up. One function
 * changes only the CPU state and the other only the bus, so a session needs both.
 */
#include "machine/system/post_boot.h"

#include "machine/bus/gba_bus.h"

namespace gba {

namespace {

constexpr std::uint32_t kUserStack = 0x03007F00;
constexpr std::uint32_t kIrqStack = 0x03007FA0;
constexpr std::uint32_t kSupervisorStack = 0x03007FE0;
constexpr std::uint32_t kUserIrqHandler = 0x03007FFC;
// BG2PA, BG2PD, BG3PA, BG3PD.
constexpr std::uint32_t kAffineUnitRegisters[] = {0x20, 0x26, 0x30, 0x36};
// Fixed point with 8 fraction bits: 256 / 256 = 1.0.
constexpr std::uint16_t kAffineOne = 0x0100;

}  // namespace

void apply_post_boot_registers(armv4t::CPUState& cpu, std::uint32_t entry) {
    for (std::uint32_t i = 0; i <= 12; ++i) cpu.r[i] = 0;
    cpu.r[13] = kUserStack;
    cpu.r[14] = 0;
    cpu.r[15] = entry;
    armv4t::psr_from_arm(cpu, armv4t::kModeSystem);
    // System mode is active here, so its bank entry gets the same stack as r[13] and the two
    // agree.
    cpu.r13_bank[armv4t::bank_index(armv4t::kModeSystem)] = kUserStack;
    cpu.r13_bank[armv4t::bank_index(armv4t::kModeIrq)] = kIrqStack;
    cpu.r13_bank[armv4t::bank_index(armv4t::kModeSupervisor)] = kSupervisorStack;
    cpu.r14_bank[armv4t::bank_index(armv4t::kModeIrq)] = 0;
    cpu.r14_bank[armv4t::bank_index(armv4t::kModeSupervisor)] = 0;
}

void apply_post_boot_memory(GbaBus& bus) {
    bus.write32(kUserIrqHandler, 0);
    for (const std::uint32_t reg : kAffineUnitRegisters) bus.io.store16(reg, kAffineOne);
}

}  // namespace gba
