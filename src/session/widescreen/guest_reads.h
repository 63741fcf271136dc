#pragma once
// Reads of guest memory for the widescreen tools: straight from the bus's
// arrays, never through its access path (no device is touched, no wait is
// counted), and only from external work RAM, internal work RAM and video
// RAM. A 16-bit half is taken only when both of its bytes lie inside one of
// those three; otherwise it reads 0.

#include <cstdint>

namespace gba {
class GbaBus;
}  // namespace gba

namespace halvex::widescreen {

std::uint16_t rd16(const gba::GbaBus& bus, std::uint32_t address);
// Two halves, each by the rule above; little-endian.
std::uint32_t rd32(const gba::GbaBus& bus, std::uint32_t address);
// The u32 at `address` when all four bytes lie in internal work RAM, else 0.
std::uint32_t rd32_iwram(const gba::GbaBus& bus, std::uint32_t address);
// The u16 at `address` when both bytes lie in internal work RAM, else 0.
std::uint16_t rd16_iwram(const gba::GbaBus& bus, std::uint32_t address);
// The 16-bit I/O register at `offset` (0x000-0x3FE) as stored.
std::uint16_t io16(const gba::GbaBus& bus, std::uint32_t offset);

}  // namespace halvex::widescreen
