// The four DMA channels over the machine's bus: counts, start and repeat
// rules, address control, costs, the BIOS latch, EEPROM bits and the sound
// FIFO refill.

#include <cstdlib>
#include <string>

#include "bus/bus_fixture.h"
#include "machine/audio/gba_audio.h"

namespace bus_test {
namespace {

using gba::GbaIo;

// Control bits.
constexpr u16 kEnable = 0x8000, kIrq = 0x4000, kVblank = 0x1000, kHblank = 0x2000, kSpecial = 0x3000;
constexpr u16 kWord = 0x0400, kRepeat = 0x0200;
constexpr u16 kSrcDec = 0x0080, kSrcFixed = 0x0100, kSrcMode3 = 0x0180;
constexpr u16 kDstDec = 0x0020, kDstReload = 0x0060;

class DmaTest : public BusFixture {
protected:
    u32 base(int ch) const { return 0x040000B0 + 12 * static_cast<u32>(ch); }
    // Programs a channel the way a game does: addresses, count, then control.
    void start(int ch, u32 sad, u32 dad, u16 count, u16 control) {
        bus->write32(base(ch), sad);
        bus->write32(base(ch) + 4, dad);
        bus->write16(base(ch) + 8, count);
        bus->write16(base(ch) + 10, control);
    }
    u16 control(int ch) { return bus->read16(base(ch) + 10); }
    GbaIo& io() { return bus->io; }
};

TEST_F(DmaTest, CountZeroIsTheMaximum) {
    start(3, 0x02000000, 0x02020000, 0, kEnable);
    EXPECT_EQ(io().dma_words[3], 0x10000u);
    start(0, 0x02000000, 0x02020000, 0, kEnable);
    EXPECT_EQ(io().dma_words[0], 0x4000u);
    start(1, 0x02000000, 0x02020000, 0x8000, kEnable);  // the whole register counts
    EXPECT_EQ(io().dma_words[1], 0x8000u);
    EXPECT_EQ(control(3) & kEnable, 0);
}

TEST_F(DmaTest, ImmediateTransferCopiesAndStepsAddresses) {
    for (u32 i = 0; i < 4; ++i) bus->write32(0x02000000 + 4 * i, 0x1111u * (i + 1));
    start(3, 0x02000000, 0x0300000C, 4, kEnable | kWord | kDstDec | kIrq);
    EXPECT_EQ(bus->read32(0x0300000C), 0x1111u);
    EXPECT_EQ(bus->read32(0x03000000), 0x4444u);
    EXPECT_EQ(io().if_reg(), gba::irq::kDma0 << 3);
    start(3, 0x02000000, 0x03000100, 4, kEnable | kSrcFixed);  // halfwords from one place
    EXPECT_EQ(bus->read16(0x03000106), 0x1111);
    start(3, 0x02000000, 0x03000200, 2, kEnable | kWord | kSrcMode3);  // mode 3 increments here
    EXPECT_EQ(bus->read32(0x03000204), 0x2222u);
    start(3, 0x02000006, 0x03000300, 1, kEnable | kWord);  // aligned down to the unit
    EXPECT_EQ(bus->read32(0x03000300), 0x2222u);
    start(3, 0x0200000C, 0x03000400, 2, kEnable | kWord | kSrcDec);
    EXPECT_EQ(bus->read32(0x03000404), 0x3333u);
}

TEST_F(DmaTest, EnableStartsOnlyOnARisingEdgeOfAHalfwordWrite) {
    // A repeating immediate channel stays enabled and does not run again.
    start(0, 0x02000000, 0x03000000, 1, kEnable | kRepeat);
    bus->write16(base(0) + 10, kEnable | kRepeat);
    EXPECT_EQ(io().dma_runs[0], 1u);
    EXPECT_EQ(control(0), kEnable | kRepeat);
    // A byte write of the enable bit starts nothing, and then neither does
    // the halfword write that finds it set.
    bus->write8(base(1) + 11, 0x80);
    bus->write16(base(1) + 10, kEnable);
    EXPECT_EQ(io().dma_runs[1], 0u);
    bus->write16(base(1) + 10, 0);
    bus->write16(base(1) + 10, kEnable);
    EXPECT_EQ(io().dma_runs[1], 1u);
}

TEST_F(DmaTest, TimedRepeatReloadsTheDestinationAndContinuesTheSource) {
    for (u32 i = 0; i < 8; ++i) bus->write32(0x02000000 + 4 * i, i + 1);
    start(1, 0x02000000, 0x03000000, 2, kEnable | kVblank | kWord | kRepeat | kDstReload);
    EXPECT_EQ(io().dma_runs[1], 0u);
    io().run_timed_dma(2);  // HBlank: not this channel
    EXPECT_EQ(io().dma_runs[1], 0u);
    io().run_timed_dma(1);
    io().run_timed_dma(1);
    EXPECT_EQ(bus->read32(0x03000000), 3u);
    EXPECT_EQ(bus->read32(0x03000004), 4u);
    EXPECT_EQ(io().dma_next_source[1], 0x02000010u);
    EXPECT_EQ(io().dma_next_dest[1], 0x03000000u);
    EXPECT_TRUE(control(1) & kEnable);

    // Without repeat the channel runs once and switches itself off.
    start(2, 0x02000000, 0x03000100, 1, kEnable | kHblank | kWord);
    io().run_timed_dma(2);
    io().run_timed_dma(2);
    EXPECT_EQ(io().dma_runs[2], 1u);
    EXPECT_FALSE(control(2) & kEnable);
    EXPECT_EQ(io().dma_next_dest[2], 0x03000104u);
}

TEST_F(DmaTest, TimedChannelKeepsItsLatchedAddresses) {
    bus->write32(0x02000000, 0xAAAA);
    bus->write32(0x02000100, 0xBBBB);
    bus->write32(0x02000110, 0xCCCC);
    // Source mode 3 in a timed transfer reads the same unit every time.
    start(3, 0x02000000, 0x03000000, 2, kEnable | kVblank | kWord | kRepeat | kSrcMode3);
    io().run_timed_dma(1);
    EXPECT_EQ(bus->read32(0x03000004), 0xAAAAu);
    EXPECT_EQ(io().dma_next_source[3], 0x02000000u);
    // New addresses while the channel stays enabled: the source waits for a
    // new enable; the destination reloads only with destination mode 3.
    bus->write32(base(3), 0x02000100);
    bus->write32(base(3) + 4, 0x03000100);
    io().run_timed_dma(1);
    EXPECT_EQ(bus->read32(0x03000008), 0xAAAAu);  // continued where it stopped
    EXPECT_EQ(bus->read32(0x03000100), 0u);
    bus->write16(base(3) + 10, 0);
    bus->write16(base(3) + 10, kEnable | kVblank | kWord | kRepeat | kDstReload);
    io().run_timed_dma(1);
    EXPECT_EQ(bus->read32(0x03000100), 0xBBBBu);
    bus->write32(base(3) + 4, 0x03000200);
    io().run_timed_dma(1);
    EXPECT_EQ(bus->read32(0x03000200), 0u);  // took effect only after this run
    io().run_timed_dma(1);
    EXPECT_EQ(bus->read32(0x03000200), 0xCCCCu);
}

// A bus that keeps the interface's default of one cycle per access.
struct DefaultCostBus final : armv4t::Bus {
    u8 read8(u32) override { return 0; }
    u16 read16(u32) override { return 0; }
    u32 read32(u32) override { return 0; }
    void write8(u32, u8) override {}
    void write16(u32, u16) override {}
    void write32(u32, u32) override {}
};

TEST_F(DmaTest, TransferCosts) {
    GbaIo plain;
    DefaultCostBus cheap;
    EXPECT_EQ(plain.dma_transfer_cost(0x02000000, 0x06000000, true, 1), 0u);  // no bus
    plain.dma_bus = &cheap;
    EXPECT_EQ(plain.dma_transfer_cost(0x02000000, 0x06000000, true, 1), 4u);
    EXPECT_EQ(plain.dma_transfer_cost(0x02000000, 0x06000000, true, 0), 0u);
    EXPECT_EQ(io().dma_transfer_cost(0x02000000, 0x06000000, true, 1), 10u);
    EXPECT_EQ(io().dma_transfer_cost(0x02000000, 0x06000000, true, 256), 2050u);
    EXPECT_EQ(io().dma_transfer_cost(0x08000000, 0x03000000, false, 16), 68u);
    start(3, 0x02000000, 0x06000000, 256, kEnable | kWord);
    EXPECT_EQ(io().dma_cycle_debt, 2050u);
}

TEST_F(DmaTest, BiosSourceReadsTheLatchOutsideTheBios) {
    attach_bios();
    bus->bios_latch = 0xDEADBEEF;
    bus->pc_in_bios = false;
    start(3, 0x00000000, 0x03000000, 1, kEnable | kWord);
    EXPECT_EQ(bus->read32(0x03000000), 0xDEADBEEFu);
    bus->pc_in_bios = true;
    start(3, 0x00000000, 0x03000000, 1, kEnable | kWord);
    EXPECT_EQ(bus->read32(0x03000000), bios->read32(0));
}

TEST_F(DmaTest, EepromBitsTravelOneUnitAtATime) {
    attach_rom();
    bus->save.configure_eeprom(gba::GbaSave::kEepromStorage);
    bus->save.eeprom_data[8] = 0xA5;  // block 1 of the 8 KiB part
    // Read request: bits 1, 1, a 14-bit block number (1), then 0.
    const u32 request = 0x02000000;
    u16 bits[17] = {1, 1};
    bits[15] = 1;
    for (u32 i = 0; i < 17; ++i) bus->write16(request + 2 * i, bits[i]);
    start(3, request, 0x0D000000, 17, kEnable);
    EXPECT_TRUE(bus->save.eeprom_reading);
    start(3, 0x0D000000, 0x02001000, 68, kEnable);  // 4 dummy bits, then 64 data bits
    u32 first_byte = 0;
    for (u32 i = 4; i < 12; ++i) first_byte = first_byte << 1 | (bus->read16(0x02001000 + 2 * i) & 1);
    EXPECT_EQ(first_byte, 0xA5u);
}

TEST_F(DmaTest, SoundFifoRefillsFourWordsWhenLow) {
    bus->write16(0x04000082, 0x0300);  // FIFO A on timer 0, both sides
    for (u32 i = 0; i < 8; ++i) bus->write32(0x02000000 + 4 * i, 0x01010101u * (i + 1));
    start(1, 0x02000000, 0x040000A0, 0, kEnable | kSpecial | kWord | kRepeat);
    EXPECT_EQ(io().dma_runs[1], 0u);
    for (int i = 0; i < 4; ++i) bus->write32(0x040000A0, 0x7F7F7F7F);
    bus->write16(0x04000100, 0xFFFF);  // an overflow every cycle
    bus->write16(0x04000102, 0x0080);
    // Four words queued: the overflow plays a byte (taking a word) and asks
    // for nothing.
    io().tick_timers(1);
    EXPECT_EQ(io().dma_runs[1], 0u);
    EXPECT_EQ(bus->audio.fifo_a.count, 3);
    // Three words: after the next sample the FIFO gets four more.
    io().tick_timers(1);
    EXPECT_EQ(io().dma_runs[1], 1u);
    EXPECT_EQ(io().dma_words[1], 4u);
    EXPECT_EQ(bus->audio.fifo_a.count, 7);
    EXPECT_EQ(io().dma_next_source[1], 0x02000010u);
    EXPECT_EQ(io().dma_next_dest[1], 0x040000A0u);
    EXPECT_TRUE(control(1) & kEnable);
    EXPECT_EQ(io().dma_cycle_debt, io().dma_transfer_cost(0x02000000, 0x040000A0, true, 4));
}

// Two readings of the same channel: every transfer it ran, and apart from
// them only the FIFO refills (what the sound path is fed).
TEST_F(DmaTest, FifoRefillsAreCountedApartFromOtherTransfers) {
    start(1, 0x02000000, 0x03000000, 6, kEnable | kWord);  // an ordinary copy on the sound channel first
    bus->write16(0x04000082, 0x0300);
    start(1, 0x02000000, 0x040000A0, 0, kEnable | kSpecial | kWord | kRepeat);
    bus->write16(0x04000100, 0xFFFF);
    bus->write16(0x04000102, 0x0080);
    io().tick_timers(1);  // an empty FIFO asks at once
    io().tick_timers(8);
    ASSERT_GE(io().dma_fifo_refills[1], 1u);
    EXPECT_EQ(io().dma_runs[1], io().dma_fifo_refills[1] + 1);
    EXPECT_EQ(io().dma_words[1], io().dma_fifo_words[1] + 6);
    EXPECT_EQ(io().dma_fifo_words[1], 4 * io().dma_fifo_refills[1]);
    EXPECT_EQ(io().dma_fifo_refills[2], 0u);
}

// HALVEX_DMA_WATCH_ADDR is read once per process, so each case runs in a
// fresh child process.
TEST_F(DmaTest, WatchReportsUnitsWrittenToTheAddress) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("HALVEX_DMA_WATCH_ADDR", "0x03000004", 1);
            bus->write32(0x02000004, 0xCAFEF00D);
            start(3, 0x02000000, 0x03000000, 2, kEnable | kWord);
            start(2, 0x02000000, 0x03000000, 2, kEnable | kWord | kVblank);
            io().run_timed_dma(1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "\\[dma-watch\\] ch=3 dad=0x03000000 \\(hit 0x03000004\\) src=0x02000004 val=0xCAFEF00D size=4 "
        "word=1/2 cnt_h=0x8400\n\\[dma-watch:timed\\] mode=1 ch=2 dad=0x03000004 src=0x02000004 "
        "val=0xCAFEF00D size=4 word=1/2 cnt_h=0x9400");
}

}  // namespace
}  // namespace bus_test
