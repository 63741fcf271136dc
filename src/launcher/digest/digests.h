#pragma once
// CRC-32, SHA-1 and SHA-256 of in-memory buffers for the launcher's C-style
// modules: ROM identity checks and the names of patched-ROM cache files. Thin
// names over the project's one implementation of each (src/common).

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// CRC-32 as in IEEE 802.3 / zlib; 0 for an empty (or null) buffer.
uint32_t sornet_crc32_compute(const void* data, size_t length);

// Write the digest into `digest`; a null `data` counts as an empty buffer and
// a null `digest` makes the call do nothing.
void sornet_sha1_compute(const void* data, size_t length, uint8_t digest[20]);
void sornet_sha256_compute(const void* data, size_t length, uint8_t digest[32]);

// 40 lower-case hexadecimal digits, most significant nibble first, and a
// terminating zero: exactly 41 bytes. Does nothing when either is null.
void sornet_sha1_hex(const uint8_t digest[20], char text[41]);

#ifdef __cplusplus
}
#endif
