#pragma once
// Condition evaluation through a 16 x 16 table: row = condition code, bit k
// of the row = whether the condition holds for the flag nibble k (v bit 0,
// c bit 1, z bit 2, n bit 3: the status register's bits 31..28 shifted down).

#include <array>

#include "armv4t/types.h"

namespace armv4t {

namespace detail {

constexpr bool condition_holds(u32 cond, u32 nzcv) {
    const bool v = nzcv & 1, c = nzcv & 2, z = nzcv & 4, n = nzcv & 8;
    switch (cond) {
        case 0:
            return z;
        case 1:
            return !z;
        case 2:
            return c;
        case 3:
            return !c;
        case 4:
            return n;
        case 5:
            return !n;
        case 6:
            return v;
        case 7:
            return !v;
        case 8:
            return c && !z;
        case 9:
            return !c || z;
        case 10:
            return n == v;
        case 11:
            return n != v;
        case 12:
            return !z && n == v;
        case 13:
            return z || n != v;
        case 14:
            return true;
        default:
            return false;  // 15: never
    }
}

constexpr std::array<u16, 16> build_condition_table() {
    std::array<u16, 16> t{};
    for (u32 cond = 0; cond < 16; ++cond) {
        for (u32 f = 0; f < 16; ++f) {
            if (condition_holds(cond, f)) t[cond] = static_cast<u16>(t[cond] | (1u << f));
        }
    }
    return t;
}

}  // namespace detail

inline constexpr std::array<u16, 16> kConditionTable = detail::build_condition_table();

// cond may be any byte: values above 15 never pass.
constexpr bool condition_passes(u32 cond, u32 nzcv) {
    return cond < 16 && ((kConditionTable[cond] >> nzcv) & 1);
}

}  // namespace armv4t
