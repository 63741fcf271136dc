/*
 * Gives the shared hash and hex routines C linkage and copies their results into the caller's
 * arrays.
 */
#include "launcher/digest/digests.h"

#include <algorithm>

#include "common/crc32.h"
#include "common/hex.h"
#include "common/sha1.h"
#include "common/sha256.h"

extern "C" uint32_t sornet_crc32_compute(const void* data, size_t length) {
    return halvex::common::crc32(data, length);
}

// The 20 in the parameter is not enforced: an array parameter is a plain pointer in C++, so the
// caller must supply the full room. The same holds for the other digest and text arguments.
extern "C" void sornet_sha1_compute(const void* data, size_t length, uint8_t digest[20]) {
    if (digest == nullptr) return;
    const auto d = halvex::common::sha1(data, length);
    std::copy(d.bytes.begin(), d.bytes.end(), digest);
}

extern "C" void sornet_sha256_compute(const void* data, size_t length, uint8_t digest[32]) {
    if (digest == nullptr) return;
    const auto d = halvex::common::sha256(data, length);
    std::copy(d.bytes.begin(), d.bytes.end(), digest);
}

extern "C" void sornet_sha1_hex(const uint8_t digest[20], char text[41]) {
    if (digest == nullptr || text == nullptr) return;
    halvex::common::hex_lower(digest, 20, text);
}
