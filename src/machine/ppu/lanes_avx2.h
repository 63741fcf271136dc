// The operations of lanes.h on sixteen 16-bit lanes and eight 32-bit lanes
// of AVX2. Included only where the compiler targets AVX2 for the code that
// follows (kernels_avx2.cpp), which runs only on processors that have it.
// No include guard of its own use: it is included once, there.
#pragma once

namespace gba::lanes_avx2 {

inline constexpr u32 kColumns = 16;  // columns of a Lanes16
inline constexpr u32 kHalf = 8;      // columns of a Lanes32

struct Lanes16 {
    __m256i v;
};
struct Lanes32 {
    __m256i v;
};

[[gnu::always_inline]] inline Lanes16 load16(const u16* p) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))};
}
[[gnu::always_inline]] inline Lanes16 load16_from_bytes(const u8* p) {
    return {_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))};
}
[[gnu::always_inline]] inline void store16(u16* p, Lanes16 a) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a.v);
}
[[gnu::always_inline]] inline Lanes16 splat16(u16 x) {
    return {_mm256_set1_epi16(static_cast<short>(x))};
}
[[gnu::always_inline]] inline Lanes16 operator&(Lanes16 a, Lanes16 b) {
    return {_mm256_and_si256(a.v, b.v)};
}
[[gnu::always_inline]] inline Lanes16 operator|(Lanes16 a, Lanes16 b) {
    return {_mm256_or_si256(a.v, b.v)};
}
[[gnu::always_inline]] inline Lanes16 and_not(Lanes16 a, Lanes16 b) {
    return {_mm256_andnot_si256(a.v, b.v)};
}
[[gnu::always_inline]] inline Lanes16 operator+(Lanes16 a, Lanes16 b) {
    return {_mm256_add_epi16(a.v, b.v)};
}
[[gnu::always_inline]] inline Lanes16 operator-(Lanes16 a, Lanes16 b) {
    return {_mm256_sub_epi16(a.v, b.v)};
}
[[gnu::always_inline]] inline Lanes16 operator*(Lanes16 a, Lanes16 b) {
    return {_mm256_mullo_epi16(a.v, b.v)};
}
template <int kBits>
[[gnu::always_inline]] inline Lanes16 shl(Lanes16 a) {
    return {_mm256_slli_epi16(a.v, kBits)};
}
template <int kBits>
[[gnu::always_inline]] inline Lanes16 shr(Lanes16 a) {
    return {_mm256_srli_epi16(a.v, kBits)};
}
template <int kBits>
[[gnu::always_inline]] inline Lanes16 sra(Lanes16 a) {
    return {_mm256_srai_epi16(a.v, kBits)};
}
[[gnu::always_inline]] inline Lanes16 min(Lanes16 a, Lanes16 b) {
    return {_mm256_min_epi16(a.v, b.v)};
}
[[gnu::always_inline]] inline Lanes16 gt(Lanes16 a, Lanes16 b) {
    return {_mm256_cmpgt_epi16(a.v, b.v)};
}
[[gnu::always_inline]] inline Lanes16 eq(Lanes16 a, Lanes16 b) {
    return {_mm256_cmpeq_epi16(a.v, b.v)};
}
[[gnu::always_inline]] inline bool any(Lanes16 a) {
    return !_mm256_testz_si256(a.v, a.v);
}

[[gnu::always_inline]] inline Lanes32 load32(const u32* p) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))};
}
[[gnu::always_inline]] inline void store32(u32* p, Lanes32 a) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a.v);
}
[[gnu::always_inline]] inline Lanes32 splat32(u32 x) {
    return {_mm256_set1_epi32(static_cast<int>(x))};
}
[[gnu::always_inline]] inline Lanes32 operator&(Lanes32 a, Lanes32 b) {
    return {_mm256_and_si256(a.v, b.v)};
}
[[gnu::always_inline]] inline Lanes32 operator|(Lanes32 a, Lanes32 b) {
    return {_mm256_or_si256(a.v, b.v)};
}
[[gnu::always_inline]] inline Lanes32 and_not(Lanes32 a, Lanes32 b) {
    return {_mm256_andnot_si256(a.v, b.v)};
}
[[gnu::always_inline]] inline Lanes32 is_zero(Lanes32 a) {
    return {_mm256_cmpeq_epi32(a.v, _mm256_setzero_si256())};
}
[[gnu::always_inline]] inline Lanes32 widen_low(Lanes16 a) {
    return {_mm256_cvtepu16_epi32(_mm256_castsi256_si128(a.v))};
}
[[gnu::always_inline]] inline Lanes32 widen_high(Lanes16 a) {
    return {_mm256_cvtepu16_epi32(_mm256_extracti128_si256(a.v, 1))};
}
// The packs work within 128-bit halves; the permute puts the lanes in order.
[[gnu::always_inline]] inline Lanes16 low_halves(Lanes32 a, Lanes32 b) {
    const __m256i packed = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_slli_epi32(a.v, 16), 16),
                                              _mm256_srai_epi32(_mm256_slli_epi32(b.v, 16), 16));
    return {_mm256_permute4x64_epi64(packed, 0xD8)};
}
[[gnu::always_inline]] inline Lanes16 high_halves(Lanes32 a, Lanes32 b) {
    return {_mm256_permute4x64_epi64(
        _mm256_packs_epi32(_mm256_srai_epi32(a.v, 16), _mm256_srai_epi32(b.v, 16)), 0xD8)};
}

// The palette words at the lanes' indices (0-255): 32-bit reads at
// pal + 2 * index, which stay inside palette RAM, cut to their low halves.
[[gnu::always_inline]] inline Lanes16 gather_colors(const u8* pal, Lanes16 index) {
    const int* base = reinterpret_cast<const int*>(pal);
    return low_halves({_mm256_i32gather_epi32(base, widen_low(index).v, 2)},
                      {_mm256_i32gather_epi32(base, widen_high(index).v, 2)});
}

[[gnu::always_inline]] inline Lanes16 select(Lanes16 mask, Lanes16 a, Lanes16 b) {
    return {_mm256_blendv_epi8(b.v, a.v, mask.v)};
}
[[gnu::always_inline]] inline Lanes32 select(Lanes32 mask, Lanes32 a, Lanes32 b) {
    return {_mm256_blendv_epi8(b.v, a.v, mask.v)};
}

// The RGB888 bytes of the colour words of a group of columns: kColumns * 3
// bytes, and up to kRgbSlack bytes after them overwritten. Each channel
// widened as (c << 3) | (c >> 2), R G B 0 made of each colour, the zero
// bytes dropped by a shuffle within each 128-bit half.
inline constexpr u32 kRgbSlack = 4;
[[gnu::always_inline]] inline __m256i widen_channel(__m256i c) {
    return _mm256_or_si256(_mm256_slli_epi16(c, 3), _mm256_srli_epi16(c, 2));
}
[[gnu::always_inline]] inline void store_rgb_group(u8* out, Lanes16 colors) {
    const __m256i five = _mm256_set1_epi16(31);
    const __m256i r = _mm256_and_si256(colors.v, five);
    const __m256i g = _mm256_and_si256(_mm256_srli_epi16(colors.v, 5), five);
    const __m256i b = _mm256_and_si256(_mm256_srli_epi16(colors.v, 10), five);
    const __m256i rg = _mm256_or_si256(widen_channel(r), _mm256_slli_epi16(widen_channel(g), 8));
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4,
                                          5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    // Columns 0-3 and 8-11, and 4-7 and 12-15.
    const __m256i low = _mm256_shuffle_epi8(_mm256_unpacklo_epi16(rg, widen_channel(b)), pack);
    const __m256i high = _mm256_shuffle_epi8(_mm256_unpackhi_epi16(rg, widen_channel(b)), pack);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(low));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_castsi256_si128(high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), _mm256_extracti128_si256(low, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 36), _mm256_extracti128_si256(high, 1));
}

template <int kBit>
[[gnu::always_inline]] inline Lanes16 bit_set(Lanes16 a) {
    return sra<15>(shl<15 - kBit>(a));
}

}  // namespace gba::lanes_avx2
