#pragma once
// The 40-byte ROM identity field of a state: the caller's SHA-1 text up to
// its first NUL, at most 40 characters, zero-padded; all zero when the
// caller gives none. Compared byte for byte, so the spelling counts.

#include <cstring>

#include "debug/state/state_format.h"

namespace halvex::debug {

struct RomIdentity {
    unsigned char bytes[state_format::kIdentityBytes] = {};
    bool present = false;  // the caller gave a non-empty SHA-1
};

inline RomIdentity rom_identity(const char* sha1) {
    RomIdentity id;
    if (sha1 == nullptr || sha1[0] == '\0') return id;
    id.present = true;
    const std::size_t n = ::strnlen(sha1, sizeof id.bytes);
    std::memcpy(id.bytes, sha1, n);
    return id;
}

}  // namespace halvex::debug
