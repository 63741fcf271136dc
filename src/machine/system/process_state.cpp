/*
 * Undoes the process-wide settings one after another: the ROM read overrides go back to null and
 * the clock hooks to a default-constructed set.
 */
#include "machine/system/process_state.h"

#include "machine/bus/gba_bus.h"
#include "machine/io/cpu_clock.h"
#include "machine/io/mmio_capture.h"
#include "machine/ppu/foreign_presentation.h"
#include "machine/ppu/wide_hooks.h"

namespace gba {

void reset_machine_process_state() {
    reset_wide_hooks();
    foreign_presentation_internal::clear();
    g_rom_read16_override = nullptr;
    g_rom_read32_override = nullptr;
    set_cpu_clock_hooks(CpuClockHooks{});
    io_diag_internal::reset();
}

}  // namespace gba
