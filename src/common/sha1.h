#pragma once
// SHA-1 (FIPS 180-4), used to identify ROM and BIOS dumps.

#include <array>
#include <cstdint>
#include <string>

namespace halvex::common {

struct Sha1Digest {
    std::array<std::uint8_t, 20> bytes{};

    // 40 lower-case hexadecimal digits, two per byte in order.
    std::string hex() const;
};

Sha1Digest sha1(const void* data, std::uint64_t len);

}  // namespace halvex::common
