// The object rows on AVX2's lanes, for processors that have AVX2: sixteen
// columns at a time, their texels laid out from a regular object's tile rows
// or gathered along an affine object's walk, then landed in the object line
// buffer (or marked in the OBJ-window row) with masks, the columns past the
// row's end written back as they were.

#include <algorithm>
#include <cstring>

#include "machine/ppu/object_rows.h"
#include "machine/ppu/row_job.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2")

namespace gba::kernels_avx2 {
namespace {

u32 tile_row32(const u8* vram, u32 addr) {
    return addr + 4 <= kVramSize ? read32(vram + addr) : 0;
}
u64 tile_row64(const u8* vram, u32 addr) {
    u64 v = 0;
    if (addr + 8 <= kVramSize) std::memcpy(&v, vram + addr, 8);
    return v;
}

// A regular object's picture row as drawn (mirrored with the horizontal
// flip) into picture[0 .. 8 * kTiles), the bytes after it up to the next 16
// zero. kChecked: some tile row of it may reach past VRAM's end (and reads
// as transparent).
template <u32 kTiles, bool kColor256, bool kChecked>
void lay_out_regular_row(const ObjectRowJob& r, const u8* vram, u8* picture) {
    constexpr u32 kChunks = (kTiles + 1) / 2;  // 16 texels a chunk
    auto row32 = [&](u32 t) {
        return kChecked ? tile_row32(vram, r.row_addr + t * 32) : read32(vram + r.row_addr + t * 32);
    };
    auto row64 = [&](u32 t) {
        if (kChecked) return static_cast<long long>(tile_row64(vram, r.row_addr + t * 64));
        long long v;
        std::memcpy(&v, vram + r.row_addr + t * 64, 8);
        return v;
    };
    __m128i chunk[kChunks];
    if constexpr (kColor256) {
        for (u32 c = 0; c < kChunks; ++c)
            chunk[c] = _mm_set_epi64x(2 * c + 1 < kTiles ? row64(2 * c + 1) : 0, row64(2 * c));
    } else {
        // Four tile rows of eight nibbles at a time, low nibble first.
        const __m128i nibble = _mm_set1_epi8(15);
        for (u32 q = 0; 4 * q < kTiles; ++q) {
            __m128i v = _mm_cvtsi32_si128(static_cast<int>(row32(4 * q)));
            if constexpr (kTiles >= 2) v = _mm_insert_epi32(v, static_cast<int>(row32(4 * q + 1)), 1);
            if constexpr (kTiles >= 4) {
                v = _mm_insert_epi32(v, static_cast<int>(row32(4 * q + 2)), 2);
                v = _mm_insert_epi32(v, static_cast<int>(row32(4 * q + 3)), 3);
            }
            const __m128i low = _mm_and_si128(v, nibble), high = _mm_and_si128(_mm_srli_epi16(v, 4), nibble);
            chunk[2 * q] = _mm_unpacklo_epi8(low, high);
            if constexpr (kTiles >= 4) chunk[2 * q + 1] = _mm_unpackhi_epi8(low, high);
        }
    }
    __m128i* out = reinterpret_cast<__m128i*>(picture);
    if (!r.hflip) {
        for (u32 c = 0; c < kChunks; ++c) _mm_store_si128(out + c, chunk[c]);
        return;
    }
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    if constexpr (kTiles == 1) {
        // Eight texels: reversed they come in the high half.
        _mm_store_si128(out, _mm_srli_si128(_mm_shuffle_epi8(chunk[0], reverse), 8));
    } else {
        for (u32 c = 0; c < kChunks; ++c)
            _mm_store_si128(out + c, _mm_shuffle_epi8(chunk[kChunks - 1 - c], reverse));
    }
}

template <u32 kTiles, bool kColor256>
void lay_out_regular_row(const ObjectRowJob& r, const u8* vram, u8* picture) {
    constexpr u32 kTileBytes = kColor256 ? 64 : 32, kRowBytes = kColor256 ? 8 : 4;
    if (r.row_addr + (kTiles - 1) * kTileBytes + kRowBytes <= kVramSize)
        lay_out_regular_row<kTiles, kColor256, false>(r, vram, picture);
    else
        lay_out_regular_row<kTiles, kColor256, true>(r, vram, picture);
}

template <bool kColor256>
void lay_out_regular_row(const ObjectRowJob& r, const u8* vram, u8* picture) {
    switch (r.tiles) {
        case 1:
            return lay_out_regular_row<1, kColor256>(r, vram, picture);
        case 2:
            return lay_out_regular_row<2, kColor256>(r, vram, picture);
        case 4:
            return lay_out_regular_row<4, kColor256>(r, vram, picture);
        default:
            return lay_out_regular_row<8, kColor256>(r, vram, picture);
    }
}

// The texels of an affine row, sixteen painted columns at a time from the
// first on: picture positions from the walk's sums, the bytes read at them
// (lanes past the row, outside the picture or at or past VRAM's end read
// nothing and stay transparent).
template <bool kColor256>
class AffineTexels {
public:
    explicit AffineTexels(const ObjectRowJob& r) : count_(r.count) {
        const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        x_ = _mm256_add_epi32(_mm256_set1_epi32(r.sx), _mm256_mullo_epi32(step, _mm256_set1_epi32(r.pa)));
        y_ = _mm256_add_epi32(_mm256_set1_epi32(r.sy), _mm256_mullo_epi32(step, _mm256_set1_epi32(r.pc)));
        pa8_ = _mm256_set1_epi32(r.pa * 8);
        pc8_ = _mm256_set1_epi32(r.pc * 8);
        half_w_ = _mm256_set1_epi32(r.width / 2);
        half_h_ = _mm256_set1_epi32(r.height / 2);
        last_x_ = _mm256_set1_epi32(r.width - 1);
        last_y_ = _mm256_set1_epi32(r.height - 1);
        base_ = _mm256_set1_epi32(static_cast<int>(r.base));
        shift_ = _mm_cvtsi32_si128(r.row_shift);
        // Texels can be outside the picture, or reach past VRAM's end, only
        // where the row was not narrowed to the picture or the picture's last
        // row of tiles ends past VRAM.
        const u32 last_row = static_cast<u32>(r.height / 8 - 1) << r.row_shift;
        const u32 picture_end = r.base + last_row + static_cast<u32>(r.width / 8) * (kColor256 ? 64 : 32);
        checked_ = !r.inside || picture_end > kVramSize;
    }

    // Painted columns k .. k + 15 as bytes.
    __m128i next(const u8* vram, i32 k) {
        const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i a = eight(vram, _mm256_cmpgt_epi32(_mm256_set1_epi32(count_ - k), step));
        const __m256i b = eight(vram, _mm256_cmpgt_epi32(_mm256_set1_epi32(count_ - k - 8), step));
        const __m256i halves = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
        return _mm_packus_epi16(_mm256_castsi256_si128(halves), _mm256_extracti128_si256(halves, 1));
    }

private:
    // The next eight columns' texels as 32-bit lanes, those outside `live` 0.
    __m256i eight(const u8* vram, __m256i live) {
        const __m256i tx = _mm256_add_epi32(_mm256_srai_epi32(x_, 8), half_w_);
        const __m256i ty = _mm256_add_epi32(_mm256_srai_epi32(y_, 8), half_h_);
        x_ = _mm256_add_epi32(x_, pa8_);
        y_ = _mm256_add_epi32(y_, pc8_);
        const __m256i seven = _mm256_set1_epi32(7);
        const __m256i row = _mm256_add_epi32(base_, _mm256_sll_epi32(_mm256_srli_epi32(ty, 3), shift_));
        __m256i addr;
        if constexpr (kColor256) {
            addr = _mm256_add_epi32(
                row, _mm256_add_epi32(_mm256_slli_epi32(_mm256_srli_epi32(tx, 3), 6),
                                      _mm256_add_epi32(_mm256_slli_epi32(_mm256_and_si256(ty, seven), 3),
                                                       _mm256_and_si256(tx, seven))));
        } else {
            // The byte, then its high nibble for an odd column.
            addr = _mm256_add_epi32(
                row, _mm256_add_epi32(_mm256_slli_epi32(_mm256_srli_epi32(tx, 3), 5),
                                      _mm256_add_epi32(_mm256_slli_epi32(_mm256_and_si256(ty, seven), 2),
                                                       _mm256_srli_epi32(_mm256_and_si256(tx, seven), 1))));
        }
        if (checked_) {
            const __m256i zero = _mm256_setzero_si256();
            const __m256i outside = _mm256_or_si256(
                _mm256_cmpgt_epi32(zero, _mm256_or_si256(tx, ty)),
                _mm256_or_si256(_mm256_cmpgt_epi32(tx, last_x_), _mm256_cmpgt_epi32(ty, last_y_)));
            live = _mm256_and_si256(_mm256_andnot_si256(outside, live),
                                    _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(kVramSize)), addr));
        }
        // The bytes read one at a time (eight loads cost less than a gather
        // on several processors), a lane that is not live from VRAM's first
        // byte and cleared.
        alignas(32) u32 at[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), _mm256_and_si256(addr, live));
        u64 bytes = 0;
        for (u32 i = 0; i < 8; ++i) bytes |= static_cast<u64>(vram[at[i]]) << (8 * i);
        const __m256i texels =
            _mm256_and_si256(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(bytes))), live);
        if constexpr (kColor256) return texels;
        return _mm256_and_si256(
            _mm256_srlv_epi32(texels, _mm256_slli_epi32(_mm256_and_si256(tx, _mm256_set1_epi32(1)), 2)),
            _mm256_set1_epi32(15));
    }

    i32 count_;
    bool checked_;
    __m256i x_, y_, pa8_, pc8_, half_w_, half_h_, last_x_, last_y_, base_;
    __m128i shift_;
};

// A regular row's texels, laid out once and read sixteen at a time.
class RegularTexels {
public:
    RegularTexels(const ObjectRowJob& r, const u8* vram) {
        if (r.color256)
            lay_out_regular_row<true>(r, vram, picture_);
        else
            lay_out_regular_row<false>(r, vram, picture_);
        skip_ = r.skip;
    }
    __m128i next(const u8*, i32 k) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(picture_ + skip_ + k));
    }

private:
    // 64 texels at most, read up to 15 past the last painted one.
    alignas(16) u8 picture_[64 + 16];
    u32 skip_;
};

// The colours of sixteen texels of a row: 256 colours by gathers (32-bit
// reads from two bytes before each colour word, whose high half it is, so
// that no read leaves palette RAM); 16 colours from the bank's low and
// high bytes as two tables.
template <bool kColor256>
class ObjectColors {
public:
    explicit ObjectColors(const u8* palette) : palette_(palette) {
        if constexpr (!kColor256) {
            const __m128i even = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1);
            const __m128i odd = _mm_setr_epi8(1, 3, 5, 7, 9, 11, 13, 15, -1, -1, -1, -1, -1, -1, -1, -1);
            const __m128i bank0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(palette));
            const __m128i bank1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(palette + 16));
            low_ = _mm_unpacklo_epi64(_mm_shuffle_epi8(bank0, even), _mm_shuffle_epi8(bank1, even));
            high_ = _mm_unpacklo_epi64(_mm_shuffle_epi8(bank0, odd), _mm_shuffle_epi8(bank1, odd));
        }
    }
    __m256i of(__m128i texels) const {
        if constexpr (kColor256) {
            const int* at = reinterpret_cast<const int*>(palette_ - 2);
            const __m256i a = _mm256_i32gather_epi32(at, _mm256_cvtepu8_epi32(texels), 2);
            const __m256i b = _mm256_i32gather_epi32(at, _mm256_cvtepu8_epi32(_mm_srli_si128(texels, 8)), 2);
            // The high halves shifted down with their signs pack back to themselves.
            return _mm256_permute4x64_epi64(
                _mm256_packs_epi32(_mm256_srai_epi32(a, 16), _mm256_srai_epi32(b, 16)), 0xD8);
        } else {
            const __m128i low = _mm_shuffle_epi8(low_, texels), high = _mm_shuffle_epi8(high_, texels);
            return _mm256_setr_m128i(_mm_unpacklo_epi8(low, high), _mm_unpackhi_epi8(low, high));
        }
    }

private:
    const u8* palette_;
    __m128i low_, high_;
};

template <bool kColor256, class Texels>
void paint_row(const ObjectLanes& l, const ObjectRowJob& r, Texels&& texels) {
    const ObjectColors<kColor256> colors(l.pal + r.palette);
    const __m256i none = _mm256_set1_epi16(-1);
    const __m256i step = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m256i key = _mm256_set1_epi16(static_cast<short>(r.key));
    for (i32 k = 0; k < r.count; k += 16) {
        const __m128i index = texels.next(l.vram, k);
        __m256i* keys = reinterpret_cast<__m256i*>(l.keys + r.col + k);
        __m256i* behind = reinterpret_cast<__m256i*>(l.behind + r.col + k);
        __m256i* out = reinterpret_cast<__m256i*>(l.colors + r.col + k);
        const __m256i in_row = _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<short>(r.count - k)), step);
        const __m256i old_behind = _mm256_loadu_si256(behind);
        // Opaque texels of columns with fewer than two object pixels.
        const __m256i opaque = _mm256_and_si256(
            _mm256_andnot_si256(_mm256_cmpeq_epi16(_mm256_cvtepu8_epi16(index), _mm256_setzero_si256()),
                                in_row),
            _mm256_cmpeq_epi16(old_behind, none));
        if (_mm256_testz_si256(opaque, opaque)) continue;
        const __m256i old_keys = _mm256_loadu_si256(keys);
        const __m256i front = _mm256_and_si256(opaque, _mm256_cmpeq_epi16(old_keys, none));
        _mm256_storeu_si256(keys, _mm256_blendv_epi8(old_keys, key, front));
        _mm256_storeu_si256(out, _mm256_blendv_epi8(_mm256_loadu_si256(out), colors.of(index), front));
        _mm256_storeu_si256(behind, _mm256_blendv_epi8(old_behind, key, _mm256_andnot_si256(front, opaque)));
    }
}

template <class Texels>
void mark_row(bool* marks, const u8* vram, const ObjectRowJob& r, Texels&& texels) {
    const __m128i step = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (i32 k = 0; k < r.count; k += 16) {
        const __m128i index = texels.next(vram, k);
        const __m128i in_row =
            _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(std::min(r.count - k, 16))), step);
        const __m128i opaque = _mm_andnot_si128(_mm_cmpeq_epi8(index, _mm_setzero_si128()), in_row);
        __m128i* at = reinterpret_cast<__m128i*>(marks + r.col + k);
        _mm_storeu_si128(at, _mm_or_si128(_mm_loadu_si128(at), _mm_and_si128(opaque, _mm_set1_epi8(1))));
    }
}

}  // namespace

void paint_rows(const ObjectLanes& lanes, const ObjectRowJob* rows, u32 count) {
    for (const ObjectRowJob* r = rows; r != rows + count; ++r) {
        if (r->affine) {
            if (r->color256)
                paint_row<true>(lanes, *r, AffineTexels<true>(*r));
            else
                paint_row<false>(lanes, *r, AffineTexels<false>(*r));
        } else if (r->color256) {
            paint_row<true>(lanes, *r, RegularTexels(*r, lanes.vram));
        } else {
            paint_row<false>(lanes, *r, RegularTexels(*r, lanes.vram));
        }
    }
}

void mark_rows(bool* marks, const u8* vram, const ObjectRowJob* rows, u32 count) {
    for (const ObjectRowJob* r = rows; r != rows + count; ++r) {
        if (!r->affine)
            mark_row(marks, vram, *r, RegularTexels(*r, vram));
        else if (r->color256)
            mark_row(marks, vram, *r, AffineTexels<true>(*r));
        else
            mark_row(marks, vram, *r, AffineTexels<false>(*r));
    }
}

}  // namespace gba::kernels_avx2

#pragma GCC pop_options

#else

namespace gba::kernels_avx2 {

void paint_rows(const ObjectLanes&, const ObjectRowJob*, u32) {}
void mark_rows(bool*, const u8*, const ObjectRowJob*, u32) {}

}  // namespace gba::kernels_avx2

#endif
