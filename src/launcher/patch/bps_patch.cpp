// BPS patches: "BPS1", the source, target and metadata sizes as variable-length
// numbers, the metadata, the actions, then the source, target and patch
// CRC-32s (little-endian) in the last 12 bytes.

#include <cstring>

#include "common/crc32.h"
#include "launcher/patch/malloc_buffer.h"
#include "launcher/patch/rom_patch.h"

namespace halvex::launcher {
namespace {

constexpr std::size_t kFooterLength = 12;
// The magic, three one-byte numbers and the footer make the smallest patch.
constexpr std::size_t kMinPatchLength = 19;
constexpr int kMaxNumberBytes = 10;

enum Action { kSourceRead = 0, kTargetRead = 1, kSourceCopy = 2, kTargetCopy = 3 };

std::uint32_t read_le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// Reads one variable-length number from p[pos, end). Each byte adds its low
// seven bits times the weight; bit 7 ends the number; otherwise the weight
// grows by 128 and is added once more. False on running into `end`, on 64-bit
// overflow, or when ten bytes did not end the number.
bool read_number(const std::uint8_t* p, std::size_t& pos, std::size_t end, std::uint64_t& value) {
    std::uint64_t v = 0;
    std::uint64_t weight = 1;
    for (int i = 0; i < kMaxNumberBytes; ++i) {
        if (pos >= end) return false;
        const std::uint8_t b = p[pos++];
        std::uint64_t add = 0;
        if (__builtin_mul_overflow(std::uint64_t{b & 0x7Fu}, weight, &add)) return false;
        if (__builtin_add_overflow(v, add, &v)) return false;
        if (b & 0x80) {
            value = v;
            return true;
        }
        if (__builtin_mul_overflow(weight, std::uint64_t{128}, &weight)) return false;
        if (__builtin_add_overflow(v, weight, &v)) return false;
    }
    return false;
}

// Moves a copy cursor by a signed offset number (bit 0 the sign, the rest the
// magnitude); false when it would go below 0 or overflow.
bool move_cursor(std::uint64_t& cursor, std::uint64_t encoded) {
    const std::uint64_t magnitude = encoded >> 1;
    if (encoded & 1) {
        if (magnitude > cursor) return false;
        cursor -= magnitude;
        return true;
    }
    return !__builtin_add_overflow(cursor, magnitude, &cursor);
}

}  // namespace

bool bps_apply_limited(const void* source, size_t source_length, const void* patch, size_t patch_length,
                       uint8_t** out, size_t* out_length, size_t max_image) {
    if (out == nullptr || out_length == nullptr) return false;
    if (source_length != 0 && source == nullptr) return false;
    if (patch == nullptr || patch_length < kMinPatchLength) return false;
    const auto* p = static_cast<const std::uint8_t*>(patch);
    const auto* src = static_cast<const std::uint8_t*>(source);
    if (std::memcmp(p, "BPS1", 4) != 0) return false;

    const std::size_t footer = patch_length - kFooterLength;
    if (common::crc32(p, patch_length - 4) != read_le32(p + patch_length - 4)) return false;
    if (common::crc32(src, source_length) != read_le32(p + footer)) return false;
    const std::uint32_t target_crc = read_le32(p + footer + 4);

    std::size_t pos = 4;
    std::uint64_t source_size = 0, target_size = 0, metadata_size = 0;
    if (!read_number(p, pos, footer, source_size) || !read_number(p, pos, footer, target_size) ||
        !read_number(p, pos, footer, metadata_size))
        return false;
    if (source_size != source_length) return false;
    if (metadata_size > footer - pos) return false;
    pos += static_cast<std::size_t>(metadata_size);
    if (target_size > max_image) return false;

    const auto target_length = static_cast<std::size_t>(target_size);
    MallocBuffer target;
    if (!target.resize(target_length)) return false;
    std::uint8_t* dst = target.data();

    std::size_t written = 0;
    std::uint64_t source_cursor = 0;
    std::uint64_t target_cursor = 0;
    while (written < target_length) {
        std::uint64_t action = 0;
        if (!read_number(p, pos, footer, action)) return false;
        // length <= remaining output <= the image limit, so the sums below
        // cannot wrap.
        const std::uint64_t length64 = (action >> 2) + 1;
        if (length64 > target_length - written) return false;
        const auto length = static_cast<std::size_t>(length64);
        switch (action & 3) {
            case kSourceRead:
                if (written + length > source_length) return false;
                std::memcpy(dst + written, src + written, length);
                break;
            case kTargetRead:
                if (length > footer - pos) return false;
                std::memcpy(dst + written, p + pos, length);
                pos += length;
                break;
            case kSourceCopy: {
                std::uint64_t offset = 0;
                if (!read_number(p, pos, footer, offset) || !move_cursor(source_cursor, offset)) return false;
                if (source_cursor > source_length || length > source_length - source_cursor) return false;
                std::memcpy(dst + written, src + source_cursor, length);
                source_cursor += length;
                break;
            }
            case kTargetCopy: {
                std::uint64_t offset = 0;
                if (!read_number(p, pos, footer, offset) || !move_cursor(target_cursor, offset)) return false;
                // Only bytes already written may be read.
                if (target_cursor >= written) return false;
                // Byte by byte, a run that overlaps its own output repeats the
                // last (distance) bytes; copying in chunks of that distance
                // gives the same bytes.
                const auto distance = static_cast<std::size_t>(written - target_cursor);
                const auto from = static_cast<std::size_t>(target_cursor);
                for (std::size_t done = 0; done < length;) {
                    const std::size_t chunk = length - done < distance ? length - done : distance;
                    std::memcpy(dst + written + done, dst + from + done, chunk);
                    done += chunk;
                }
                target_cursor += length;
                break;
            }
        }
        written += length;
    }
    if (pos != footer) return false;
    if (common::crc32(dst, target_length) != target_crc) return false;

    *out = target.release();
    *out_length = target_length;
    return true;
}

}  // namespace halvex::launcher

extern "C" bool bps_apply(const void* source, size_t source_length, const void* patch, size_t patch_length,
                          uint8_t** out, size_t* out_length) {
    return halvex::launcher::bps_apply_limited(source, source_length, patch, patch_length, out, out_length,
                                               halvex::launcher::kRomPatchMaxImageBytes);
}
