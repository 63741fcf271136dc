#pragma once
// CRC-32 as in IEEE 802.3 / zlib: reflected polynomial 0xEDB88320, start value
// 0xFFFFFFFF, result inverted. 0 for an empty input.

#include <cstdint>

namespace halvex::common {

std::uint32_t crc32(const void* data, std::uint64_t len);

// Continues a CRC-32 over the next piece of a message: start with crc = 0
// (the CRC of nothing) and feed the pieces in order; the result equals
// crc32() of the pieces joined. A null `data` adds nothing.
std::uint32_t crc32_update(std::uint32_t crc, const void* data, std::uint64_t len);

}  // namespace halvex::common
