#pragma once
// The one boot skip: the guest as the BIOS start-up leaves it when it hands
// over to the cartridge, for sessions that skip the BIOS intro.

#include <cstdint>

namespace gba {

// g_cpu gets the post-intro registers and the active machine the post-intro
// memory and I/O state, both as gba::apply_post_boot_registers and
// gba::apply_post_boot_memory describe them (machine/system/post_boot.h):
// System mode, the three stacks, R15 at `entry`, the user interrupt handler
// pointer cleared, the affine backgrounds unscaled. Without an active bus
// only the registers change.
void bios_hle_boot_skip(std::uint32_t entry);

}  // namespace gba
