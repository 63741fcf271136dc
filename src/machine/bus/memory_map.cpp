/*
 * Maps each region value to a fixed string literal, so the returned pointer stays valid for the
 * whole run and must not be freed.
 */
#include "machine/bus/memory_map.h"

namespace gba {

const char* region_name(Region r) {
    switch (r) {
        case Region::Bios:
            return "BIOS";
        case Region::Ewram:
            return "EWRAM";
        case Region::Iwram:
            return "IWRAM";
        case Region::Io:
            return "IO";
        case Region::Pal:
            return "PAL";
        case Region::Vram:
            return "VRAM";
        case Region::Oam:
            return "OAM";
        case Region::Rom:
            return "ROM";
        case Region::Save:
            return "SAVE";
        case Region::OpenBus:
            return "OPENBUS";
        case Region::Unknown:
            return "UNKNOWN";
    }
    // Reached only by a value outside the enumerators, such as 11 cast to the type.
    return "??";
}

}  // namespace gba
