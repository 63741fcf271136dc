#pragma once
// ROM window mapper for images larger than the 32 MiB cartridge space. While
// active, the first 8 KiB of ROM space is sixteen 512-byte windows, each
// showing any 512-byte aligned stretch of the image; the game picks what a
// window shows through a register block at ROM offset 0x800100.

#include <array>
#include <cstdint>

namespace halvex::debug {
class SnapshotWriter;
class SnapshotReader;
}  // namespace halvex::debug

namespace gba {

class GbaMatrixMemory {
public:
    static constexpr std::uint32_t kWindowSize = 0x200;
    static constexpr std::uint32_t kWindowCount = 16;
    static constexpr std::uint32_t kWindowArea = kWindowSize * kWindowCount;  // 8 KiB
    static constexpr std::uint64_t kCartSpace = 0x2000000;                    // 32 MiB

    bool active = false;
    std::uint64_t rom_size = 0;
    std::uint32_t command = 0;
    std::uint32_t physical = 0;
    std::uint32_t virtual_offset = 0;
    std::uint32_t size = 0;
    std::uint32_t commands = 0;
    std::uint32_t physical_end = 0;
    std::array<std::uint32_t, kWindowCount> mappings{};

    void configure(const std::uint8_t* rom, std::uint64_t size);
    void reset();

    // The image offset of an access of `length` bytes at ROM offset `offset`;
    // false when any byte of it lies outside the image.
    bool translate(std::uint64_t offset, std::uint64_t length, std::uint64_t* out) const {
        if (out == nullptr || length == 0) return false;
        if (active && offset < kWindowArea) offset = (offset & (kWindowSize - 1)) + mappings[offset >> 9];
        if (offset > rom_size || rom_size - offset < length) return false;
        *out = offset;
        return true;
    }

    static bool is_register_address(std::uint32_t address) { return (address & 0x1FFFF00u) == 0x800100u; }
    void write16(std::uint32_t address, std::uint16_t value);
    void write32(std::uint32_t address, std::uint32_t value);
    void write_register(std::uint32_t reg, std::uint32_t value);
    bool remap();

    // Mapper record at the end of the bus payload. A short record clears the
    // reader's ok flag and changes nothing.
    void serialize(halvex::debug::SnapshotWriter& w) const;
    void deserialize(halvex::debug::SnapshotReader& r);

private:
    void set_inactive_defaults();
    void set_active_defaults();
    void after_command_write();
};

}  // namespace gba
