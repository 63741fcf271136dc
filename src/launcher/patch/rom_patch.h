#pragma once
// ROM patching: IPS, IPS32 and BPS patches applied to a ROM image in memory.
// The patched image is returned in a new buffer from malloc/realloc that the
// caller owns and releases with free(). On any failure (bad arguments, a
// malformed, truncated or mismatching patch, an image above the size limit,
// exhausted memory) the result is false, nothing is allocated and *out and
// *out_length keep their values. Nothing is printed: the callers report.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Format codes of ips_detect_format().
enum {
    ROM_PATCH_UNKNOWN = 0,
    ROM_PATCH_IPS = 1,
    ROM_PATCH_IPS32 = 2,
    ROM_PATCH_BPS = 3,
};

// Chooses the format by the patch's magic ("PATCH" or "IPS32": IPS, "BPS1":
// BPS) and applies it; an unknown magic fails.
bool rom_patch_apply(const void* source, size_t source_length, const void* patch, size_t patch_length,
                     uint8_t** out, size_t* out_length);

// IPS ("PATCH" ... "EOF", 3-byte offsets) and IPS32 ("IPS32" ... "EEOF",
// 4-byte offsets). The end marker is optional; records may extend the image,
// the gap being zero-filled; bytes after the end marker are ignored.
bool ips_apply(const void* source, size_t source_length, const void* patch, size_t patch_length,
               uint8_t** out, size_t* out_length);

// BPS ("BPS1"): the patch, source and target CRC-32s and the source size are
// all checked.
bool bps_apply(const void* source, size_t source_length, const void* patch, size_t patch_length,
               uint8_t** out, size_t* out_length);

// ROM_PATCH_* by magic; unknown for a null patch or one shorter than 4 bytes.
int ips_detect_format(const void* patch, size_t patch_length);

#ifdef __cplusplus
}

namespace halvex::launcher {

// The largest patched image any patch may produce. No cartridge of the
// launcher's consoles comes near it; it stops a few bytes of IPS32 offsets or
// a BPS target-size field from asking for gigabytes.
inline constexpr size_t kRomPatchMaxImageBytes = size_t{256} << 20;

// The same appliers with the image limit as a parameter; the C entry points
// pass kRomPatchMaxImageBytes. Tests that apply thousands of hostile patches
// pass a small limit so that oversized images are refused cheaply.
bool rom_patch_apply_limited(const void* source, size_t source_length, const void* patch, size_t patch_length,
                             uint8_t** out, size_t* out_length, size_t max_image);
bool ips_apply_limited(const void* source, size_t source_length, const void* patch, size_t patch_length,
                       uint8_t** out, size_t* out_length, size_t max_image);
bool bps_apply_limited(const void* source, size_t source_length, const void* patch, size_t patch_length,
                       uint8_t** out, size_t* out_length, size_t max_image);

}  // namespace halvex::launcher
#endif
