/*
 * Computes CRC-32 eight bytes per step from tables built at compile time, then takes the last zero
 * to seven bytes singly. The one-shot call is the incremental one started from 0, so both agree.
 */
#include "common/crc32.h"

#include <array>

namespace halvex::common {
namespace {

using Table = std::array<std::uint32_t, 256>;

constexpr Table make_table() {
    Table t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    return t;
}

// kTable is the standard byte-at-a-time table; kSlices[k] advances a CRC over
// a byte followed by k zero bytes, so eight input bytes fold in one step.
constexpr Table kTable = make_table();

constexpr std::array<Table, 8> make_slices() {
    std::array<Table, 8> s{};
    s[0] = kTable;
    for (int k = 1; k < 8; ++k)
        for (int i = 0; i < 256; ++i) s[k][i] = (s[k - 1][i] >> 8) ^ kTable[s[k - 1][i] & 0xFF];
    return s;
}

constexpr std::array<Table, 8> kSlices = make_slices();

}  // namespace

std::uint32_t crc32(const void* data, std::uint64_t len) {
    return crc32_update(0, data, len);
}

std::uint32_t crc32_update(std::uint32_t crc, const void* data, std::uint64_t len) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (!p) return crc;
    // Undoes the inversion that ended the previous call, which lets pieces chain; with len 0 the
    // two inversions cancel and crc comes back unchanged.
    std::uint32_t c = crc ^ 0xFFFFFFFFu;
    for (; len >= 8; len -= 8, p += 8) {
        const std::uint32_t lo = c ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                      std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
        // p[0] has seven bytes after it and so takes table 7, while p[7] has none and takes table
        // 0. The old 32-bit CRC is used up by the first four bytes.
        c = kSlices[7][lo & 0xFF] ^ kSlices[6][(lo >> 8) & 0xFF] ^ kSlices[5][(lo >> 16) & 0xFF] ^
            kSlices[4][lo >> 24] ^ kSlices[3][p[4]] ^ kSlices[2][p[5]] ^ kSlices[1][p[6]] ^ kSlices[0][p[7]];
    }
    for (; len; --len, ++p) c = (c >> 8) ^ kTable[(c ^ *p) & 0xFF];
    return c ^ 0xFFFFFFFFu;
}

}  // namespace halvex::common
