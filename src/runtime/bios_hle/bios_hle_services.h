#pragma once
// The high-level BIOS services by family. Each works on R0-R3 of g_cpu and
// on guest memory through the bus entry points, and returns its cycle cost.

#include <cmath>
#include <cstdint>

namespace halvex::runtime::bios_hle {

// A float as a 32-bit two's-complement value, truncated toward zero; outside
// the 64-bit range 0 rather than undefined.
inline std::uint32_t truncate_to_u32(float v) {
    if (!(std::fabs(v) < 9.2e18f)) return 0;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(v));
}

// Arithmetic (bios_hle_math.cpp).
std::uint32_t service_div(bool arm_operand_order);
std::uint32_t service_sqrt();
std::uint32_t service_arctan();
std::uint32_t service_arctan2();
std::uint32_t service_checksum();
std::uint32_t service_midi_key_to_freq();

// Copies, fills, affine parameters, bit unpacking, sound bias
// (bios_hle_memory.cpp).
std::uint32_t service_cpu_set();
std::uint32_t service_cpu_fast_set();
std::uint32_t service_bg_affine_set();
std::uint32_t service_obj_affine_set();
std::uint32_t service_bit_unpack();
std::uint32_t service_sound_bias();

// Decompression and unfiltering (bios_hle_decompress.cpp); `halfwords`
// selects the video-RAM form that writes 16 bits at a time.
std::uint32_t service_lz77(bool halfwords);
std::uint32_t service_huffman();
std::uint32_t service_run_length(bool halfwords);
std::uint32_t service_diff8(bool halfwords);
std::uint32_t service_diff16();

}  // namespace halvex::runtime::bios_hle
