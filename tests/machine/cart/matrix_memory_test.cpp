/*
 * Exercises a cartridge mapper that redirects 512-byte windows of the first 0x2000 ROM bytes into
 * a larger image. Tests configure a fresh mapper, drive it with register writes at kRegs and then
 * check its fields, the window table or translate(). Address and size registers must be written
 * before the command register, because the command write runs the remap with the values held at
 * that moment.
 */
#include "machine/cart/matrix_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/snapshot.h"

namespace {

using gba::GbaMatrixMemory;

constexpr std::uint64_t k32M = 0x2000000;
constexpr std::uint32_t kRegs = 0x08800100;  // the register block in the first ROM mirror

// A header-only image standing in for a large ROM: the mapper reads the
// game-code letter at 0xAC and otherwise only the size.
std::vector<std::uint8_t> header(char code_letter) {
    std::vector<std::uint8_t> rom(0x100, 0);
    rom[0xAC] = static_cast<std::uint8_t>(code_letter);
    return rom;
}

// The size is passed separately, so a 0x100-byte buffer can pose as 64 MiB. The buffer dies on
// return, so these tests rely on configure() being the only reader of the ROM bytes.
GbaMatrixMemory active_mapper(std::uint64_t size = 0x4000000) {
    const auto rom = header('M');
    GbaMatrixMemory m;
    m.configure(rom.data(), size);
    return m;
}

TEST(MatrixMemory, Activation) {
    const auto m_rom = header('M');
    const auto b_rom = header('B');
    struct Case {
        const std::uint8_t* rom;
        std::uint64_t size;
        bool active;
    };
    // The size must be strictly above 32 MiB. A null image leaves the mapper off, yet its size is
    // still recorded because translate() needs it as a bound.
    for (const Case& c : {Case{m_rom.data(), k32M, false}, Case{m_rom.data(), k32M + 1, true},
                          Case{b_rom.data(), 0x4000000, false}, Case{nullptr, 0x4000000, false}}) {
        GbaMatrixMemory m;
        m.configure(c.rom, c.size);
        EXPECT_EQ(m.active, c.active) << c.size;
        EXPECT_EQ(m.rom_size, c.size);
    }
}

TEST(MatrixMemory, ActiveDefaultsAndTranslate) {
    GbaMatrixMemory m = active_mapper();
    EXPECT_EQ(m.physical, 0x200u);
    EXPECT_EQ(m.virtual_offset, 0x1000u);
    EXPECT_EQ(m.size, 0x1000u);
    EXPECT_EQ(m.physical_end, 0x1200u);
    EXPECT_EQ(m.commands, 0u);

    struct Case {
        std::uint64_t offset;
        std::uint64_t width;
        bool ok;
        std::uint64_t phys;
    };
    // Inside the window area the result is mappings[offset / 512] + offset % 512. For 0x1FFF that
    // is window 15, at 0x200 + 7 * 512 = 0x1000, plus 0x1FF. An access may end exactly at the
    // image size, as 0x3FFFFFC + 4 does.
    const Case cases[] = {
        {0x1000, 2, true, 0x200},                                   // window 8
        {0x0FFF, 1, true, 0x0FFF},                                  // window 7, identity
        {0x1FFF, 1, true, 0x11FF},                                  // window 15
        {0x2000, 4, true, 0x2000},                                  // past the window area: unchanged
        {0x3FFFFFC, 4, true, 0x3FFFFFC}, {0x3FFFFFE, 4, false, 0},  // runs past the image
        {0x4000000, 1, false, 0},        {0x100, 0, false, 0},      // zero length
    };
    for (const Case& c : cases) {
        std::uint64_t phys = 0;
        EXPECT_EQ(m.translate(c.offset, c.width, &phys), c.ok) << std::hex << c.offset;
        if (c.ok) {
            EXPECT_EQ(phys, c.phys) << std::hex << c.offset;
        }
    }
    EXPECT_FALSE(m.translate(0, 1, nullptr));

    // An inactive mapper still checks bounds: 0xFFC + 4 = 0x1000 fits, 0xFFE + 4 does not.
    GbaMatrixMemory plain;
    plain.configure(nullptr, 0x1000);
    std::uint64_t phys = 0;
    EXPECT_TRUE(plain.translate(0xFFC, 4, &phys));
    EXPECT_FALSE(plain.translate(0xFFE, 4, &phys));
}

TEST(MatrixMemory, RemapThroughRegisters) {
    GbaMatrixMemory m = active_mapper(0x4000000);
    const std::uint32_t p = 0x2000400;
    const auto before = m.mappings;
    m.write32(kRegs + 4, p);
    m.write32(kRegs + 8, 0);
    m.write32(kRegs + 0xC, 2);
    // This write runs the remap. Two units of 512 bytes at virtual 0 give windows 0 and 1
    // consecutive physical addresses and leave the other fourteen alone.
    m.write32(kRegs + 0, 1);
    EXPECT_EQ(m.commands, 1u);
    EXPECT_EQ(m.mappings[0], p);
    EXPECT_EQ(m.mappings[1], p + 512);
    for (int i = 2; i < 16; ++i) EXPECT_EQ(m.mappings[i], before[i]) << i;
    EXPECT_EQ(m.physical_end, p + 1024);
    std::uint64_t phys = 0;
    ASSERT_TRUE(m.translate(0x204, 4, &phys));
    EXPECT_EQ(phys, p + 512 + 4);

    m.write32(kRegs, 0x11);  // bit 4 is ignored
    EXPECT_EQ(m.commands, 2u);
    m.write32(kRegs, 3);
    EXPECT_EQ(m.commands, 2u);
    // The block repeats every 0x40 bytes and in every 32 MiB mirror.
    m.write32(0x0A800140, 1);
    EXPECT_EQ(m.commands, 3u);
    EXPECT_TRUE(GbaMatrixMemory::is_register_address(0x0C8001FC));
    EXPECT_FALSE(GbaMatrixMemory::is_register_address(0x08800200));
}

TEST(MatrixMemory, RefusedRemaps) {
    struct Case {
        std::uint32_t virt;
        std::uint32_t size_units;
    };
    // The cases break one rule each: a start that is no multiple of 512, an end at 0x1E00 + 0x400
    // = 0x2200, a start past the area, and 17 units in an area of 16. A refused remap is not
    // counted and changes no window.
    for (const Case& c : {Case{0x100, 1}, Case{0x1E00, 2}, Case{0x2000, 1}, Case{0, 0x11}}) {
        GbaMatrixMemory m = active_mapper();
        const auto before = m.mappings;
        m.write32(kRegs + 8, c.virt);
        m.write32(kRegs + 0xC, c.size_units);
        m.write32(kRegs, 1);
        EXPECT_EQ(m.commands, 0u) << c.virt;
        EXPECT_EQ(m.mappings, before);
    }
    GbaMatrixMemory m = active_mapper();
    m.write32(kRegs + 0xC, 0);  // a size of 0 is ignored
    EXPECT_EQ(m.size, 0x1000u);
    // Register writes of zero are dropped, so the field is set directly to reach the check in
    // remap().
    m.size = 0;
    EXPECT_FALSE(m.remap());
}

TEST(MatrixMemory, HalfwordWrites) {
    GbaMatrixMemory m = active_mapper();
    m.write32(kRegs + 4, 0x3ABCDEF);
    m.write16(kRegs + 6, 0x1234);  // +2 writes the same low half
    EXPECT_EQ(m.physical, 0x3AB1234u);
    m.write32(kRegs + 8, 0x7FFFFF);
    m.write16(kRegs + 8, 0x0200);
    EXPECT_EQ(m.virtual_offset, 0x7F0200u);
    m.write16(kRegs + 0xC, 3);
    EXPECT_EQ(m.size, 3u * 512);
    m.write16(kRegs + 0xC, 0);  // (size & 0xFFFF0000) | 0 = 0: unchanged
    EXPECT_EQ(m.size, 3u * 512);
    m.write32(kRegs, 0xABCD0000);
    // Apart from bit 4 the command is compared as a whole word, so leftover upper bits keep a
    // halfword write of 1 from running.
    m.write16(kRegs + 2, 1);
    EXPECT_EQ(m.command, 0xABCD0001u);
    EXPECT_EQ(m.commands, 0u);  // not 1 or 0x11
}

TEST(MatrixMemory, InactiveIgnoresRegisters) {
    const auto rom = header('B');
    GbaMatrixMemory m;
    m.configure(rom.data(), 0x4000000);
    m.write32(kRegs + 4, 0x2000000);
    m.write16(kRegs + 8, 0);
    m.write32(kRegs, 1);
    EXPECT_EQ(m.physical, 0u);
    EXPECT_EQ(m.commands, 0u);
    std::uint64_t phys = 0;
    ASSERT_TRUE(m.translate(0x1000, 4, &phys));
    EXPECT_EQ(phys, 0x1000u);

    m.write_register(4, 0xFFFFFFFF);  // the unguarded path still works
    // Only the low 26 bits of a physical address are kept.
    EXPECT_EQ(m.physical, 0x3FFFFFFu);
}

TEST(MatrixMemory, ResetRestoresConfiguredDefaults) {
    GbaMatrixMemory m = active_mapper();
    m.write32(kRegs + 8, 0);
    // Sixteen units cover the whole area and would put window 8 at 0x200 + 8 * 512 = 0x1200, so
    // finding 0x200 there later shows that reset() rebuilt the table.
    m.write32(kRegs + 0xC, 16);
    m.write32(kRegs, 1);
    m.reset();
    EXPECT_TRUE(m.active);
    EXPECT_EQ(m.mappings[8], 0x200u);
    EXPECT_EQ(m.commands, 0u);
}

std::vector<std::uint8_t> record(const GbaMatrixMemory& m) {
    halvex::debug::SnapshotWriter w;
    m.serialize(w);
    return w.take();
}

TEST(MatrixMemory, SnapshotRecord) {
    GbaMatrixMemory m = active_mapper();
    m.write32(kRegs + 4, 0x2000000);
    m.write32(kRegs + 8, 0x400);
    m.write32(kRegs + 0xC, 1);
    m.write32(kRegs, 1);
    const auto bytes = record(m);
    ASSERT_EQ(bytes.size(), 97u);

    GbaMatrixMemory same = active_mapper();
    halvex::debug::SnapshotReader r(bytes);
    same.deserialize(r);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(record(same), bytes);

    // Saved with a ROM of another size: off, with the inactive defaults.
    GbaMatrixMemory other = active_mapper(0x3000000);
    halvex::debug::SnapshotReader r2(bytes);
    other.deserialize(r2);
    // A size mismatch is not a read error: the reader stays ok, and the mapper keeps the size of
    // its own ROM.
    EXPECT_TRUE(r2.ok());
    EXPECT_FALSE(other.active);
    EXPECT_EQ(other.size, 0x1000u);
    EXPECT_EQ(other.mappings[2], 0u);
    EXPECT_EQ(other.rom_size, 0x3000000u);

    // Saved with the mapper off: switched off.
    GbaMatrixMemory off_saved;
    // The sizes match here, so the saved active flag alone turns the live mapper off.
    off_saved.configure(nullptr, 0x4000000);
    const auto off_bytes = record(off_saved);
    GbaMatrixMemory live = active_mapper();
    halvex::debug::SnapshotReader r3(off_bytes);
    live.deserialize(r3);
    EXPECT_FALSE(live.active);
}

}  // namespace
