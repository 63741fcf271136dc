// The kernels on AVX2's lanes, for processors that have AVX2: composition
// (the same code as the narrow kernel, compose_kernel.inc, on lanes twice as
// wide), text layer rows four tiles at a time and rotation-scaling layer
// rows eight columns at a time (the object rows are in
// objects_avx2.cpp). Only the kernels are compiled for AVX2; everything they
// call that is not inlined keeps the baseline instruction set.

#include <algorithm>
#include <array>
#include <cstring>

#include "machine/ppu/affine_rows.h"
#include "machine/ppu/color.h"
#include "machine/ppu/compose_kernel.h"
#include "machine/ppu/text_row.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2")

#include "machine/ppu/lanes_avx2.h"

namespace gba::kernels_avx2 {
using namespace lanes_avx2;
#include "machine/ppu/compose_kernel.inc"

namespace {

// Byte shuffles within 128-bit halves that reverse the 8-byte groups of four
// tiles' texels whose bit is set in the index (tile k: bit k).
constexpr std::array<std::array<u8, 32>, 16> make_flip_shuffles() {
    std::array<std::array<u8, 32>, 16> t{};
    for (u32 flips = 0; flips < 16; ++flips)
        for (u32 k = 0; k < 4; ++k)
            for (u32 i = 0; i < 8; ++i)
                t[flips][k * 8 + i] = static_cast<u8>((k & 1) * 8 + (((flips >> k) & 1) ? 7 - i : i));
    return t;
}
alignas(32) constexpr std::array<std::array<u8, 32>, 16> kFlipShuffles = make_flip_shuffles();

}  // namespace

// Four tiles (32 columns) at a time from the tile that holds column u:
// the map entries and texel rows fetched one by one, the nibbles spread to
// bytes, the banks set and the flips made in lanes; the first block stored
// from before dst where u is not the first column of its tile, the last
// past the end.
void fill_text_columns(u8* dst, u32 count, const TextRow row, u32 u) {
    const u32 first = u & 7;
    dst -= first;
    u -= first;
    const __m256i zero = _mm256_setzero_si256();
    const __m128i row_offset0 = _mm_set1_epi32(static_cast<int>(row.row_offset[0]));
    const __m128i row_offset1 = _mm_set1_epi32(static_cast<int>(row.row_offset[1]));
    for (u32 done = 0; done < first + count; done += 32, dst += 32) {
        // The four map entries in 32-bit lanes: side by side in one screen
        // block but for the last three tiles of each block's row.
        __m128i entries;
        if (((u >> 3) & 31) <= 28) {
            u64 four;
            std::memcpy(&four, row.map_row + (u >> 8) * 0x800 + ((u >> 3) & 31) * 2, 8);
            entries = _mm_cvtepu16_epi32(_mm_cvtsi64_si128(static_cast<long long>(four)));
            u = (u + 32) & row.map_wrap;
        } else {
            u16 entry[4];
            for (u32 k = 0; k < 4; ++k, u = (u + 8) & row.map_wrap) entry[k] = row.entry_at(u);
            entries = _mm_setr_epi32(entry[0], entry[1], entry[2], entry[3]);
        }
        // Bit 10 (horizontal flip) of each to bit 31; bit 11 (vertical) picks
        // the tile row.
        const u32 flips = static_cast<u32>(_mm_movemask_ps(_mm_castsi128_ps(_mm_slli_epi32(entries, 21))));
        const __m128i row_offset =
            _mm_blendv_epi8(row_offset0, row_offset1, _mm_srai_epi32(_mm_slli_epi32(entries, 20), 31));
        const __m128i tile = _mm_and_si128(entries, _mm_set1_epi32(0x3FF));
        __m256i v;
        // The texel rows read one at a time: four loads cost less than a
        // gather on several processors.
        alignas(16) u32 at[4];
        if (row.color256) {
            // Rows that would reach past VRAM's end read as transparent.
            _mm_store_si128(reinterpret_cast<__m128i*>(at),
                            _mm_add_epi32(_mm_slli_epi32(tile, 6), row_offset));
            u64 texel_rows[4];
            for (u32 k = 0; k < 4; ++k) {
                texel_rows[k] = 0;
                if (row.char_base + at[k] + 8 <= kVramSize) std::memcpy(&texel_rows[k], row.chars + at[k], 8);
            }
            v = _mm256_setr_epi64x(
                static_cast<long long>(texel_rows[0]), static_cast<long long>(texel_rows[1]),
                static_cast<long long>(texel_rows[2]), static_cast<long long>(texel_rows[3]));
        } else {
            // Low and high nibbles interleaved: texel k of each tile in byte k.
            _mm_store_si128(reinterpret_cast<__m128i*>(at),
                            _mm_add_epi32(_mm_slli_epi32(tile, 5), row_offset));
            const __m128i raw = _mm_setr_epi32(
                static_cast<int>(read32(row.chars + at[0])), static_cast<int>(read32(row.chars + at[1])),
                static_cast<int>(read32(row.chars + at[2])), static_cast<int>(read32(row.chars + at[3])));
            const __m128i nibble = _mm_set1_epi8(15);
            const __m128i low = _mm_and_si128(raw, nibble),
                          high = _mm_and_si128(_mm_srli_epi16(raw, 4), nibble);
            v = _mm256_setr_m128i(_mm_unpacklo_epi8(low, high), _mm_unpackhi_epi8(low, high));
            // Each tile's bank << 4 over its eight bytes.
            const __m128i bank = _mm_and_si128(_mm_srli_epi32(entries, 8), _mm_set1_epi32(0xF0));
            const __m256i banks = _mm256_setr_m128i(
                _mm_shuffle_epi8(bank, _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4)),
                _mm_shuffle_epi8(bank,
                                 _mm_setr_epi8(8, 8, 8, 8, 8, 8, 8, 8, 12, 12, 12, 12, 12, 12, 12, 12)));
            v = _mm256_or_si256(v, _mm256_andnot_si256(_mm256_cmpeq_epi8(v, zero), banks));
        }
        v = _mm256_shuffle_epi8(
            v, _mm256_load_si256(reinterpret_cast<const __m256i*>(kFlipShuffles[flips].data())));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), v);
    }
}

namespace {

// Eight 32-bit lanes below 256 as eight bytes.
__m128i narrow_to_bytes(__m256i v) {
    const __m128i halves = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return _mm_packus_epi16(halves, halves);
}

}  // namespace

// Eight columns at a time: the map and texel offsets worked out on the
// lanes, the bytes read one at a time (a gather costs more on several
// processors than eight loads). The wraparound mask keeps every offset in
// its map and its tiles, so reading before knowing whether a column is
// inside is safe; a column outside a layer without wraparound is masked to
// 0 afterwards.
void fill_affine_indices(u8* out, const AffineLayerRow& row) {
    const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i x = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(row.x)),
                                 _mm256_mullo_epi32(step, _mm256_set1_epi32(row.dx)));
    __m256i y = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(row.y)),
                                 _mm256_mullo_epi32(step, _mm256_set1_epi32(row.dy)));
    const __m256i dx8 = _mm256_set1_epi32(static_cast<int>(static_cast<u32>(row.dx) * 8));
    const __m256i dy8 = _mm256_set1_epi32(static_cast<int>(static_cast<u32>(row.dy) * 8));
    const __m256i wrap = _mm256_set1_epi32(static_cast<int>(row.size - 1));
    const __m256i outside = _mm256_set1_epi32(~static_cast<int>(row.size - 1));
    const __m256i seven = _mm256_set1_epi32(7);
    const __m128i stride = _mm_cvtsi32_si128(static_cast<int>(row.stride_log2));
    const u8* map = row.vram + row.screen_base;
    const u8* chars = row.vram + row.char_base;
    const u8* pal = row.pal;
    u16* colors = row.colors;
    const u32 width = row.width;
    const bool wrap_around = row.wrap;
    for (u32 c = 0; c < width; c += 8, x = _mm256_add_epi32(x, dx8), y = _mm256_add_epi32(y, dy8)) {
        const __m256i tx = _mm256_srai_epi32(x, 8), ty = _mm256_srai_epi32(y, 8);
        const __m256i ux = _mm256_and_si256(tx, wrap), uy = _mm256_and_si256(ty, wrap);
        // Each column's map offset (below 1 << 14) and texel offset in its
        // tile (below 64) in one 32-bit lane, read two columns at a time: a
        // quarter of the moves from the lanes to scalar registers.
        const __m256i map_at =
            _mm256_add_epi32(_mm256_sll_epi32(_mm256_srli_epi32(uy, 3), stride), _mm256_srli_epi32(ux, 3));
        const __m256i texel_at =
            _mm256_add_epi32(_mm256_slli_epi32(_mm256_and_si256(uy, seven), 3), _mm256_and_si256(ux, seven));
        alignas(32) u64 at[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at),
                           _mm256_or_si256(map_at, _mm256_slli_epi32(texel_at, 16)));
        // The colour words beside them, read as they come (a transparent
        // column's is of no account).
        u64 bytes = 0, words[2] = {0, 0};
        for (u32 i = 0; i < 4; ++i) {
            const u32 lo = static_cast<u32>(at[i]), hi = static_cast<u32>(at[i] >> 32);
            const u32 t0 = chars[map[lo & 0xFFFF] * 64u + (lo >> 16)];
            const u32 t1 = chars[map[hi & 0xFFFF] * 64u + (hi >> 16)];
            bytes |= static_cast<u64>(t0 | t1 << 8) << (16 * i);
            const u32 pair = read16(pal + 2 * std::size_t{t0}) | u32{read16(pal + 2 * std::size_t{t1})} << 16;
            words[i >> 1] |= u64{pair} << (32 * (i & 1));
        }
        std::memcpy(colors + c, words, sizeof words);
        __m128i texels = _mm_cvtsi64_si128(static_cast<long long>(bytes));
        if (!wrap_around) {
            // Without wraparound a coordinate outside 0..size-1 (negative
            // included) is transparent.
            const __m256i inside = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_or_si256(tx, ty), outside),
                                                      _mm256_setzero_si256());
            texels = _mm_and_si128(texels, narrow_to_bytes(_mm256_srli_epi32(inside, 24)));
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + c), texels);
    }
}

}  // namespace gba::kernels_avx2

#pragma GCC pop_options

namespace gba::kernels_avx2 {

bool available() {
    return __builtin_cpu_supports("avx2");
}

}  // namespace gba::kernels_avx2

#else

namespace gba::kernels_avx2 {

bool available() {
    return false;
}
void compose(RowJob&, const compose_detail::LayerStack&, const compose_detail::BlendParams&,
             compose_detail::BlendMode, compose_detail::Source, u32, u8*) {}
void fill_front_two(RowJob&, const compose_detail::LayerStack&) {}
void fill_text_columns(u8*, u32, TextRow, u32) {}
void fill_affine_indices(u8*, const AffineLayerRow&) {}

}  // namespace gba::kernels_avx2

#endif
