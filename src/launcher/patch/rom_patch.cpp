/*
 * Picks the patch format from the leading magic bytes and hands the whole job to the BPS or the
 * IPS applier, whose result is returned unchanged.
 */
#include "launcher/patch/rom_patch.h"

#include <cstring>

namespace halvex::launcher {
namespace {

// The length is compared first, so memcmp never reads past a short patch; `patch` itself must not
// be null.
bool starts_with(const void* patch, size_t patch_length, const char* magic) {
    const std::size_t n = std::strlen(magic);
    return patch_length >= n && std::memcmp(patch, magic, n) == 0;
}

}  // namespace

bool rom_patch_apply_limited(const void* source, size_t source_length, const void* patch, size_t patch_length,
                             uint8_t** out, size_t* out_length, size_t max_image) {
    // A null or very short patch skips the magic tests and falls through to the IPS applier, which
    // rejects it without touching the outputs.
    if (patch != nullptr && patch_length >= 4 && !starts_with(patch, patch_length, "PATCH") &&
        !starts_with(patch, patch_length, "IPS32") && starts_with(patch, patch_length, "BPS1"))
        return bps_apply_limited(source, source_length, patch, patch_length, out, out_length, max_image);
    // The IPS applier refuses everything that is not IPS or IPS32.
    return ips_apply_limited(source, source_length, patch, patch_length, out, out_length, max_image);
}

}  // namespace halvex::launcher

extern "C" bool rom_patch_apply(const void* source, size_t source_length, const void* patch,
                                size_t patch_length, uint8_t** out, size_t* out_length) {
    return halvex::launcher::rom_patch_apply_limited(source, source_length, patch, patch_length, out,
                                                     out_length, halvex::launcher::kRomPatchMaxImageBytes);
}

extern "C" int ips_detect_format(const void* patch, size_t patch_length) {
    using halvex::launcher::starts_with;
    if (patch == nullptr || patch_length < 4) return ROM_PATCH_UNKNOWN;
    if (starts_with(patch, patch_length, "PATCH")) return ROM_PATCH_IPS;
    if (starts_with(patch, patch_length, "IPS32")) return ROM_PATCH_IPS32;
    // Four bytes suffice here, so a bare "BPS1" is reported as BPS although bps_apply_limited
    // needs at least 19 bytes.
    if (starts_with(patch, patch_length, "BPS1")) return ROM_PATCH_BPS;
    return ROM_PATCH_UNKNOWN;
}
