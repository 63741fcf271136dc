#pragma once
// A small cartridge assembled by the test: a header the session accepts
// (an ARM branch to 0x080000C0, a plausible logo area, the fixed byte, the
// complement), the save library's identification string, and ARM words from
// 0xC0 on.

#include <cstdint>
#include <cstring>
#include <vector>

namespace halvex::test {

// A few ARM encodings the test programs are written with.
namespace arm {
inline constexpr std::uint32_t kMovR0Sram = 0xE3A0040E;  // mov r0, #0x0E000000
inline constexpr std::uint32_t mov_r1(std::uint8_t imm) {
    return 0xE3A01000u | imm;  // mov r1, #imm
}
inline constexpr std::uint32_t strb_r1_r0(std::uint16_t offset) {
    return 0xE5C01000u | (offset & 0xFFFu);  // strb r1, [r0, #offset]
}
inline constexpr std::uint32_t kBranchToSelf = 0xEAFFFFFE;  // b .
// A permanently undefined encoding: no ARMv4T instruction.
inline constexpr std::uint32_t kUndefined = 0xE7F000F0;
}  // namespace arm

inline std::vector<std::uint8_t> tiny_rom(const std::vector<std::uint32_t>& code,
                                          const char* save_string = "SRAM_V113", std::size_t size = 0x1000) {
    std::vector<std::uint8_t> rom(size, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) rom[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put32(0, 0xEA00002E);  // b 0x080000C0
    for (std::size_t i = 4; i < 0xA0; ++i) rom[i] = static_cast<std::uint8_t>(i * 37 + 11);
    std::memcpy(&rom[0xA0], "HALVEX TINY", 11);
    std::memcpy(&rom[0xAC], "TINY", 4);
    std::memcpy(&rom[0xB0], "01", 2);
    rom[0xB2] = 0x96;
    std::uint32_t sum = 0;
    for (std::size_t i = 0xA0; i <= 0xBC; ++i) sum += rom[i];
    rom[0xBD] = static_cast<std::uint8_t>(0u - sum - 0x19u);
    for (std::size_t i = 0; i < code.size(); ++i) put32(0xC0 + 4 * i, code[i]);
    if (save_string != nullptr) std::memcpy(&rom[size - 0x100], save_string, std::strlen(save_string));
    return rom;
}

}  // namespace halvex::test
