#pragma once
// CRC-32 as in IEEE 802.3 / zlib: reflected polynomial 0xEDB88320, start value
// 0xFFFFFFFF, result inverted. 0 for an empty input.

#include <cstdint>

namespace halvex::common {

std::uint32_t crc32(const void* data, std::uint64_t len);

}  // namespace halvex::common
