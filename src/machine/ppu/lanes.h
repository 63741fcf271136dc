#pragma once
// Columns in lanes: the few vector operations the composition needs, on
// eight 16-bit lanes (Lanes16) and four 32-bit lanes (Lanes32). SSE2, which
// every x86-64 processor has, where the compiler targets it; otherwise the
// same operations one lane at a time. lanes_avx2.h has them twice as wide. Comparisons give lanes of all ones
// or all zeros; min and gt compare as signed, which is exact for the values the renderer keeps in lanes
// (colour channels, priorities, flags), all below 0x8000.

#include <cstring>

#include "machine/ppu/color.h"
#include "machine/ppu/ppu_types.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define HALVEX_PPU_SSE2 1
#else
#define HALVEX_PPU_SSE2 0
#endif

namespace gba::lanes {

inline constexpr u32 kColumns = 8;  // columns of a Lanes16
inline constexpr u32 kHalf = 4;     // columns of a Lanes32

#if HALVEX_PPU_SSE2

struct Lanes16 {
    __m128i v;
};
struct Lanes32 {
    __m128i v;
};

[[gnu::always_inline]] inline Lanes16 load16(const u16* p) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
}
// Eight bytes widened to eight lanes.
[[gnu::always_inline]] inline Lanes16 load16_from_bytes(const u8* p) {
    return {_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128())};
}
[[gnu::always_inline]] inline void store16(u16* p, Lanes16 a) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a.v);
}
[[gnu::always_inline]] inline Lanes16 splat16(u16 x) {
    return {_mm_set1_epi16(static_cast<short>(x))};
}
[[gnu::always_inline]] inline Lanes16 operator&(Lanes16 a, Lanes16 b) {
    return {_mm_and_si128(a.v, b.v)};
}
[[gnu::always_inline]] inline Lanes16 operator|(Lanes16 a, Lanes16 b) {
    return {_mm_or_si128(a.v, b.v)};
}
// ~a & b
[[gnu::always_inline]] inline Lanes16 and_not(Lanes16 a, Lanes16 b) {
    return {_mm_andnot_si128(a.v, b.v)};
}
[[gnu::always_inline]] inline Lanes16 operator+(Lanes16 a, Lanes16 b) {
    return {_mm_add_epi16(a.v, b.v)};
}
[[gnu::always_inline]] inline Lanes16 operator-(Lanes16 a, Lanes16 b) {
    return {_mm_sub_epi16(a.v, b.v)};
}
[[gnu::always_inline]] inline Lanes16 operator*(Lanes16 a, Lanes16 b) {
    return {_mm_mullo_epi16(a.v, b.v)};
}
template <int kBits>
[[gnu::always_inline]] inline Lanes16 shl(Lanes16 a) {
    return {_mm_slli_epi16(a.v, kBits)};
}
template <int kBits>
[[gnu::always_inline]] inline Lanes16 shr(Lanes16 a) {
    return {_mm_srli_epi16(a.v, kBits)};
}
template <int kBits>
[[gnu::always_inline]] inline Lanes16 sra(Lanes16 a) {
    return {_mm_srai_epi16(a.v, kBits)};
}
[[gnu::always_inline]] inline Lanes16 min(Lanes16 a, Lanes16 b) {
    return {_mm_min_epi16(a.v, b.v)};
}
[[gnu::always_inline]] inline Lanes16 gt(Lanes16 a, Lanes16 b) {
    return {_mm_cmpgt_epi16(a.v, b.v)};
}
[[gnu::always_inline]] inline Lanes16 eq(Lanes16 a, Lanes16 b) {
    return {_mm_cmpeq_epi16(a.v, b.v)};
}
// Some lane is not zero.
[[gnu::always_inline]] inline bool any(Lanes16 a) {
    return _mm_movemask_epi8(a.v) != 0;
}

[[gnu::always_inline]] inline Lanes32 load32(const u32* p) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
}
[[gnu::always_inline]] inline void store32(u32* p, Lanes32 a) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a.v);
}
[[gnu::always_inline]] inline Lanes32 splat32(u32 x) {
    return {_mm_set1_epi32(static_cast<int>(x))};
}
[[gnu::always_inline]] inline Lanes32 operator&(Lanes32 a, Lanes32 b) {
    return {_mm_and_si128(a.v, b.v)};
}
[[gnu::always_inline]] inline Lanes32 operator|(Lanes32 a, Lanes32 b) {
    return {_mm_or_si128(a.v, b.v)};
}
[[gnu::always_inline]] inline Lanes32 and_not(Lanes32 a, Lanes32 b) {
    return {_mm_andnot_si128(a.v, b.v)};
}
[[gnu::always_inline]] inline Lanes32 is_zero(Lanes32 a) {
    return {_mm_cmpeq_epi32(a.v, _mm_setzero_si128())};
}
// Lanes 0-3 and lanes 4-7 of eight 16-bit lanes as 32-bit lanes.
[[gnu::always_inline]] inline Lanes32 widen_low(Lanes16 a) {
    return {_mm_unpacklo_epi16(a.v, _mm_setzero_si128())};
}
[[gnu::always_inline]] inline Lanes32 widen_high(Lanes16 a) {
    return {_mm_unpackhi_epi16(a.v, _mm_setzero_si128())};
}
// The low halves of eight 32-bit lanes, and their high halves, each as
// eight 16-bit lanes in order. High halves must be below 0x8000.
[[gnu::always_inline]] inline Lanes16 low_halves(Lanes32 a, Lanes32 b) {
    return {_mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a.v, 16), 16),
                            _mm_srai_epi32(_mm_slli_epi32(b.v, 16), 16))};
}
[[gnu::always_inline]] inline Lanes16 high_halves(Lanes32 a, Lanes32 b) {
    return {_mm_packs_epi32(_mm_srai_epi32(a.v, 16), _mm_srai_epi32(b.v, 16))};
}

#else

struct Lanes16 {
    u16 v[8];
};
struct Lanes32 {
    u32 v[4];
};

template <class L, class F>
inline L each(const L& a, const L& b, F f) {
    L r;
    for (unsigned i = 0; i < sizeof r.v / sizeof r.v[0]; ++i) r.v[i] = f(a.v[i], b.v[i]);
    return r;
}
inline u16 lane_mask(bool c) {
    return c ? 0xFFFF : 0;
}

inline Lanes16 load16(const u16* p) {
    Lanes16 r;
    std::memcpy(r.v, p, sizeof r.v);
    return r;
}
inline Lanes16 load16_from_bytes(const u8* p) {
    Lanes16 r;
    for (unsigned i = 0; i < 8; ++i) r.v[i] = p[i];
    return r;
}
inline void store16(u16* p, Lanes16 a) {
    std::memcpy(p, a.v, sizeof a.v);
}
inline Lanes16 splat16(u16 x) {
    Lanes16 r;
    for (u16& l : r.v) l = x;
    return r;
}
inline Lanes16 operator&(Lanes16 a, Lanes16 b) {
    return each(a, b, [](u16 x, u16 y) { return static_cast<u16>(x & y); });
}
inline Lanes16 operator|(Lanes16 a, Lanes16 b) {
    return each(a, b, [](u16 x, u16 y) { return static_cast<u16>(x | y); });
}
inline Lanes16 and_not(Lanes16 a, Lanes16 b) {
    return each(a, b, [](u16 x, u16 y) { return static_cast<u16>(~x & y); });
}
inline Lanes16 operator+(Lanes16 a, Lanes16 b) {
    return each(a, b, [](u16 x, u16 y) { return static_cast<u16>(x + y); });
}
inline Lanes16 operator-(Lanes16 a, Lanes16 b) {
    return each(a, b, [](u16 x, u16 y) { return static_cast<u16>(x - y); });
}
inline Lanes16 operator*(Lanes16 a, Lanes16 b) {
    return each(a, b, [](u16 x, u16 y) { return static_cast<u16>(x * y); });
}
template <int kBits>
inline Lanes16 shl(Lanes16 a) {
    return each(a, a, [](u16 x, u16) { return static_cast<u16>(x << kBits); });
}
template <int kBits>
inline Lanes16 shr(Lanes16 a) {
    return each(a, a, [](u16 x, u16) { return static_cast<u16>(x >> kBits); });
}
template <int kBits>
inline Lanes16 sra(Lanes16 a) {
    return each(a, a, [](u16 x, u16) { return static_cast<u16>(static_cast<i16>(x) >> kBits); });
}
inline Lanes16 min(Lanes16 a, Lanes16 b) {
    return each(a, b, [](u16 x, u16 y) { return static_cast<i16>(x) < static_cast<i16>(y) ? x : y; });
}
inline Lanes16 gt(Lanes16 a, Lanes16 b) {
    return each(a, b, [](u16 x, u16 y) { return lane_mask(static_cast<i16>(x) > static_cast<i16>(y)); });
}
inline Lanes16 eq(Lanes16 a, Lanes16 b) {
    return each(a, b, [](u16 x, u16 y) { return lane_mask(x == y); });
}
inline bool any(Lanes16 a) {
    u16 all = 0;
    for (u16 x : a.v) all |= x;
    return all != 0;
}

inline Lanes32 load32(const u32* p) {
    Lanes32 r;
    std::memcpy(r.v, p, sizeof r.v);
    return r;
}
inline void store32(u32* p, Lanes32 a) {
    std::memcpy(p, a.v, sizeof a.v);
}
inline Lanes32 splat32(u32 x) {
    Lanes32 r;
    for (u32& l : r.v) l = x;
    return r;
}
inline Lanes32 operator&(Lanes32 a, Lanes32 b) {
    return each(a, b, [](u32 x, u32 y) { return x & y; });
}
inline Lanes32 operator|(Lanes32 a, Lanes32 b) {
    return each(a, b, [](u32 x, u32 y) { return x | y; });
}
inline Lanes32 and_not(Lanes32 a, Lanes32 b) {
    return each(a, b, [](u32 x, u32 y) { return ~x & y; });
}
inline Lanes32 is_zero(Lanes32 a) {
    return each(a, a, [](u32 x, u32) { return x == 0 ? ~u32{0} : 0; });
}
inline Lanes32 widen_low(Lanes16 a) {
    Lanes32 r;
    for (unsigned i = 0; i < 4; ++i) r.v[i] = a.v[i];
    return r;
}
inline Lanes32 widen_high(Lanes16 a) {
    Lanes32 r;
    for (unsigned i = 0; i < 4; ++i) r.v[i] = a.v[4 + i];
    return r;
}
inline Lanes16 low_halves(Lanes32 a, Lanes32 b) {
    Lanes16 r;
    for (unsigned i = 0; i < 4; ++i) {
        r.v[i] = static_cast<u16>(a.v[i]);
        r.v[4 + i] = static_cast<u16>(b.v[i]);
    }
    return r;
}
inline Lanes16 high_halves(Lanes32 a, Lanes32 b) {
    Lanes16 r;
    for (unsigned i = 0; i < 4; ++i) {
        r.v[i] = static_cast<u16>(a.v[i] >> 16);
        r.v[4 + i] = static_cast<u16>(b.v[i] >> 16);
    }
    return r;
}

#endif

// mask ? a : b, lane by lane, for lanes of all ones or all zeros.
[[gnu::always_inline]] inline Lanes16 select(Lanes16 mask, Lanes16 a, Lanes16 b) {
    return (mask & a) | and_not(mask, b);
}
[[gnu::always_inline]] inline Lanes32 select(Lanes32 mask, Lanes32 a, Lanes32 b) {
    return (mask & a) | and_not(mask, b);
}
// Lanes of all ones where bit kBit is set.
template <int kBit>
[[gnu::always_inline]] inline Lanes16 bit_set(Lanes16 a) {
    return sra<15>(shl<15 - kBit>(a));
}

// The RGB888 bytes of the colour words of a group of columns: kColumns * 3
// bytes, and up to kRgbSlack bytes after them overwritten.
inline constexpr u32 kRgbSlack = 1;
inline void store_rgb_group(u8* out, Lanes16 colors) {
    alignas(16) u16 c[kColumns];
    store16(c, colors);
    for (u32 i = 0; i < kColumns; ++i) {
        const u32 rgb = kRgbFromBgr555[c[i] & 0x7FFF];
        std::memcpy(out + 3 * i, &rgb, 4);
    }
}

// The palette words at the lanes' indices (0-255).
inline Lanes16 gather_colors(const u8* pal, Lanes16 index) {
    alignas(16) u16 at[kColumns], colors[kColumns];
    store16(at, index);
    for (u32 i = 0; i < kColumns; ++i) colors[i] = read16(pal + 2 * at[i]);
    return load16(colors);
}

}  // namespace gba::lanes
