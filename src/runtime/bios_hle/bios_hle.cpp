// The high-level BIOS's mode and its service dispatcher.

#include "runtime/bios_hle/bios_hle.h"

#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/bus_access.h"
#include "runtime/abi/exceptions.h"
#include "runtime/abi/timing.h"
#include "runtime/bios_hle/bios_hle_services.h"

namespace gba {

namespace {

// Selecting the mode also installs or clears g_bios_hle_hook, and dispatch never looks at g_mode,
// so the hook is what puts the services into effect. Once called, dispatch picks a service by
// number; the service takes its arguments from g_cpu, leaves its results in registers or guest
// memory and returns a cycle count. The count is charged here, in one place, rather than inside
// the services.
BiosHleMode g_mode = BiosHleMode::Lle;

}  // namespace

void bios_hle_set_mode(BiosHleMode mode) {
    g_mode = mode;
    g_bios_hle_hook = mode == BiosHleMode::Hle ? halvex::runtime::bios_hle::dispatch : nullptr;
}

BiosHleMode bios_hle_mode() {
    return g_mode;
}

const char* bios_hle_mode_name(BiosHleMode mode) {
    switch (mode) {
        case BiosHleMode::Lle:
            return "LLE (recompiled BIOS)";
        case BiosHleMode::Hle:
            return "HLE (with LLE fallback)";
    }
    // Reached only by a value outside the two enumerators, which bios_hle_set_mode stores
    // unchanged.
    return "unknown";
}

}  // namespace gba

namespace halvex::runtime::bios_hle {

int dispatch(std::uint32_t swi_number, std::uint32_t /*comment_low*/) {
    std::uint32_t cycles = 0;
    switch (swi_number) {
        case 6:
            cycles = service_div(false);
            break;
        // Same division with the operands swapped: the numerator comes from R1 and the divisor
        // from R0.
        case 7:
            cycles = service_div(true);
            break;
        case 8:
            cycles = service_sqrt();
            break;
        case 9:
            cycles = service_arctan();
            break;
        case 10:
            cycles = service_arctan2();
            break;
        case 11:
            cycles = service_cpu_set();
            break;
        case 12:
            cycles = service_cpu_fast_set();
            break;
        case 13:
            cycles = service_checksum();
            break;
        case 14:
            cycles = service_bg_affine_set();
            break;
        case 15:
            cycles = service_obj_affine_set();
            break;
        case 16:
            cycles = service_bit_unpack();
            break;
        case 17:
            cycles = service_lz77(false);
            break;
        case 18:
            cycles = service_lz77(true);
            break;
        case 19:
            cycles = service_huffman();
            break;
        case 20:
            cycles = service_run_length(false);
            break;
        case 21:
            cycles = service_run_length(true);
            break;
        case 22:
            cycles = service_diff8(false);
            break;
        case 23:
            cycles = service_diff8(true);
            break;
        case 24:
            cycles = service_diff16();
            break;
        case 25:
            cycles = service_sound_bias();
            break;
        case 31:
            cycles = service_midi_key_to_freq();
            break;
        default:
            // Returning before runtime_tick leaves registers, memory and the cycle count untouched
            // for the translated code.
            return 0;  // the translated BIOS runs it
    }
    // Charged after the service, so its writes are complete when time advances. A service that
    // rejects its input still returns a cost and counts as performed.
    runtime_tick(cycles);
    return 1;
}

}  // namespace halvex::runtime::bios_hle
