// The BIOS's arithmetic services with the cycle counts of the BIOS code:
// division, square root, arc tangent, the angle of a vector, the BIOS
// checksum and the MIDI key to frequency conversion.

#include <algorithm>
#include <bit>
#include <cmath>

#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/bus_access.h"
#include "runtime/bios_hle/bios_hle.h"
#include "runtime/bios_hle/bios_hle_services.h"

namespace halvex::runtime::bios_hle {

namespace {

// Leading zero bits of the raw pattern (a negative value has none).
std::int32_t clz(std::int32_t v) {
    return std::countl_zero(static_cast<std::uint32_t>(v));
}

// The multiplier's extra cycles for an operand: 1 when bits 8-31 are all
// zeros or all ones, 2 for bits 16-31, 3 for bits 24-31, else 4.
std::uint32_t mul_cycles(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    const auto all_same_above = [u](int bit) {
        const std::uint32_t top = u >> bit;
        return top == 0 || top == (0xFFFFFFFFu >> bit);
    };
    if (all_same_above(8)) return 1;
    if (all_same_above(16)) return 2;
    if (all_same_above(24)) return 3;
    return 4;
}

// 32-bit signed product, wrapping as the CPU's does.
std::int32_t mul32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// (a << 14) / b truncating toward zero, in 32 bits; b is not 0.
std::int32_t tangent_of(std::int32_t a, std::int32_t b) {
    const auto shifted = static_cast<std::int32_t>(static_cast<std::uint32_t>(a) << 14);
    return static_cast<std::int32_t>(static_cast<std::int64_t>(shifted) / b);
}

}  // namespace

Division divide(std::int32_t a, std::int32_t b) {
    if (b == 0) {
        const auto ua = static_cast<std::uint32_t>(a);
        if (a < 0) return {0xFFFFFFFFu, ua, 1, 427};
        const std::uint32_t cycles =
            a == 0 ? 24u : 13u * static_cast<std::uint32_t>(std::max(1, 32 - clz(a))) + 11u;
        return {1, ua, 1, cycles};
    }
    if (a == INT32_MIN && b == -1) return {0x80000000u, 0, 0x80000000u, 24};
    const std::int32_t q = a / b;
    const std::int32_t r = a % b;
    const std::uint32_t cycles =
        a == 0 ? 24u : 13u * static_cast<std::uint32_t>(std::max(1, clz(b) - clz(a))) + 11u;
    const auto uq = static_cast<std::uint32_t>(q);
    return {uq, static_cast<std::uint32_t>(r), q < 0 ? 0u - uq : uq, cycles};
}

SquareRoot square_root(std::uint32_t x) {
    if (x == 0) return {0, 53};
    std::uint32_t cycles = 15;
    // A first power of two at or above the root.
    std::uint64_t r = 1;
    if (x != 1) {
        std::uint64_t t = x;
        do {
            t >>= 1;
            r *= 2;
            cycles += 6;
        } while (r < t);
    }
    // Newton rounds: r = (r + x / r) / 2 while that goes down. The quotient
    // is formed bit by bit with the trial divisor d = r * 2^k halving down to
    // r, d being the first such value at or above x / 2.
    const std::uint64_t half = x >> 1;
    for (;;) {
        cycles += 6;
        std::uint64_t d = r;
        for (;;) {
            cycles += 5;
            if (d < half) {
                d *= 2;
                continue;
            }
            if (d == half) d *= 2;
            break;
        }
        for (; d >= r; d >>= 1) cycles += 8;
        const std::uint64_t q = x / r;
        const std::uint64_t n = ((r + q) >> 1) & 0xFFFFFFFFu;
        if (n >= r) break;
        r = n;
    }
    return {static_cast<std::uint32_t>(r), cycles};
}

ArcTangent arc_tangent(std::int32_t x) {
    static constexpr std::int32_t kCoefficients[] = {0x91C, 0xFB6, 0x16AA, 0x2081, 0x3651, 0xA2F9};
    const std::int32_t s = mul32(x, x);
    const std::int32_t r1 = -(s >> 14);
    std::int32_t product = mul32(r1, 0xA9);
    std::uint32_t cycles = 37 + mul_cycles(s) + mul_cycles(product);
    std::int32_t r3 = (product >> 14) + 0x390;
    for (const std::int32_t k : kCoefficients) {
        product = mul32(r1, r3);
        cycles += mul_cycles(product);
        r3 = (product >> 14) + k;
    }
    const std::int32_t result = mul32(x, r3) >> 16;
    return {static_cast<std::uint32_t>(result), static_cast<std::uint32_t>(r1),
            static_cast<std::uint32_t>(r3), cycles};
}

Angle arc_tangent2(std::int32_t x, std::int32_t y) {
    if (y == 0) return {x < 0 ? 0x8000u : 0u, 0, 11};
    if (x == 0) return {y < 0 ? 0xC000u : 0x4000u, static_cast<std::uint32_t>(y), 11};
    // Within each octant the smaller coordinate over the larger gives a
    // tangent of at most 1.
    std::uint32_t base = 0;
    bool minus = false;
    ArcTangent t{};
    if (y > 0) {
        if (x > 0) {
            if (y <= x) {
                t = arc_tangent(tangent_of(y, x));
            } else {
                base = 0x4000, minus = true, t = arc_tangent(tangent_of(x, y));
            }
        } else if (y > -x) {
            base = 0x4000, minus = true, t = arc_tangent(tangent_of(x, y));
        } else {
            base = 0x8000, t = arc_tangent(tangent_of(y, x));
        }
    } else if (x < 0) {
        if (y <= x) {
            base = 0xC000, minus = true, t = arc_tangent(tangent_of(x, y));
        } else {
            base = 0x8000, t = arc_tangent(tangent_of(y, x));
        }
    } else if (x >= -y) {
        t = arc_tangent(tangent_of(y, x));
    } else {
        base = 0xC000, minus = true, t = arc_tangent(tangent_of(x, y));
    }
    const std::uint32_t angle = (minus ? base - t.result : base + t.result) & 0xFFFFu;
    return {angle, t.r1, t.cycles};
}

std::uint32_t service_div(bool arm_operand_order) {
    const auto r0 = static_cast<std::int32_t>(g_cpu.R[0]);
    const auto r1 = static_cast<std::int32_t>(g_cpu.R[1]);
    const Division d = arm_operand_order ? divide(r1, r0) : divide(r0, r1);
    g_cpu.R[0] = d.quotient;
    g_cpu.R[1] = d.remainder;
    g_cpu.R[3] = d.abs_quotient;
    return d.cycles;
}

std::uint32_t service_sqrt() {
    const SquareRoot s = square_root(g_cpu.R[0]);
    g_cpu.R[0] = s.root;
    return s.cycles;
}

std::uint32_t service_arctan() {
    const ArcTangent t = arc_tangent(static_cast<std::int32_t>(g_cpu.R[0]));
    g_cpu.R[0] = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(t.result)));
    g_cpu.R[1] = t.r1;
    g_cpu.R[3] = t.r3;
    return t.cycles;
}

std::uint32_t service_arctan2() {
    const Angle a =
        arc_tangent2(static_cast<std::int32_t>(g_cpu.R[0]), static_cast<std::int32_t>(g_cpu.R[1]));
    g_cpu.R[0] = a.angle;
    g_cpu.R[1] = a.r1;
    g_cpu.R[3] = 0x170;
    return a.cycles;
}

std::uint32_t service_checksum() {
    // The checksum of the hardware's BIOS.
    g_cpu.R[0] = 0xBAAE187Fu;
    g_cpu.R[1] = 1;
    g_cpu.R[3] = 0x4000;
    return 45;
}

std::uint32_t service_midi_key_to_freq() {
    const auto rate = static_cast<float>(bus_read_u32(g_cpu.R[0] + 4));
    const float key = 180.0f - static_cast<float>(g_cpu.R[1]) - static_cast<float>(g_cpu.R[2]) / 256.0f;
    g_cpu.R[0] = truncate_to_u32(rate / std::pow(2.0f, key / 12.0f));
    return 45;
}

}  // namespace halvex::runtime::bios_hle
