// The memory map, open bus, mirrors, cartridge windows, wait table and the
// observer of the machine's bus.

#include <cstring>
#include <string>

#include "bus/bus_fixture.h"
#include "support/scoped_env.h"

namespace bus_test {
namespace {

using gba::Region;

TEST(MemoryMap, ClassifiesAndResolvesEveryRegion) {
    struct Case {
        u32 addr;
        Region region;
        u32 offset;
    };
    const Case cases[] = {
        {0x00000000, Region::Bios, 0},         {0x00003FFF, Region::Bios, 0x3FFF},
        {0x00004000, Region::OpenBus, 0},      {0x01FFFFFF, Region::OpenBus, 0},
        {0x02040001, Region::Ewram, 1},        {0x03FFFFFF, Region::Iwram, 0x7FFF},
        {0x04000800, Region::Io, 0x800},       {0x04FFFFFF, Region::Io, 0xFFFFFF},
        {0x05000400, Region::Pal, 0},          {0x06020004, Region::Vram, 4},
        {0x07000401, Region::Oam, 1},          {0x0A000010, Region::Rom, 0x10},
        {0x0DFFFFFF, Region::Rom, 0x1FFFFFF},  {0x0E000010, Region::Save, 0x10},
        {0x0F000000, Region::Save, 0x1000000}, {0x10000000, Region::OpenBus, 0},
        {0xFFFFFFFF, Region::OpenBus, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gba::classify(c.addr), c.region) << std::hex << c.addr;
        EXPECT_EQ(gba::resolve_offset(c.addr, c.region), c.offset) << std::hex << c.addr;
    }
    const char* names[] = {"BIOS", "EWRAM", "IWRAM", "IO",      "PAL",    "VRAM",
                           "OAM",  "ROM",   "SAVE",  "OPENBUS", "UNKNOWN"};
    for (u8 r = 0; r <= 10; ++r) EXPECT_STREQ(gba::region_name(static_cast<Region>(r)), names[r]);
    EXPECT_STREQ(gba::region_name(static_cast<Region>(11)), "??");
}

TEST_F(BusFixture, BiosReadsTheImageOnlyFromInsideTheBios) {
    attach_bios();
    bus->bios_latch = 0xE3A02004;
    bus->pc_in_bios = false;
    EXPECT_EQ(bus->read8(0x00000001), 0x20);
    EXPECT_EQ(bus->read16(0x00000002), 0xE3A0);
    EXPECT_EQ(bus->read32(0x00000100), 0xE3A02004u);
    EXPECT_EQ(bus->last_bios_word, 0u);

    bus->pc_in_bios = true;
    EXPECT_EQ(bus->read8(0x00000001), 0x01 ^ 0xA5);
    const u32 word = bus->read32(0x00000010);
    EXPECT_EQ(word,
              u32(0x10 ^ 0xA5) | u32(0x11 ^ 0xA5) << 8 | u32(0x12 ^ 0xA5) << 16 | u32(0x13 ^ 0xA5) << 24);
    EXPECT_EQ(bus->last_bios_word, word);

    // Writes to the BIOS are dropped and not counted.
    bus->write32(0x00000000, 0xFFFFFFFF);
    bus->write8(0x00003FFF, 0xFF);
    EXPECT_EQ(bios->image[0], 0xA5);
    EXPECT_EQ(bus->unmapped, 0u);
}

TEST_F(BusFixture, MirrorsShowTheSameMemory) {
    struct Case {
        u32 write, read;
    };
    const Case cases[] = {
        {0x02000000, 0x02040000},
        {0x02000004, 0x02FC0004},
        {0x03000000, 0x03008000},
        {0x03007FFC, 0x03FFFFFC},
        {0x05000010, 0x05000410},
        {0x06000000, 0x06020000},
        {0x07000000, 0x07000400},
        // The last 32 KiB of the 128 KiB video window repeat the object tiles.
        {0x06010000, 0x06018000},
        {0x06017FFC, 0x0601FFFC},
    };
    u32 value = 0x11223344;
    for (const Case& c : cases) {
        bus->write32(c.write, value);
        EXPECT_EQ(bus->read32(c.read), value) << std::hex << c.write << " -> " << c.read;
        bus->write32(c.read, value + 1);
        EXPECT_EQ(bus->read32(c.write), value + 1) << std::hex << c.read << " -> " << c.write;
        value += 0x01010101;
    }
    EXPECT_EQ(bus->unmapped, 0u);
}

// In the bitmap modes the first half of the repeat of the object tiles,
// 0x18000-0x1BFFF, shows nothing: its reads give 0 and its writes are
// dropped, while the bitmap's second half (0x10000-0x13FFF) stays as it is;
// 0x1C000-0x1FFFF still repeat 0x14000-0x17FFF, and in the tile modes the
// whole 32 KiB repeat.
TEST_F(BusFixture, VideoWindowAboveTheObjectTilesInBitmapModes) {
    struct Case {
        u32 addr;
        u8 mode;
        u32 target;  // the offset the access lands on, or none
    };
    constexpr u32 kNone = 0xFFFFFFFF;
    const Case cases[] = {
        {0x06018000, 0, 0x10000}, {0x0601BFFC, 0, 0x13FFC}, {0x0601C000, 0, 0x14000},
        {0x06018000, 3, kNone},   {0x0601BFFC, 4, kNone},   {0x0601C000, 3, 0x14000},
        {0x0601FFFC, 5, 0x17FFC}, {0x06038000, 3, kNone},   {0x0603C000, 3, 0x14000},
    };
    for (const Case& c : cases) {
        std::memset(bus->vram, 0, gba::kVramBytes);
        bus->io.regs[0] = 0;
        bus->write32(0x06000000 + (c.target == kNone ? 0x10000 : c.target), 0xCAFEF00D);
        bus->io.regs[0] = c.mode;
        EXPECT_EQ(bus->read32(c.addr), c.target == kNone ? 0u : 0xCAFEF00Du) << std::hex << c.addr;
        bus->write32(c.addr, 0x12345678);
        bus->write16(c.addr, 0x9ABC);
        bus->write8(c.addr + 1, 0x5A);
        bus->io.regs[0] = 0;
        const u32 at = c.target == kNone ? 0x10000 : c.target;
        EXPECT_EQ(bus->read32(0x06000000 + at), c.target == kNone ? 0xCAFEF00Du : 0x12349ABCu)
            << std::hex << c.addr;
    }
    EXPECT_EQ(bus->unmapped, 0u);
}

// Palette and video RAM sit on a 16-bit bus: a byte store lands in both halves
// of its halfword, except where the hardware ignores byte stores (object
// tiles and object memory).
TEST_F(BusFixture, ByteStoresToVideoMemories) {
    struct Case {
        u32 addr;
        u8 mode;       // DISPCNT bits 0-2
        u16 expected;  // the halfword afterwards (it starts at 0)
    };
    const Case cases[] = {
        {0x05000021, 0, 0x5A5A},                           // palette
        {0x06000011, 0, 0x5A5A},                           // background tiles
        {0x0600FFFF, 0, 0x5A5A}, {0x06010010, 0, 0x0000},  // object tiles in the tile modes
        {0x06013FFE, 3, 0x5A5A},                           // still the frame buffer in the bitmap modes
        {0x06014000, 3, 0x0000},                           // object tiles in the bitmap modes
        {0x06018011, 0, 0x0000},                           // the mirror of the object tiles
        {0x07000010, 0, 0x0000},                           // object memory
    };
    for (const Case& c : cases) {
        bus->io.regs[0] = c.mode;
        bus->write8(c.addr, 0x5A);
        EXPECT_EQ(bus->read16(c.addr & ~1u), c.expected) << std::hex << c.addr;
    }
    bus->io.regs[0] = 0;
    bus->write8(0x02000001, 0x5A);  // work RAM takes single bytes
    EXPECT_EQ(bus->read16(0x02000000), 0x5A00);
}

// Accesses at the last bytes of each array are aligned to their width, so
// they never reach past it (ASan watches these).
TEST_F(BusFixture, UnalignedAccessesAtArrayEndsStayInside) {
    struct Case {
        u32 addr;
        u8* last4;  // the array's last four bytes
    };
    const Case cases[] = {
        {0x0203FFFE, bus->ewram + gba::kEwramBytes - 4}, {0x0203FFFF, bus->ewram + gba::kEwramBytes - 4},
        {0x03007FFE, bus->iwram + gba::kIwramBytes - 4}, {0x050003FE, bus->pal + gba::kPalBytes - 4},
        {0x06017FFF, bus->vram + gba::kVramBytes - 4},   {0x070003FF, bus->oam + gba::kOamBytes - 4},
    };
    for (const Case& c : cases) {
        const u8 bytes[4] = {0x11, 0x22, 0x33, 0x44};
        std::memcpy(c.last4, bytes, 4);
        EXPECT_EQ(bus->read32(c.addr), 0x44332211u) << std::hex << c.addr;
        EXPECT_EQ(bus->read16(c.addr), 0x4433) << std::hex << c.addr;
        bus->write32(c.addr, 0xDDCCBBAA);
        EXPECT_EQ(c.last4[0], 0xAA);
        bus->write16(c.addr, 0x1234);
        EXPECT_EQ(c.last4[2], 0x34);
        EXPECT_EQ(c.last4[3], 0x12);
    }
}

TEST_F(BusFixture, IoOffsetsDoNotRepeat) {
    bus->read16(0x04000800);
    EXPECT_EQ(bus->io.io_unhandled, 1u);  // offset 0x800, not a mirror of 0
    bus->write16(0x04000000, 0x0403);
    EXPECT_EQ(bus->read16(0x04000000), 0x0403);
    EXPECT_EQ(bus->read16(0x04010000), 0);
}

TEST_F(BusFixture, RomImageAndTheCartridgeBusBeyondIt) {
    attach_rom();
    EXPECT_EQ(bus->read16(0x08000100), rom16(0x100));
    EXPECT_EQ(bus->read16(0x0A000100), rom16(0x100));
    EXPECT_EQ(bus->read16(0x0C000100), rom16(0x100));
    EXPECT_EQ(bus->read8(0x08FFFFFF), rom[kRomSize - 1]);
    // Past a 16 MiB image the bus returns the halfword address.
    EXPECT_EQ(bus->read32(0x09000010), 0x00090008u);
    EXPECT_EQ(bus->read16(0x09000010), 0x0008);
    EXPECT_EQ(bus->read8(0x09000011), 0x00);
    EXPECT_EQ(bus->read8(0x09000020), 0x10);
    // A word straddling the end of the image is beyond it.
    EXPECT_EQ(bus->read32(0x08FFFFFE), 0x0000FFFFu);
    EXPECT_EQ(bus->unmapped, 0u);
    bus->write16(0x08000000, 0x1234);  // ROM is read-only
    EXPECT_EQ(bus->read16(0x08000000), rom16(0));
    EXPECT_EQ(bus->unmapped, 1u);
}

TEST_F(BusFixture, RomReadHooksSeeAndMayReplaceTheValue) {
    attach_rom();
    g_rom_read16_override = [](u32 addr, u16, u16* inout) {
        if (addr != 0x08000010) return 0;
        *inout = 0xBEEF;
        return 1;
    };
    g_rom_read32_override = [](u32, u32 value, u32* inout) {
        *inout = ~value;
        return 1;
    };
    EXPECT_EQ(bus->read16(0x08000010), 0xBEEF);
    EXPECT_EQ(bus->read16(0x08000012), rom16(0x12));
    EXPECT_EQ(bus->read32(0x08000020), ~(rom16(0x20) | u32{rom16(0x22)} << 16));
    EXPECT_EQ(bus->read8(0x08000010), rom[0x10]);  // byte reads have no hook
    g_rom_read16_override = nullptr;
    g_rom_read32_override = nullptr;
}

TEST_F(BusFixture, SaveWindowRepeatsItsByteAndTakesTheAddressedLane) {
    bus->save.configure_sram(gba::GbaSave::kSram32K);
    bus->write8(0x0E000000, 0x5A);
    EXPECT_EQ(bus->read16(0x0E000000), 0x5A5A);
    EXPECT_EQ(bus->read32(0x0E000000), 0x5A5A5A5Au);
    EXPECT_EQ(bus->read8(0x0E008000), 0x5A);  // 32 KiB repeat
    // The chip sees the whole address: a halfword or word store writes the
    // byte lane its address selects, and only that byte.
    bus->write16(0x0E000011, 0xAABB);
    bus->write32(0x0E000022, 0xAABBCCDD);
    EXPECT_EQ(bus->read8(0x0E000011), 0xAA);
    EXPECT_EQ(bus->read8(0x0E000010), 0xFF);
    EXPECT_EQ(bus->read8(0x0E000022), 0xBB);
    EXPECT_EQ(bus->read8(0x0E000023), 0xFF);
    EXPECT_EQ(bus->unmapped, 0u);
}

TEST_F(BusFixture, SaveWindowWithoutAChipReadsAllOnes) {
    EXPECT_EQ(bus->read8(0x0E000000), 0xFF);
    EXPECT_EQ(bus->read16(0x0E000000), 0xFFFF);
    EXPECT_EQ(bus->read32(0x0F000000), 0xFFFFFFFFu);
    bus->write8(0x0E000000, 1);
    EXPECT_EQ(bus->unmapped, 4u);
}

struct FakeDevice final : gba::GpioDevice {
    bool gpio_active() const override { return true; }
    void gpio_write(u8 pins) override { writes.push_back(pins); }
    int gpio_drive(u8 pin) const override { return pin == 1 ? 1 : -1; }
    std::vector<u8> writes;
};

TEST_F(BusFixture, GpioPortInTheRomWindows) {
    attach_rom();
    FakeDevice dev;
    bus->gpio.attach(&dev);
    // Readable only after the read-enable write; writes work without it.
    EXPECT_EQ(bus->read16(0x080000C4), rom16(0xC4));
    bus->write16(0x080000C6, 0x0005);  // pins 0 and 2 are outputs
    bus->write16(0x080000C8, 0x0001);
    bus->write32(0x080000C4, 0x12345675);  // only 0x75 reaches the port, at 0xC4
    ASSERT_EQ(dev.writes.size(), 1u);
    EXPECT_EQ(dev.writes[0], 0x5);
    EXPECT_EQ(bus->gpio.direction, 0x5);
    const u8 data = 0x7;  // outputs 0 and 2 as written, input 1 driven high by the device
    EXPECT_EQ(bus->gpio.read(0xC4), data);
    for (u32 base : {0x08000000u, 0x0A000000u, 0x0C000000u}) {
        EXPECT_EQ(bus->read16(base + 0xC4), data) << std::hex << base;  // next byte (0xC5) reads 0
        EXPECT_EQ(bus->read32(base + 0xC4), data | 0x5u << 16) << std::hex << base;
        EXPECT_EQ(bus->read8(base + 0xC8), 1) << std::hex << base;
    }
    // ROM offset 0x10000C4 is not a port address (and lies past this image).
    EXPECT_EQ(bus->read16(0x090000C4), 0x0062);
}

TEST_F(BusFixture, MapperRegistersTakeHalfwordsAndWordsOnly) {
    attach_rom();
    bus->matrix.active = true;
    bus->write8(0x08800100, 1);
    EXPECT_EQ(bus->unmapped, 1u);
    bus->write16(0x08800100, 1);
    bus->write32(0x08800104, 1);
    EXPECT_EQ(bus->unmapped, 1u);
}

TEST_F(BusFixture, EepromBitsInTheTopRomWindow) {
    attach_rom();
    bus->save.configure_eeprom(gba::GbaSave::kEepromStorage);
    EXPECT_EQ(bus->read16(0x0D000000), 1);  // ready
    EXPECT_EQ(bus->read16(0x0C000000), rom16(0));
    bus->write16(0x0D000000, 0xFFFF);
    ASSERT_EQ(bus->save.eeprom_bits.size(), 1u);
    EXPECT_EQ(bus->save.eeprom_bits[0], 1);
}

TEST_F(BusFixture, OpenBusIsThePrefetchedInstruction) {
    attach_rom();
    bus->pc = 0x08000100;
    bus->thumb = true;
    EXPECT_EQ(bus->read16(0x10000000), rom16(0x104));
    EXPECT_EQ(bus->read32(0x10000000), rom16(0x104) * 0x10001u);
    EXPECT_EQ(bus->read8(0x00004003), rom16(0x104) >> 8);
    bus->thumb = false;
    EXPECT_EQ(bus->read32(0x10000000), rom16(0x108) | u32{rom16(0x10A)} << 16);
    EXPECT_EQ(bus->read16(0x10000002), rom16(0x10A));
    bus->pc = 0x03000000;  // from work RAM nothing is prefetched that the bus keeps
    EXPECT_EQ(bus->read32(0x10000000), 0u);
    EXPECT_EQ(bus->unmapped, 6u);
    bus->write32(0x10000000, 1);
    EXPECT_EQ(bus->unmapped, 7u);

    attach_bios();
    EXPECT_EQ(bus->prefetch_word(0x100, false), bios->read32(0x108));
    EXPECT_EQ(bus->prefetch_word(0x100, true), bios->read16(0x104) * 0x10001u);
    bus->bios = nullptr;
    EXPECT_EQ(bus->prefetch_word(0x100, false), 0u);
}

TEST_F(BusFixture, UnmappedAccessesArePrintedOnRequest) {
    {
        ScopedEnv env("HALVEX_LOG_UNMAPPED", "");
        ::testing::internal::CaptureStderr();
        bus->write16(0x10000002, 0xBEEF);
        bus->read8(0x00004000);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("[gba:bus] UNMAPPED W2 @ 0x10000002 = 0xbeef\n"), std::string::npos) << err;
        EXPECT_NE(err.find("[gba:bus] UNMAPPED R1 @ 0x00004000 = 0x0\n"), std::string::npos) << err;
    }
    ScopedEnv off("HALVEX_LOG_UNMAPPED", nullptr);
    ::testing::internal::CaptureStderr();
    bus->read8(0x00004000);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(bus->unmapped, 3u);
}

TEST(WaitTable, CyclesByRegionWidthAndSequence) {
    struct Case {
        u32 addr;
        u8 width;
        bool seq;
        u32 cycles;
    };
    const Case cases[] = {
        {0x08000000, 4, false, 8}, {0x08000000, 4, true, 6},  {0x0D000000, 2, false, 5},
        {0x08000000, 2, true, 3},  {0x0E000000, 1, false, 5}, {0x0E000000, 4, true, 5},
        {0x0F000000, 1, false, 1}, {0x06000000, 2, false, 1}, {0x05000000, 4, true, 2},
        {0x02000000, 4, false, 6}, {0x02000000, 1, true, 3},  {0x03000000, 4, false, 1},
        {0x04000000, 4, false, 1}, {0x07000000, 4, false, 1}, {0x00000000, 4, false, 1},
        {0x18000000, 4, true, 6},  // only bits 24-27 count
    };
    const auto bus = std::make_unique<gba::GbaBus>();  // answers without any attachment
    for (const Case& c : cases)
        EXPECT_EQ(bus->access_cycles(c.addr, c.width, c.seq), c.cycles)
            << std::hex << c.addr << " w" << int(c.width) << (c.seq ? " S" : " N");
}

struct RecordingObserver final : gba::BusWriteObserver {
    bool on_bus_write(u8 area, u64 offset, u32 addr, u8 size, u32 old_value, u32 new_value) override {
        last = {area, offset, addr, size, old_value, new_value};
        return suppress;
    }
    void on_bus_read(u32 addr) override { io_reads.push_back(addr); }
    struct Seen {
        u8 area;
        u64 offset;
        u32 addr;
        u8 size;
        u32 old_value, new_value;
    } last{};
    bool suppress = false;
    std::vector<u32> io_reads;
};

TEST_F(BusFixture, ObserverSeesEveryWriteAndMaySuppressIt) {
    RecordingObserver obs;
    bus->observer = &obs;
    bus->write32(0x03008010, 0x11111111);
    EXPECT_EQ(obs.last.area, 1);
    EXPECT_EQ(obs.last.offset, 0x10u);
    EXPECT_EQ(obs.last.old_value, 0u);
    bus->write16(0x03000012, 0x2222);
    EXPECT_EQ(obs.last.old_value, 0x1111u);
    EXPECT_EQ(obs.last.size, 2);
    obs.suppress = true;
    bus->write32(0x03000010, 0x33333333);
    EXPECT_EQ(bus->read32(0x03000010), 0x22221111u);
    bus->write16(0x04000200, 1);
    EXPECT_EQ(obs.last.area, 5);
    EXPECT_EQ(obs.last.old_value, 0u);
    EXPECT_EQ(bus->io.ie(), 0);
    obs.suppress = false;
    const struct {
        u32 addr;
        u8 area;
    } areas[] = {{0x02000000, 0}, {0x05000000, 2}, {0x06000000, 3}, {0x07000000, 4}, {0x08000000, 5}};
    for (const auto& a : areas) {
        bus->write16(a.addr, 1);
        EXPECT_EQ(obs.last.area, a.area) << std::hex << a.addr;
    }
    bus->read16(0x04000004);
    bus->read16(0x02000000);
    ASSERT_EQ(obs.io_reads.size(), 1u);
    EXPECT_EQ(obs.io_reads[0], 0x04000004u);
    bus->observer = nullptr;
}

}  // namespace
}  // namespace bus_test
