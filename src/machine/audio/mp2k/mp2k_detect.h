#pragma once
// Finds the MP2K sound driver in a ROM image.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gba {

// One detected driver instance.
struct Mp2kSig {
    std::uint64_t sound_main_off = 0;  // ROM offset of the match in SoundMain's code
    std::uint32_t sound_main_ram = 0;  // RAM address of the resident SoundMain (odd = Thumb)
};

// Up to four signatures; empty when the driver is not found. Never reads
// outside [rom, rom + size).
std::vector<Mp2kSig> mp2k_detect(const std::uint8_t* rom, std::size_t size);

}  // namespace gba
