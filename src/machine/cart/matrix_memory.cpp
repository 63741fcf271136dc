/*
 * Keeps the register block and window table through which a large ROM image is reached. Register
 * writes only store values until a remap command arrives; remap() then checks the stored offset
 * and size and fills mappings, which translate() reads on each access to the window area.
 * configure() decides whether the mapper is active, and reset() restores the matching defaults
 * without deciding again. Snapshots carry registers and table together.
 */
#include "machine/cart/matrix_memory.h"

#include "common/snapshot.h"

namespace gba {
namespace {

enum Register : std::uint32_t {
    kRegCommand = 0x00,
    kRegPhysical = 0x04,
    kRegVirtual = 0x08,
    kRegSize = 0x0C,
};

constexpr std::uint32_t kPhysicalMask = 0x3FFFFFF;
constexpr std::uint32_t kVirtualMask = 0x7FFFFF;
constexpr std::uint32_t kWindowBits = 0x1E00;  // legal bits of a virtual offset or size
constexpr std::uint32_t kRemapCommand = 1;     // bit 4 is ignored: 0x11 remaps too

// Register writes mask physical, but deserialize() restores it as stored, so the sum may pass 32
// bits. Saturating keeps physical_end from wrapping to a small value.
std::uint32_t capped_sum(std::uint32_t a, std::uint32_t b) {
    const std::uint64_t s = std::uint64_t{a} + b;
    return s > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(s);
}

}  // namespace

void GbaMatrixMemory::set_inactive_defaults() {
    command = 0;
    physical = 0;
    virtual_offset = 0;
    size = 0x1000;
    commands = 0;
    physical_end = 0;
    mappings.fill(0);
}

void GbaMatrixMemory::set_active_defaults() {
    // What one remap of physical 0x200, virtual 0x1000, size 0x1000 leaves on
    // identity windows.
    for (std::uint32_t i = 0; i < kWindowCount; ++i) mappings[i] = i * kWindowSize;
    physical = 0x200;
    virtual_offset = 0x1000;
    size = 0x1000;
    // Windows 8 to 15 now show 0x200 to 0x11FF, windows 0 to 7 keep their identity mapping, and
    // physical_end becomes 0x1200.
    remap();
    commands = 0;
}

void GbaMatrixMemory::configure(const std::uint8_t* rom, std::uint64_t rom_bytes) {
    rom_size = rom_bytes;
    set_inactive_defaults();
    // Only an image beyond the cartridge space whose game code starts with 'M' uses the mapper.
    active = rom != nullptr && rom_bytes > kCartSpace && rom[0xAC] == 'M';
    if (active) set_active_defaults();
}

void GbaMatrixMemory::reset() {
    set_inactive_defaults();
    if (active) set_active_defaults();
}

bool GbaMatrixMemory::remap() {
    // Both values must be multiples of 0x200 no larger than 0x1E00. Size needs its own zero test
    // because the multiplication in write_register() can wrap to 0.
    if (((virtual_offset | size) & ~kWindowBits) != 0 || size == 0) return false;
    // Offset 0x1000 with size 0x1200 would end at 0x21FF, past the last window, and is refused
    // before the table is touched. The physical range is not checked here; translate() rejects
    // accesses outside the image.
    if (std::uint64_t{virtual_offset} + size - 1 >= kWindowArea) return false;
    const std::uint32_t first = virtual_offset / kWindowSize;
    for (std::uint32_t k = 0; k < size / kWindowSize; ++k) mappings[first + k] = physical + kWindowSize * k;
    const std::uint32_t end = capped_sum(physical, size);
    if (end > physical_end) physical_end = end;
    return true;
}

void GbaMatrixMemory::after_command_write() {
    // commands counts only remaps that succeeded; a refused one leaves the table as it was.
    if ((command & ~0x10u) == kRemapCommand && remap()) ++commands;
}

void GbaMatrixMemory::write_register(std::uint32_t reg, std::uint32_t value) {
    switch (reg) {
        case kRegCommand:
            command = value;
            after_command_write();
            break;
        case kRegPhysical:
            physical = value & kPhysicalMask;
            break;
        case kRegVirtual:
            virtual_offset = value & kVirtualMask;
            break;
        case kRegSize:
            // Zero keeps the previous size. A value of 8 gives 0x1000 bytes, or eight windows.
            if (value != 0) size = value * kWindowSize;  // written in 512-byte units
            break;
        default:
            break;
    }
}

void GbaMatrixMemory::write32(std::uint32_t address, std::uint32_t value) {
    if (!active || !is_register_address(address)) return;
    // Masking with 0x3C repeats the registers every 64 bytes across the 256-byte block.
    write_register(address & 0x3C, value);
}

void GbaMatrixMemory::write16(std::uint32_t address, std::uint16_t value) {
    if (!active || !is_register_address(address)) return;
    // Only the low halves are reachable by halfword writes, at +0 and +2 alike.
    switch (address & 0x3C) {
        case kRegCommand:
            command = (command & 0xFFFF0000u) | value;
            after_command_write();
            break;
        case kRegPhysical:
            physical = (physical & 0x3FF0000u) | value;
            break;
        case kRegVirtual:
            virtual_offset = (virtual_offset & 0x7F0000u) | value;
            break;
        case kRegSize: {
            const std::uint32_t t = (size & 0xFFFF0000u) | value;
            if (t != 0) size = t * kWindowSize;
            break;
        }
        default:
            break;
    }
}

void GbaMatrixMemory::serialize(halvex::debug::SnapshotWriter& w) const {
    w.boolean(active);
    w.u64(rom_size);
    w.u32(command);
    w.u32(physical);
    w.u32(virtual_offset);
    w.u32(size);
    w.u32(commands);
    w.u32(physical_end);
    for (std::uint32_t m : mappings) w.u32(m);
}

void GbaMatrixMemory::deserialize(halvex::debug::SnapshotReader& r) {
    const bool stored_active = r.boolean();
    const std::uint64_t stored_rom_size = r.u64();
    GbaMatrixMemory loaded;
    loaded.command = r.u32();
    loaded.physical = r.u32();
    loaded.virtual_offset = r.u32();
    loaded.size = r.u32();
    loaded.commands = r.u32();
    loaded.physical_end = r.u32();
    for (std::uint32_t& m : loaded.mappings) m = r.u32();
    // The reads above must follow the order of serialize(). They fill a temporary, so a short
    // record leaves the live mapper untouched.
    if (!r.ok()) return;

    // Never switched on against a ROM of another size, or one the mapper cannot serve.
    loaded.rom_size = rom_size;
    loaded.active = stored_active && stored_rom_size == rom_size && rom_size > kCartSpace;
    if (!loaded.active) loaded.set_inactive_defaults();
    *this = loaded;
}

}  // namespace gba
