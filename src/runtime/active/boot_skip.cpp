/*
 * Copies g_cpu into the interpreter's CPU state, applies the post-boot registers there, stores the
 * result back, and then sets up memory through the active bus.
 */
#include "runtime/active/boot_skip.h"

#include "armv4t/cpu_state.h"
#include "machine/bus/gba_bus.h"
#include "machine/system/post_boot.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/active/active_machine.h"
#include "runtime/bridge/interp_cpu.h"

namespace gba {

void bios_hle_boot_skip(std::uint32_t entry) {
    armv4t::CPUState cpu = halvex::interp_state_of(g_cpu);
    apply_post_boot_registers(cpu, entry);
    halvex::store_interp_into_arm_cpu(cpu, g_cpu);
    if (GbaBus* bus = halvex::active_bus()) apply_post_boot_memory(*bus);
}

}  // namespace gba
