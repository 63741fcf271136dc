#pragma once
// Freshly formatted, empty PlayStation memory-card images in the 128 KiB raw
// card-image format.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Writes a blank card image to `path`, replacing any file there. 0 when the
// whole image was written, -1 for a null or empty path or when the file
// could not be written. The image goes to "<path>.tmp" first and is renamed
// over the target, so a failed write leaves an existing card untouched.
int sornet_memcard_format_file(const char* path);

#ifdef __cplusplus
}

namespace halvex::launcher {

inline constexpr size_t kMemcardFrameBytes = 128;
inline constexpr size_t kMemcardBlockBytes = 64 * kMemcardFrameBytes;  // 8,192
inline constexpr size_t kMemcardBytes = 16 * kMemcardBlockBytes;       // 131,072

// Fills `image` (kMemcardBytes) with the blank card: block 0 holds the header
// frame, 15 free directory frames, 20 empty broken-sector frames, zero frames
// and a copy of the header frame; blocks 1 to 15 are erased (0xFF).
void memcard_build_blank_image(uint8_t* image);

}  // namespace halvex::launcher
#endif
