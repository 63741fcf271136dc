/*
 * Forwards each question about the guest machine to one process-wide record of callbacks, testing
 * the pointer first, so a default or partly filled view answers null or false, or does nothing.
 */
#include "runtime/core/machine_view.h"

namespace halvex::runtime {

namespace {
MachineView s_view;
}

void set_machine_view(const MachineView& view) {
    s_view = view;
}

armv4t::Bus* active_machine_bus() {
    return s_view.bus ? s_view.bus() : nullptr;
}

void sync_machine_cpu_view() {
    if (s_view.sync_cpu_view) s_view.sync_cpu_view();
}

void refresh_halted_bios_latch() {
    if (s_view.refresh_halted_bios_latch) s_view.refresh_halted_bios_latch();
}

bool active_ppu_position(std::uint64_t* frames, std::uint32_t* vcount) {
    return s_view.ppu_position != nullptr && s_view.ppu_position(frames, vcount);
}

}  // namespace halvex::runtime
