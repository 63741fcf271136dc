// IPS and IPS32 patches: a magic, then records of {offset, size, data} or,
// with size 0, {offset, 0, run length, fill byte}, until an end marker or the
// end of the file. Multi-byte numbers are big-endian.

#include <algorithm>
#include <cstring>

#include "launcher/patch/malloc_buffer.h"
#include "launcher/patch/rom_patch.h"

namespace halvex::launcher {
namespace {

constexpr std::size_t kMagicLength = 5;
// An empty source starts from this much room; the image grows by doubling.
constexpr std::size_t kEmptySourceCapacity = 4096;

struct IpsVariant {
    const char* magic;
    std::size_t offset_bytes;
    const char* end_marker;
    std::size_t end_marker_length;
};

constexpr IpsVariant kIps{"PATCH", 3, "EOF", 3};
constexpr IpsVariant kIps32{"IPS32", 4, "EEOF", 4};

std::size_t read_be(const std::uint8_t* p, std::size_t bytes) {
    std::size_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

bool ips_apply_limited(const void* source, size_t source_length, const void* patch, size_t patch_length,
                       uint8_t** out, size_t* out_length, size_t max_image) {
    if (out == nullptr || out_length == nullptr) return false;
    if (source_length != 0 && source == nullptr) return false;
    if (patch == nullptr || patch_length <= 4) return false;
    const auto* p = static_cast<const std::uint8_t*>(patch);
    const IpsVariant* variant = nullptr;
    if (patch_length >= kMagicLength && std::memcmp(p, kIps.magic, kMagicLength) == 0) {
        variant = &kIps;
    } else if (patch_length >= kMagicLength && std::memcmp(p, kIps32.magic, kMagicLength) == 0) {
        variant = &kIps32;
    } else {
        return false;
    }
    const std::size_t marker_length = variant->end_marker_length;
    if (patch_length < kMagicLength + marker_length) return false;
    // The image never shrinks, so a source above the limit cannot be patched.
    if (source_length > max_image) return false;

    MallocBuffer image;
    std::size_t capacity = source_length != 0 ? source_length : kEmptySourceCapacity;
    if (!image.resize(capacity)) return false;
    if (source_length != 0) std::memcpy(image.data(), source, source_length);
    std::size_t length = source_length;

    std::size_t pos = kMagicLength;
    for (;;) {
        // Here at least marker_length bytes remain.
        if (std::memcmp(p + pos, variant->end_marker, marker_length) == 0) break;
        if (patch_length - pos < variant->offset_bytes + 2) return false;
        const std::size_t offset = read_be(p + pos, variant->offset_bytes);
        pos += variant->offset_bytes;
        const std::size_t size = read_be(p + pos, 2);
        pos += 2;

        const std::uint8_t* data = nullptr;
        std::size_t count = 0;
        std::uint8_t fill = 0;
        if (size != 0) {
            if (patch_length - pos < size) return false;
            data = p + pos;
            count = size;
            pos += size;
        } else {
            if (patch_length - pos < 3) return false;
            count = read_be(p + pos, 2);
            fill = p[pos + 2];
            pos += 3;
        }

        // offset < 2^32 and count < 2^16: the sum cannot wrap.
        const std::size_t end = offset + count;
        if (end > max_image) return false;
        if (end > capacity) {
            std::size_t grown = capacity;
            while (grown < end) grown *= 2;
            grown = std::min(grown, max_image);
            if (!image.resize(grown)) return false;
            capacity = grown;
        }
        if (end > length) {
            std::memset(image.data() + length, 0, end - length);
            length = end;
        }
        if (data != nullptr) {
            std::memcpy(image.data() + offset, data, count);
        } else {
            std::memset(image.data() + offset, fill, count);
        }

        // Too few bytes left for an end marker: the marker is optional.
        if (patch_length - pos < marker_length) break;
    }

    *out = image.release();
    *out_length = length;
    return true;
}

}  // namespace halvex::launcher

extern "C" bool ips_apply(const void* source, size_t source_length, const void* patch, size_t patch_length,
                          uint8_t** out, size_t* out_length) {
    return halvex::launcher::ips_apply_limited(source, source_length, patch, patch_length, out, out_length,
                                               halvex::launcher::kRomPatchMaxImageBytes);
}
