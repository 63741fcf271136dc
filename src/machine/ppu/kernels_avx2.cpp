// The kernels on AVX2's lanes, for processors that have AVX2: composition
// (the same code as the narrow kernel, compose_kernel.inc, on lanes twice as
// wide), text layer rows four tiles at a time, rotation-scaling layer rows
// and object rows eight columns at a time with gathers, and the OBJ-window
// row's marks. Only the kernels are compiled for AVX2; everything they call
// that is not inlined keeps the baseline instruction set.

#include <algorithm>
#include <array>
#include <cstring>

#include "machine/ppu/affine_rows.h"
#include "machine/ppu/color.h"
#include "machine/ppu/compose_kernel.h"
#include "machine/ppu/object_rows.h"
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

// The texels of eight columns of an affine row: picture positions from the
// walk's sums, the bytes by dword gathers (aligned, so never past VRAM's
// end; lanes outside the picture or at or past VRAM's end read nothing and
// stay transparent).
struct AffineTexels {
    __m256i x, y;  // the sums at the eight columns
    __m256i pa8, pc8;

    AffineTexels(const AffineRowWalk& w, i32 first_offset) {
        const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        x = _mm256_add_epi32(_mm256_set1_epi32(w.sx + first_offset * w.pa),
                             _mm256_mullo_epi32(step, _mm256_set1_epi32(w.pa)));
        y = _mm256_add_epi32(_mm256_set1_epi32(w.sy + first_offset * w.pc),
                             _mm256_mullo_epi32(step, _mm256_set1_epi32(w.pc)));
        pa8 = _mm256_set1_epi32(w.pa * 8);
        pc8 = _mm256_set1_epi32(w.pc * 8);
    }

    void skip() {
        x = _mm256_add_epi32(x, pa8);
        y = _mm256_add_epi32(y, pc8);
    }

    __m256i next(const AffineRowWalk& w) {
        const __m256i tx = _mm256_add_epi32(_mm256_srai_epi32(x, 8), _mm256_set1_epi32(w.half_w));
        const __m256i ty = _mm256_add_epi32(_mm256_srai_epi32(y, 8), _mm256_set1_epi32(w.half_h));
        x = _mm256_add_epi32(x, pa8);
        y = _mm256_add_epi32(y, pc8);
        const __m256i seven = _mm256_set1_epi32(7);
        __m256i addr = _mm256_add_epi32(
            _mm256_set1_epi32(static_cast<int>(w.base)),
            _mm256_sll_epi32(_mm256_srli_epi32(ty, 3), _mm_cvtsi32_si128(static_cast<int>(w.row_shift))));
        if (w.color256)
            addr = _mm256_add_epi32(
                addr, _mm256_add_epi32(_mm256_slli_epi32(_mm256_srli_epi32(tx, 3), 6),
                                       _mm256_add_epi32(_mm256_slli_epi32(_mm256_and_si256(ty, seven), 3),
                                                        _mm256_and_si256(tx, seven))));
        else
            addr = _mm256_add_epi32(
                addr, _mm256_add_epi32(_mm256_slli_epi32(_mm256_srli_epi32(tx, 3), 5),
                                       _mm256_add_epi32(_mm256_slli_epi32(_mm256_and_si256(ty, seven), 2),
                                                        _mm256_srli_epi32(_mm256_and_si256(tx, seven), 1))));
        // Inside the picture (both coordinates from 0 to below its size) and
        // before the end of VRAM.
        const __m256i zero = _mm256_setzero_si256();
        const __m256i in_picture = _mm256_andnot_si256(
            _mm256_or_si256(
                _mm256_cmpgt_epi32(zero, _mm256_or_si256(tx, ty)),
                _mm256_or_si256(_mm256_cmpgt_epi32(tx, _mm256_set1_epi32(static_cast<int>(w.width) - 1)),
                                _mm256_cmpgt_epi32(ty, _mm256_set1_epi32(static_cast<int>(w.height) - 1)))),
            _mm256_set1_epi32(-1));
        const __m256i inside = _mm256_and_si256(
            in_picture, _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(kVramSize)), addr));
        const __m256i words =
            _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(w.vram),
                                        _mm256_srli_epi32(addr, 2), inside, 4);
        __m256i texel = _mm256_and_si256(
            _mm256_srlv_epi32(words, _mm256_slli_epi32(_mm256_and_si256(addr, _mm256_set1_epi32(3)), 3)),
            _mm256_set1_epi32(0xFF));
        if (!w.color256)
            texel = _mm256_and_si256(
                _mm256_srlv_epi32(texel, _mm256_slli_epi32(_mm256_and_si256(tx, _mm256_set1_epi32(1)), 2)),
                _mm256_set1_epi32(15));
        return texel;
    }
};

// Eight texel nibbles as eight bytes in order.
u64 spread_nibbles(u32 nibbles) {
    u64 x = nibbles;
    x = (x | x << 16) & 0x0000FFFF0000FFFFull;
    x = (x | x << 8) & 0x00FF00FF00FF00FFull;
    return (x | x << 4) & 0x0F0F0F0F0F0F0F0Full;
}

// Eight 32-bit lanes as eight 16-bit ones (each a 16-bit value sign-extended).
__m128i narrow_lanes(__m256i v) {
    const __m256i packed = _mm256_packs_epi32(v, v);
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08));
}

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
        if (row.color256) {
            // Rows that would reach past VRAM's end read as transparent.
            const __m128i at = _mm_add_epi32(_mm_slli_epi32(tile, 6), row_offset);
            const __m128i inside =
                _mm_cmpgt_epi32(_mm_set1_epi32(static_cast<int>(kVramSize - 8 - row.char_base + 1)), at);
            v = _mm256_mask_i32gather_epi64(zero, reinterpret_cast<const long long*>(row.chars), at,
                                            _mm256_cvtepi32_epi64(inside), 1);
        } else {
            // Low and high nibbles interleaved: texel k of each tile in byte k.
            const __m128i raw = _mm_i32gather_epi32(reinterpret_cast<const int*>(row.chars),
                                                    _mm_add_epi32(_mm_slli_epi32(tile, 5), row_offset), 1);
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

// The byte at each lane's VRAM offset, by a gather of the aligned words
// that hold them (so no read passes VRAM's end); 0 where `mask` is clear.
__m256i gather_bytes(const u8* vram, __m256i offset, __m256i mask) {
    const __m256i words = _mm256_mask_i32gather_epi32(
        _mm256_setzero_si256(), reinterpret_cast<const int*>(vram), _mm256_srli_epi32(offset, 2), mask, 4);
    return _mm256_and_si256(
        _mm256_srlv_epi32(words, _mm256_slli_epi32(_mm256_and_si256(offset, _mm256_set1_epi32(3)), 3)),
        _mm256_set1_epi32(0xFF));
}

// Eight 32-bit lanes below 256 as eight bytes.
__m128i narrow_to_bytes(__m256i v) {
    const __m128i halves = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return _mm_packus_epi16(halves, halves);
}

}  // namespace

// Eight columns at a time: the map bytes and then the texels gathered.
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
    const __m256i map = _mm256_set1_epi32(static_cast<int>(row.screen_base));
    const __m256i chars = _mm256_set1_epi32(static_cast<int>(row.char_base));
    const __m128i stride = _mm_cvtsi32_si128(static_cast<int>(row.stride_log2));
    for (u32 c = 0; c < row.width; c += 8, x = _mm256_add_epi32(x, dx8), y = _mm256_add_epi32(y, dy8)) {
        const __m256i tx = _mm256_srai_epi32(x, 8), ty = _mm256_srai_epi32(y, 8);
        // Without wraparound a coordinate outside 0..size-1 (negative
        // included) is transparent.
        const __m256i inside = row.wrap
                                   ? _mm256_set1_epi32(-1)
                                   : _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_or_si256(tx, ty), outside),
                                                        _mm256_setzero_si256());
        const __m256i ux = _mm256_and_si256(tx, wrap), uy = _mm256_and_si256(ty, wrap);
        const __m256i tile = gather_bytes(
            row.vram,
            _mm256_add_epi32(map, _mm256_add_epi32(_mm256_sll_epi32(_mm256_srli_epi32(uy, 3), stride),
                                                   _mm256_srli_epi32(ux, 3))),
            inside);
        const __m256i texel = gather_bytes(
            row.vram,
            _mm256_add_epi32(
                chars, _mm256_add_epi32(_mm256_slli_epi32(tile, 6),
                                        _mm256_add_epi32(_mm256_slli_epi32(_mm256_and_si256(uy, seven), 3),
                                                         _mm256_and_si256(ux, seven)))),
            inside);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + c), narrow_to_bytes(texel));
    }
}

// How many of `count` columns from `behind` on are still open (have fewer
// than two object pixels): none, some or all.
enum class Openness { kNone, kSome, kAll };
Openness openness(const u16* behind, i32 count) {
    const __m256i none = _mm256_set1_epi16(-1);
    const __m256i step = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    bool open = false, closed = false;
    for (i32 j = 0; j < count; j += 16) {
        const __m256i in_row = _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<short>(count - j)), step);
        const __m256i is_open =
            _mm256_cmpeq_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(behind + j)), none);
        open = open || !_mm256_testz_si256(is_open, in_row);
        closed = closed || !_mm256_testc_si256(is_open, in_row);
    }
    return !open ? Openness::kNone : closed ? Openness::kSome : Openness::kAll;
}

// For the walk of a regular object's row at its own size (regular_row_walk
// in objects.cpp: one picture column a drawn column, forwards or backwards,
// on one picture row), the picture row's texels in walking order laid out
// in `picture`, and where in it the first column walked on is (the walk's
// last group reads up to 7 bytes past the picture); null for any other
// walk.
const u8* straight_regular_row(const AffineRowWalk& w, u8* picture) {
    if (w.pc != 0 || (w.pa != 256 && w.pa != -256) || w.half_w != 0 || w.half_h != 0) return nullptr;
    const bool backwards = w.pa < 0;
    const u32 ty = static_cast<u32>(w.sy >> 8), tiles = w.width / 8;
    const u32 row_bytes = w.color256 ? 8 : 4, tile_bytes = w.color256 ? 64 : 32;
    const u32 row_base = w.base + ((ty >> 3) << w.row_shift) + (ty & 7) * row_bytes;
    for (u32 t = 0; t < tiles; ++t) {
        const u32 addr = row_base + t * tile_bytes;
        u64 texels = 0;  // a tile row reaching past VRAM's end reads as transparent
        if (addr + row_bytes <= kVramSize) {
            if (w.color256)
                std::memcpy(&texels, w.vram + addr, 8);
            else
                texels = spread_nibbles(read32(w.vram + addr));
        }
        if (backwards) texels = __builtin_bswap64(texels);
        std::memcpy(picture + 8 * (backwards ? tiles - 1 - t : t), &texels, 8);
    }
    // The first column walked on: picture column sx >> 8, counted from the
    // right edge when walking backwards.
    const u32 from = backwards ? w.width - 1 - static_cast<u32>(w.sx >> 8) : static_cast<u32>(w.sx >> 8);
    return picture + from;
}

// Rows whole groups of eight columns at a time, the last group with the
// columns past the row's end masked off (their values written back as they
// were: the arrays have room past the row), and rows that nothing can
// change any more passed over.
void paint_rows(const ObjectRowJob* rows, u32 count) {
    const __m128i step = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i none = _mm_set1_epi16(-1);
    for (const ObjectRowJob* r = rows; r != rows + count; ++r) {
        const AffineRowWalk& w = r->walk;
        const ObjectPaint& p = r->paint;
        const i32 end = w.first + w.count;
        // The rows come front first: a column that has two object pixels is
        // closed. Where some are, groups with none open are passed over.
        const Openness row_open = openness(p.behind + w.first, w.count);
        if (row_open == Openness::kNone) continue;
        // A regular object's row: the picture row's texels laid out in
        // walking order once, then read eight at a time; an affine one's by
        // gathers.
        alignas(16) u8 picture[64 + 8];
        const u8* laid_out = straight_regular_row(w, picture);
        AffineTexels texels(w, 0);
        // 256 colours: palette words by 32-bit reads from two bytes before
        // each (the colour is the high half, and no read leaves palette
        // RAM). 16 colours: the bank's low and high bytes as two tables.
        const int* palette = reinterpret_cast<const int*>(p.palette - 2);
        __m128i low_bytes = _mm_setzero_si128(), high_bytes = _mm_setzero_si128();
        if (!w.color256) {
            const __m128i even = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1);
            const __m128i odd = _mm_setr_epi8(1, 3, 5, 7, 9, 11, 13, 15, -1, -1, -1, -1, -1, -1, -1, -1);
            const __m128i bank0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.palette));
            const __m128i bank1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.palette + 16));
            low_bytes = _mm_unpacklo_epi64(_mm_shuffle_epi8(bank0, even), _mm_shuffle_epi8(bank1, even));
            high_bytes = _mm_unpacklo_epi64(_mm_shuffle_epi8(bank0, odd), _mm_shuffle_epi8(bank1, odd));
        }
        const __m128i key = _mm_set1_epi16(static_cast<short>(p.key));
        for (i32 j = w.first; j < end; j += 8) {
            __m128i* keys = reinterpret_cast<__m128i*>(p.keys + j);
            __m128i* behind = reinterpret_cast<__m128i*>(p.behind + j);
            __m128i* colors = reinterpret_cast<__m128i*>(p.colors + j);
            const __m128i old_behind = _mm_loadu_si128(behind);
            const __m128i open = _mm_cmpeq_epi16(old_behind, none);
            if (row_open == Openness::kSome && _mm_testz_si128(open, open)) {
                if (!laid_out) texels.skip();
                continue;
            }
            // The eight texels as bytes (and, for gathers of colours, as
            // 32-bit lanes).
            __m128i index;
            __m256i texel32;
            if (laid_out) {
                index = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(laid_out + (j - w.first)));
                if (w.color256) texel32 = _mm256_cvtepu8_epi32(index);
            } else {
                texel32 = texels.next(w);
                index = _mm_packus_epi16(narrow_lanes(texel32), _mm_setzero_si128());
            }
            __m128i color;
            if (w.color256) {
                // The high half shifted down with its sign packs back to itself.
                color = narrow_lanes(_mm256_srai_epi32(_mm256_i32gather_epi32(palette, texel32, 2), 16));
            } else {
                color = _mm_unpacklo_epi8(_mm_shuffle_epi8(low_bytes, index),
                                          _mm_shuffle_epi8(high_bytes, index));
            }
            const __m128i in_row = _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<short>(end - j)), step);
            const __m128i opaque = _mm_and_si128(
                _mm_andnot_si128(_mm_cmpeq_epi16(_mm_cvtepu8_epi16(index), _mm_setzero_si128()), in_row),
                open);
            const __m128i old_keys = _mm_loadu_si128(keys);
            const __m128i front = _mm_and_si128(opaque, _mm_cmpeq_epi16(old_keys, none));
            _mm_storeu_si128(keys, _mm_blendv_epi8(old_keys, key, front));
            _mm_storeu_si128(colors, _mm_blendv_epi8(_mm_loadu_si128(colors), color, front));
            _mm_storeu_si128(behind, _mm_blendv_epi8(old_behind, key, _mm_andnot_si128(front, opaque)));
        }
    }
}

void mark_rows(const ObjectRowJob* rows, u32 count) {
    const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (const ObjectRowJob* r = rows; r != rows + count; ++r) {
        const AffineRowWalk& w = r->walk;
        AffineTexels texels(w, 0);
        const i32 end = w.first + w.count;
        for (i32 j = w.first; j < end; j += 8) {
            u64 old;
            std::memcpy(&old, r->marks + j, 8);
            if (old == 0x0101010101010101ull) {  // all eight marked already
                texels.skip();
                continue;
            }
            const __m256i texel = texels.next(w);
            const __m256i in_row = _mm256_cmpgt_epi32(_mm256_set1_epi32(end - j), step);
            const __m256i opaque32 =
                _mm256_andnot_si256(_mm256_cmpeq_epi32(texel, _mm256_setzero_si256()), in_row);
            // One byte per column, 1 where the texel is opaque.
            const __m128i bytes =
                _mm_and_si128(_mm_packs_epi16(narrow_lanes(opaque32), _mm_setzero_si128()), _mm_set1_epi8(1));
            u64 marks;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(&marks), bytes);
            old |= marks;
            std::memcpy(r->marks + j, &old, 8);
        }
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
             compose_detail::BlendMode, compose_detail::Source, u32) {}
void fill_front_two(RowJob&, const compose_detail::LayerStack&) {}
void write_rgb(const u16*, u32, u8*) {}
void paint_rows(const ObjectRowJob*, u32) {}
void mark_rows(const ObjectRowJob*, u32) {}
void fill_text_columns(u8*, u32, TextRow, u32) {}
void fill_affine_indices(u8*, const AffineLayerRow&) {}

}  // namespace gba::kernels_avx2

#endif
