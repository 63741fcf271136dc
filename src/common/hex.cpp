/*
 * Turns bytes into lower-case hex by table lookup, high nibble first: 0x3A becomes "3a", and n = 0
 * gives "".
 */
#include "common/hex.h"

namespace halvex::common {

void hex_lower(const std::uint8_t* bytes, std::size_t n, char* out) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0xF];
    }
    out[2 * n] = '\0';
}

}  // namespace halvex::common
