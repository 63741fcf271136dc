// The I/O register file: reset values, read-only and write-1-to-clear
// registers, the live display status, HALT, the keypad, the range test and
// the "IO_0" payload.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/snapshot.h"
#include "machine/audio/gba_audio.h"
#include "machine/io/gba_io.h"
#include "machine/ppu/gba_ppu.h"

namespace {

using gba::GbaIo;

TEST(IoRegisters, ResetValues) {
    GbaIo io;
    EXPECT_EQ(io.read16(0x130), 0x03FF);
    EXPECT_EQ(io.read16(0x088), 0x0200);
    EXPECT_EQ(io.read16(0x006), 0);  // no picture processor
    EXPECT_EQ(io.read16(0x004), 0);
    EXPECT_FALSE(io.halted);
    EXPECT_FALSE(io.irq_pending());
}

TEST(IoRegisters, KeypadCombinesRealAndSynthesizedKeys) {
    GbaIo io;
    io.set_keyinput(0x3FE);
    EXPECT_EQ(io.read16(0x130), 0x3FE);
    io.set_synthesized_keyinput(0x3F7);
    EXPECT_EQ(io.read16(0x130), 0x3F6);
    io.set_synthesized_keyinput(0x3FF);
    io.set_keyinput(0xFFFF);
    EXPECT_EQ(io.keys_real, 0x3FF);
    EXPECT_EQ(io.read16(0x130), 0x3FF);
    io.write16(0x130, 0);  // the game cannot write KEYINPUT
    io.write8(0x131, 0);
    EXPECT_EQ(io.read16(0x130), 0x3FF);
}

TEST(IoRegisters, InterruptFlagsAreAcknowledgedByWritingOnes) {
    struct Case {
        int width;
        std::uint32_t offset, value;
        std::uint16_t ie_after, if_after;
    };
    const Case cases[] = {
        {16, 0x202, 0x0001, 0x0000, 0x0008},
        {8, 0x202, 0x08, 0x0000, 0x0001},
        {8, 0x203, 0x00, 0x0000, 0x0009},
        {32, 0x200, 0x00010000, 0x0000, 0x0008},  // IE = 0 and IF bit 0 acknowledged
        {32, 0x200, 0x0009FFFF, 0xFFFF, 0x0000},
    };
    for (const Case& c : cases) {
        GbaIo io;
        io.request_irq(0x0009);
        if (c.width == 8) io.write8(c.offset, static_cast<std::uint8_t>(c.value));
        if (c.width == 16) io.write16(c.offset, static_cast<std::uint16_t>(c.value));
        if (c.width == 32) io.write32(c.offset, c.value);
        EXPECT_EQ(io.ie(), c.ie_after) << c.width << " " << std::hex << c.offset;
        EXPECT_EQ(io.if_reg(), c.if_after) << c.width << " " << std::hex << c.offset;
    }
}

TEST(IoRegisters, InterruptPendingNeedsEnableFlagAndMaster) {
    GbaIo io;
    io.request_irq(gba::irq::kVblank);
    io.write16(0x200, gba::irq::kVblank);
    EXPECT_FALSE(io.irq_pending());
    io.write16(0x208, 1);
    EXPECT_TRUE(io.irq_pending());
    EXPECT_TRUE(io.ime());
    io.write16(0x202, gba::irq::kVblank);
    EXPECT_FALSE(io.irq_pending());
}

TEST(IoRegisters, DisplayStatusIsLive) {
    GbaIo io;
    io.write16(0x004, 0xFFFF);
    EXPECT_EQ(io.dispstat(), 0xFFF8);  // bits 0-2 are read-only
    io.write16(0x004, 0xA038);         // VCOUNT setting 160, all three interrupt enables
    auto ppu = std::make_unique<gba::GbaPpu>();
    io.ppu = ppu.get();
    ppu->line = 160;
    ppu->dot = 0;
    ppu->vcount = 160;
    EXPECT_EQ(io.read16(0x004), 0xA038 | 1 | 4);
    EXPECT_EQ(io.read8(0x004), 0x38 | 1 | 4);
    EXPECT_EQ(io.read16(0x006), 160);
    EXPECT_EQ(io.read8(0x006), 160);
    ppu->line = 20;
    ppu->vcount = 20;
    ppu->dot = 252;
    EXPECT_EQ(io.read16(0x004), 0xA038 | 2);
    EXPECT_EQ(io.read32(0x004), (0xA038u | 2) | 20u << 16);
    io.write16(0x008, 0x1234);
    EXPECT_EQ(io.read32(0x006), 20u | 0x1234u << 16);
    EXPECT_EQ(io.read32(0x002), std::uint32_t{0xA038 | 2} << 16);
    io.write16(0x006, 99);  // VCOUNT is read-only
    EXPECT_EQ(io.read16(0x006), 20);
    EXPECT_EQ(io.dispstat(), 0xA038);  // stored, without the live bits
}

TEST(IoRegisters, HaltByByteWriteOnly) {
    GbaIo io;
    io.write16(0x300, 0x8001);
    EXPECT_FALSE(io.halted);
    EXPECT_EQ(io.read8(0x300), 1);
    io.write8(0x301, 0x80);  // STOP halts too
    EXPECT_TRUE(io.halted);
    GbaIo io2;
    io2.write8(0x300, 0xFF);
    EXPECT_EQ(io2.regs[0x300], 1);
}

TEST(IoRegisters, SoundControlResetBitsNeverStaySet) {
    GbaIo io;
    io.write16(0x082, 0xFFFF);
    EXPECT_EQ(io.read16(0x082), 0x77FF);
    gba::GbaAudio audio;
    GbaIo with_audio;
    with_audio.audio = &audio;
    with_audio.write16(0x082, 0xFFFF);
    EXPECT_EQ(with_audio.read16(0x082), 0x77FF);
    with_audio.write8(0x083, 0x88);
    EXPECT_EQ(with_audio.regs[0x083], 0x88);
    with_audio.write32(0x080, 0xFFFF1234);
    EXPECT_EQ(with_audio.read16(0x080), 0x1234);
    EXPECT_EQ(with_audio.read16(0x082), 0x77FF);
    // The register reaches the sound unit.
    with_audio.write8(0x084, 0x80);
    EXPECT_TRUE(audio.master_enable);
}

TEST(IoRegisters, TimerCountersReadLive) {
    GbaIo io;
    io.write16(0x100, 0x1234);  // reload
    io.write16(0x102, 0x0080);  // start: the count takes the reload
    io.timer_counter[0] = 0x5678;
    EXPECT_EQ(io.read16(0x100), 0x5678);
    EXPECT_EQ(io.read32(0x100), 0x5678u | 0x0080u << 16);
    io.write16(0x0FE, 0xABCD);
    EXPECT_EQ(io.read32(0x0FE), 0xABCDu | 0x5678u << 16);
    EXPECT_EQ(io.read8(0x100), 0x34);  // the byte copy holds what was last stored
}

TEST(IoRegisters, RangeTestAndTheIgnoredByte) {
    GbaIo io;
    struct Case {
        int width;
        std::uint32_t offset;
        bool unhandled;
    };
    const Case cases[] = {{16, 0x3FF, true},  {32, 0x3FD, true}, {16, 0x3FE, false},
                          {32, 0x3FC, false}, {8, 0x3FF, false}, {8, 0x400, true}};
    for (const Case& c : cases) {
        const std::uint64_t before = io.io_unhandled;
        if (c.width == 8) io.read8(c.offset);
        if (c.width == 16) io.read16(c.offset);
        if (c.width == 32) io.read32(c.offset);
        EXPECT_EQ(io.io_unhandled - before, c.unhandled ? 1u : 0u) << c.width << " " << std::hex << c.offset;
    }
    const std::uint64_t before = io.io_unhandled;
    io.write8(0x410, 0xFF);
    EXPECT_EQ(io.io_unhandled, before);
    io.write8(0x411, 0xFF);
    EXPECT_EQ(io.io_unhandled, before + 1);
    EXPECT_EQ(io.read32(0x400), 0u);
}

TEST(IoRegisters, AffineReferenceWritesReachThePictureProcessor) {
    GbaIo io;
    auto ppu = std::make_unique<gba::GbaPpu>();
    io.ppu = ppu.get();
    io.write8(0x02C, 1);  // BG2Y
    EXPECT_TRUE(ppu->affine_ref[0].y_rewritten);
    EXPECT_FALSE(ppu->affine_ref[0].x_rewritten);
    io.write32(0x038, 0x100);  // BG3X as two halfwords
    EXPECT_TRUE(ppu->affine_ref[1].x_rewritten);
    EXPECT_FALSE(ppu->affine_ref[1].y_rewritten);
    io.write16(0x03E, 0);
    EXPECT_TRUE(ppu->affine_ref[1].y_rewritten);
}

TEST(IoSnapshot, RoundTripsAndRefusesACutPayload) {
    GbaIo io;
    io.write16(0x200, 0x3FFF);
    io.request_irq(0x0105);
    io.write16(0x208, 1);
    io.write8(0x301, 0);
    io.io_unhandled = 7;
    io.dma_runs[2] = 3;
    io.dma_words[3] = 0x10000;
    io.write16(0x104, 0xFF00);
    io.write16(0x106, 0x00C3);
    io.timer_counter[1] = 0xFF42;
    io.timer_prescale_acc[1] = 777;
    io.dma_next_source[1] = 0x08001234;
    io.dma_next_dest[1] = 0x040000A0;
    halvex::debug::SnapshotWriter w;
    io.serialize(w);
    const std::vector<std::uint8_t> bytes = w.take();
    ASSERT_EQ(bytes.size(), GbaIo::kSnapshotBytes);

    GbaIo other;
    other.sio_busy = true;
    other.sio_countdown = 99;
    halvex::debug::SnapshotReader r(bytes);
    ASSERT_TRUE(other.deserialize(r));
    EXPECT_TRUE(r.at_end());
    EXPECT_EQ(other.ie(), 0x3FFF);
    EXPECT_EQ(other.if_reg(), 0x0105);
    EXPECT_TRUE(other.ime());
    EXPECT_TRUE(other.halted);
    EXPECT_EQ(other.timer_counter[1], 0xFF42);
    EXPECT_EQ(other.timer_prescale_acc[1], 777u);
    EXPECT_EQ(other.dma_next_dest[1], 0x040000A0u);
    EXPECT_EQ(other.sio_countdown, 99u);  // not part of the payload
    halvex::debug::SnapshotWriter again;
    other.serialize(again);
    EXPECT_EQ(again.take(), bytes);

    for (std::size_t cut :
         {std::size_t{0}, std::size_t{1023}, std::size_t{1024}, GbaIo::kSnapshotBytes - 1}) {
        GbaIo fresh;
        const std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        halvex::debug::SnapshotReader rr(part);
        EXPECT_FALSE(fresh.deserialize(rr)) << cut;
        EXPECT_FALSE(rr.ok()) << cut;
        EXPECT_EQ(fresh.ie(), 0) << cut;
        EXPECT_EQ(fresh.read16(0x130), 0x3FF) << cut;
    }
}

}  // namespace
