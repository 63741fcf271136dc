#pragma once
// The state the BIOS start-up leaves behind when it hands over to the
// cartridge: what a session that skips the BIOS intro starts from.

#include <cstdint>

#include "armv4t/cpu_state.h"

namespace gba {

class GbaBus;

// Where the BIOS jumps to when it is done: the cartridge's first word.
inline constexpr std::uint32_t kCartridgeEntry = 0x08000000;

// R0-R12 = 0, R13 = 0x03007F00, R14 = 0, R15 = `entry`; System mode in ARM
// state with interrupts enabled; banked R13 of User/System 0x03007F00, of IRQ
// 0x03007FA0 and of Supervisor 0x03007FE0; banked R14 of IRQ and Supervisor
// 0. The other banked entries and the saved status registers are left as
// they are.
void apply_post_boot_registers(armv4t::CPUState& cpu, std::uint32_t entry);

// The user interrupt handler pointer (0x03007FFC) 0, and the affine
// backgrounds' BG2PA, BG2PD, BG3PA and BG3PD at 0x0100 (1.0): the BIOS's
// register reset leaves them unscaled, so the bitmap modes show the picture
// one to one; the I/O reset value of 0 would scale every line to one texel.
void apply_post_boot_memory(GbaBus& bus);

}  // namespace gba
