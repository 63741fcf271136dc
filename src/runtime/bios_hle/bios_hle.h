#pragma once
// The high-level BIOS: in Hle mode the BIOS services that are pure
// computation or memory transformation (SWI 6-25 and 31) run here, directly
// on g_cpu and the guest bus, charging a computed cycle count; every other
// number runs the translated BIOS. The state the BIOS start-up leaves behind,
// for sessions that skip the intro, is gba::bios_hle_boot_skip
// (runtime/active/boot_skip.h).

#include <cstdint>

namespace gba {

enum class BiosHleMode : int {
    Lle = 0,  // every SWI runs the translated BIOS
    Hle = 1,  // the services below here, the rest by the translated BIOS
};

// Hle installs the service dispatcher as g_bios_hle_hook; any other value
// removes it (the value is kept as given).
void bios_hle_set_mode(BiosHleMode mode);
BiosHleMode bios_hle_mode();
// "LLE (recompiled BIOS)", "HLE (with LLE fallback)" or "unknown".
const char* bios_hle_mode_name(BiosHleMode mode);

}  // namespace gba

namespace halvex::runtime::bios_hle {

// The services' arithmetic, apart from the registers and the bus.

struct Division {
    std::uint32_t quotient, remainder, abs_quotient, cycles;
};
// Signed a / b as the BIOS leaves it (division by zero included).
Division divide(std::int32_t a, std::int32_t b);

struct SquareRoot {
    std::uint32_t root, cycles;
};
SquareRoot square_root(std::uint32_t x);

struct ArcTangent {
    std::uint32_t result;  // only its low 16 bits are the angle
    std::uint32_t r1, r3, cycles;
};
// The tangent in 1.14 fixed point, |x| <= 46340.
ArcTangent arc_tangent(std::int32_t x);

struct Angle {
    std::uint32_t angle;  // 0..0xFFFF
    std::uint32_t r1, cycles;
};
// The angle of the vector (x, y).
Angle arc_tangent2(std::int32_t x, std::int32_t y);

// The service dispatcher: 1 when the service was performed (its cycles
// charged with one runtime_tick), 0 for the numbers it leaves to the
// translated BIOS. Installed as g_bios_hle_hook in Hle mode.
int dispatch(std::uint32_t swi_number, std::uint32_t comment_low);

}  // namespace halvex::runtime::bios_hle
