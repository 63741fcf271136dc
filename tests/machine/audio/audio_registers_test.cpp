// Register-level behaviour of the sound unit: event sizes, which writes catch
// up, triggers, sweep, wave RAM banks and the master enable.

#include <gtest/gtest.h>

#include "audio_fixture.h"

namespace audio_test {
namespace {

TEST(GbaAudioPowerOn, FirstTickCompletesAnEventEvenOfZeroCycles) {
    gba::GbaAudio audio;
    EXPECT_EQ(audio.cycles_until_next_sample(), 1u);
    EXPECT_EQ(audio.samples_generated, 0u);
    audio.tick(0);
    EXPECT_EQ(audio.samples_generated, 2u);
    EXPECT_EQ(audio.cycles_until_next_sample(), 1024u);
    EXPECT_EQ(audio.ch1.duty, 2);
    EXPECT_EQ(audio.ch3.length, 256);
    EXPECT_EQ(audio.ch4.lfsr, 0x7FFF);
    EXPECT_EQ(audio.psg_ratio, 1);
}

struct Resolution {
    std::uint8_t bias_high;
    std::uint32_t samples_per_event;
    std::uint32_t rate;
};

class EventSize : public AudioTest, public ::testing::WithParamInterface<Resolution> {};

TEST_P(EventSize, FollowsSoundbiasResolution) {
    const Resolution r = GetParam();
    audio.write_io8(0x089, r.bias_high);
    EXPECT_EQ(audio.samples_per_event(), r.samples_per_event);
    EXPECT_EQ(audio.output_rate(), r.rate);
    const std::uint64_t before = audio.samples_generated;
    audio.tick(1024);
    EXPECT_EQ(audio.samples_generated - before, r.samples_per_event);
    audio.tick(1023);
    EXPECT_EQ(audio.samples_generated - before, r.samples_per_event);
    EXPECT_EQ(audio.cycles_until_next_sample(), 1u);
}

INSTANTIATE_TEST_SUITE_P(AllResolutions, EventSize,
                         ::testing::Values(Resolution{0x02, 2, 32768}, Resolution{0x42, 4, 65536},
                                           Resolution{0x82, 8, 131072}, Resolution{0xC2, 16, 262144}));

struct CatchUpCase {
    std::uint32_t offset;
    std::uint8_t value;
    bool catches_up;
};

class CatchUp : public AudioTest, public ::testing::WithParamInterface<CatchUpCase> {};

// 600 cycles into a 2-sample event, slot 0 is due: a catching-up write
// produces it with the old register values before taking effect.
TEST_P(CatchUp, ProducesTheDueSlotsOnlyForTheListedRegisters) {
    const CatchUpCase c = GetParam();
    audio.tick(600);
    audio.write_io8(c.offset, c.value);
    EXPECT_EQ(audio.event_done, c.catches_up ? 1u : 0u) << std::hex << c.offset;
}

INSTANTIATE_TEST_SUITE_P(
    Registers, CatchUp,
    ::testing::Values(CatchUpCase{0x060, 0, true}, CatchUpCase{0x062, 0, true}, CatchUpCase{0x063, 0, true},
                      CatchUpCase{0x064, 0, true}, CatchUpCase{0x065, 0, true}, CatchUpCase{0x068, 0, true},
                      CatchUpCase{0x069, 0, true}, CatchUpCase{0x06C, 0, true}, CatchUpCase{0x06D, 0, true},
                      CatchUpCase{0x070, 0, true}, CatchUpCase{0x072, 0, true}, CatchUpCase{0x073, 0, true},
                      CatchUpCase{0x074, 0, true}, CatchUpCase{0x075, 0, true}, CatchUpCase{0x078, 0, true},
                      CatchUpCase{0x079, 0, true}, CatchUpCase{0x07C, 0, true}, CatchUpCase{0x07D, 0, true},
                      CatchUpCase{0x080, 0, true}, CatchUpCase{0x081, 0, true},
                      CatchUpCase{0x084, 0x80, true}, CatchUpCase{0x088, 0, true},
                      CatchUpCase{0x089, 0x02, true}, CatchUpCase{0x090, 0, true},
                      CatchUpCase{0x09F, 0, true},
                      // SOUNDCNT_H, unused bytes and byte writes to the FIFOs do not.
                      CatchUpCase{0x082, 0, false}, CatchUpCase{0x083, 0, false},
                      CatchUpCase{0x061, 0, false}, CatchUpCase{0x066, 0, false},
                      CatchUpCase{0x08A, 0, false}, CatchUpCase{0x0A0, 0, false},
                      CatchUpCase{0x0A8, 0, false}, CatchUpCase{0x0AF, 0, false}));

TEST_F(AudioTest, FifoWordWriteNeitherCatchesUpNorGoesThroughByteWrites) {
    audio.tick(600);
    audio.write_io32(0x0A0, 0x11223344);
    audio.write_io16(0x0A4, 0x5566);  // halfword writes to the FIFOs are ignored
    EXPECT_EQ(audio.event_done, 0u);
    EXPECT_EQ(audio.fifo_a.count, 1);
    EXPECT_EQ(audio.fifo_b.count, 0);
}

// SOUNDCNT_H is applied without catch-up, so it also reaches slot 0 when
// slot 0 was not yet produced; SOUNDCNT_L catches up, so slot 0 keeps the
// old tone volume.
TEST_F(AudioTest, SoundcntHReachesEarlierSlotsButSoundcntLDoesNot) {
    master_on();
    audio.write_io8(0x083, 0x01);  // FIFO A right, half volume
    fifo_play(10, 0);
    audio.tick(600);
    audio.write_io8(0x082, 0x04);  // A full volume
    std::vector<CapSample> out = run_events(1);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].mix, 10 * 4 * 24);
    EXPECT_EQ(out[1].mix, 10 * 4 * 24);

    audio.write_io8(0x083, 0x00);  // FIFOs off the outputs
    route_tone(0x2);
    start_steady_ch2();
    audio.tick(600);
    audio.write_io8(0x080, 0x00);  // tone volumes to 0
    out = run_events(1);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].mix, 15 * 600);
    EXPECT_EQ(out[1].mix, 0);
}

TEST_F(AudioTest, SoundbiasWriteThatShrinksTheEventPushesOnlyTheNewCount) {
    audio.write_io8(0x089, 0xC2);  // 16 samples per event
    audio.tick(700);               // slots 0-9 due
    audio.write_io8(0x089, 0x02);  // back to 2 per event
    EXPECT_EQ(audio.event_done, 10u);
    const std::uint64_t before = audio.samples_generated;
    audio.tick(324);
    EXPECT_EQ(audio.samples_generated - before, 2u);
    EXPECT_EQ(audio.event_done, 0u);
}

TEST_F(AudioTest, TriggerWithSilentFallingEnvelopeLeavesChannelOff) {
    master_on();
    audio.write_io8(0x069, 0x00);  // initial 0, decreasing
    audio.write_io8(0x06D, 0x80);
    EXPECT_FALSE(audio.ch2.active);
    audio.write_io8(0x069, 0x08);  // initial 0, increasing
    audio.write_io8(0x06D, 0x80);
    EXPECT_TRUE(audio.ch2.active);
    EXPECT_EQ(audio.ch2.length, 64);
    audio.write_io8(0x07D, 0x80);  // noise, envelope still at power-on 0/falling
    EXPECT_FALSE(audio.ch4.active);
}

TEST_F(AudioTest, SweepPastTheTopSilencesChannel1InThatVerySample) {
    master_on();
    route_tone(0x1);
    audio.write_io8(0x060, 0x11);  // sweep time 1, up, shift 1
    audio.write_io8(0x062, 0x80);
    audio.write_io8(0x063, 0xF0);
    audio.write_io8(0x064, 0x00);
    audio.write_io8(0x065, 0x87);  // freq 0x700, trigger: 0x700 + 0x380 > 0x7FF
    // One sweep step per 256 samples at 32,768 samples per second.
    const std::vector<CapSample> out = run_events(129);
    for (int i = 0; i < 255; ++i) ASSERT_NE(out[i].tap.ch1, 0) << i;
    EXPECT_EQ(out[255].tap.ch1, 0);
    EXPECT_EQ(out[255].mix, 0);
    EXPECT_FALSE(audio.ch1.active);
    EXPECT_EQ(audio.ch1.freq, 0x700);
}

TEST_F(AudioTest, SweepDownLowersFrequency) {
    master_on();
    audio.write_io8(0x060, 0x19);  // time 1, down, shift 1
    audio.write_io8(0x063, 0xF0);
    audio.write_io8(0x064, 0x00);
    audio.write_io8(0x065, 0x84);  // 0x400
    run_events(128);
    EXPECT_EQ(audio.ch1.freq, 0x200);
    EXPECT_TRUE(audio.ch1.active);
}

TEST_F(AudioTest, TwoBankWaveRamPlaysSelectedBankFirstAndCpuWritesTheOther) {
    master_on();
    route_tone(0x4);
    const std::uint8_t bank1_data[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                         0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    const std::uint8_t bank0_data[16] = {0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87,
                                         0x78, 0x69, 0x5A, 0x4B, 0x3C, 0x2D, 0x1E, 0x0F};
    audio.write_io8(0x070, 0xA0);  // two banks, bank 0 plays: the CPU sees bank 1
    for (int i = 0; i < 16; ++i) audio.write_io8(0x090 + i, bank1_data[i]);
    audio.write_io8(0x070, 0xE0);  // bank 1 plays: the CPU sees bank 0
    for (int i = 0; i < 16; ++i) audio.write_io8(0x090 + i, bank0_data[i]);
    for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(audio.ch3.wave_ram[i], bank0_data[i]);
        ASSERT_EQ(audio.ch3.wave_ram[16 + i], bank1_data[i]);
    }

    // Bytes 16-31 then 0-15, high nibble first.
    std::vector<int> order;
    for (int b = 0; b < 32; ++b) {
        const std::uint8_t byte = audio.ch3.wave_ram[(16 + b) % 32];
        order.push_back(byte >> 4);
        order.push_back(byte & 0xF);
    }
    audio.write_io8(0x073, 0x20);  // 100 %
    audio.write_io8(0x074, 0xC0);
    audio.write_io8(0x075, 0x87);  // freq 1984: one wave step per 512-cycle sample; trigger
    const std::vector<CapSample> out = run_events(64);
    for (int t = 0; t < 128; ++t) {
        // The position advances before the first sample is taken.
        ASSERT_EQ(out[t].tap.ch3, 2 * order[(t + 1) % 64] - 15) << t;
    }
}

TEST_F(AudioTest, WaveVolumeCodesAndForced75) {
    master_on();
    for (auto& b : audio.ch3.wave_ram) b = 0xFF;  // every sample 15: level +15
    struct Case {
        std::uint8_t reg;
        int expect;
    } cases[] = {{0x00, 0}, {0x20, 15}, {0x40, 7}, {0x60, 3}, {0x80, 11}};
    for (const Case& c : cases) {
        audio.write_io8(0x070, 0x80);
        audio.write_io8(0x073, c.reg);
        audio.write_io8(0x075, 0x80);
        const std::vector<CapSample> out = run_events(1);
        EXPECT_EQ(out[0].tap.ch3, c.expect) << int(c.reg);
    }
}

TEST_F(AudioTest, MasterOffSilencesLaterSlotsAndOnRestartsNothing) {
    master_on();
    route_tone(0xF);
    audio.write_io8(0x083, 0x03);  // FIFO A both sides
    fifo_play(20, 0);
    start_steady_ch2();
    audio.tick(600);
    audio.write_io8(0x084, 0x00);
    std::vector<CapSample> out = run_events(1);
    EXPECT_EQ(out[0].mix, 15 * 600 + 20 * 2 * 2 * 24);
    EXPECT_EQ(out[1].mix, 0);
    EXPECT_FALSE(audio.ch2.active);

    audio.write_io8(0x084, 0x80);
    out = run_events(1);
    EXPECT_EQ(out[0].mix, 20 * 2 * 2 * 24);  // only the FIFO: the tone channels stay off
    EXPECT_FALSE(audio.ch1.active || audio.ch2.active || audio.ch3.active || audio.ch4.active);
    audio.write_io8(0x06D, 0x80);
    EXPECT_TRUE(audio.ch2.active);
}

TEST_F(AudioTest, Channel3DacOffStopsIt) {
    master_on();
    audio.write_io8(0x070, 0x80);
    audio.write_io8(0x075, 0x80);
    EXPECT_TRUE(audio.ch3.active);
    audio.write_io8(0x070, 0x00);
    EXPECT_FALSE(audio.ch3.active);
    audio.write_io8(0x075, 0x80);  // no DAC, no trigger
    EXPECT_FALSE(audio.ch3.active);
}

TEST_F(AudioTest, LengthCounterStopsChannelAfterItsTime) {
    master_on();
    route_tone(0x2);
    audio.write_io8(0x068, 0x80 | 62);  // length 64 - 62 = 2 steps of 1/256 s
    audio.write_io8(0x069, 0xF0);
    audio.write_io8(0x06D, 0xC0);  // length enable, trigger
    const std::vector<CapSample> out = run_events(128);
    // 128 samples per length step at 32,768 samples per second.
    EXPECT_NE(out[254].tap.ch2, 0);
    EXPECT_EQ(out[255].tap.ch2, 0);
    EXPECT_FALSE(audio.ch2.active);
}

TEST_F(AudioTest, EnvelopeStepsEvery64thOfASecondPerUnit) {
    master_on();
    audio.write_io8(0x069, 0xF1);  // initial 15, falling, step 1
    audio.write_io8(0x06D, 0x80);
    run_events(256);  // 512 samples = one step
    EXPECT_EQ(audio.ch2.volume, 14);
    run_events(256 * 14);
    EXPECT_EQ(audio.ch2.volume, 0);
    run_events(256);
    EXPECT_EQ(audio.ch2.volume, 0);  // stays at the bottom
}

}  // namespace
}  // namespace audio_test
