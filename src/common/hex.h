#pragma once
// Lower-case hexadecimal text of a byte string, shared by the digest types.

#include <cstddef>
#include <cstdint>

namespace halvex::common {

// Writes 2 * n lower-case hexadecimal digits (two per byte, most significant
// nibble first) and a terminating zero: `out` must hold 2 * n + 1 chars.
void hex_lower(const std::uint8_t* bytes, std::size_t n, char* out);

}  // namespace halvex::common
