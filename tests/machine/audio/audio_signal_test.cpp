// Signal-level checks of the sound unit: pitch, noise periods, mix levels
// and where FIFO bytes land in the event.

#include <gtest/gtest.h>

#include <vector>

#include "audio_fixture.h"

namespace audio_test {
namespace {

// Sets up a sound unit through register writes, runs it, and compares the captured samples or the
// FIFO fields with values worked out by hand. In the parameterised suites a struct carries the
// register bytes and the expected result, and the test body applies them before it captures. The
// master enable comes before the tone triggers, because switching it on restarts no channel.
// Timing rests on the 1024-cycle event, which holds 2 to 16 samples depending on SOUNDBIAS, while
// the plain tests at the end clock the FIFOs directly and need no captured output.
struct Tone {
    std::uint16_t freq;
    std::uint8_t bias_high;
    int crossings;  // sign changes in one second: 2 x 131,072 / (2048 - freq)
};

class SquarePitch : public AudioTest, public ::testing::WithParamInterface<Tone> {};

TEST_P(SquarePitch, ZeroCrossingsOverOneEmulatedSecond) {
    const Tone t = GetParam();
    audio.write_io8(0x089, t.bias_high);
    // Ticks exactly the cycles left in the current 1024-cycle event, so the tone is set up on an
    // event boundary with the new resolution in force.
    audio.tick(1024 - audio.cycle_accumulator);
    master_on();
    route_tone(0x2);
    audio.write_io8(0x068, 0x80);  // duty 50 %
    audio.write_io8(0x069, 0xF0);
    audio.write_io8(0x06C, static_cast<std::uint8_t>(t.freq));
    // The shift binds tighter than the OR, so this is the trigger bit plus the top three frequency
    // bits: 2000 is 0x7D0, giving 0xD0 in the low register and 0x87 here.
    audio.write_io8(0x06D, static_cast<std::uint8_t>(0x80 | t.freq >> 8));

    std::vector<std::int16_t> buf(8192);
    audio.drain_samples(buf.data(), buf.size());  // the silent samples before the set-up
    int crossings = 0;
    std::int16_t last = 0;
    // An emulated second is 2^24 cycles, so this makes 256 passes of 65,536 cycles. Draining on
    // each pass keeps the backlog small: at 8 samples per event a pass yields 64 x 8 = 512
    // samples.
    for (std::uint32_t done = 0; done < gba::GbaAudio::kCyclesPerSecond; done += 1 << 16) {
        audio.tick(1 << 16);
        const std::size_t n = audio.drain_samples(buf.data(), buf.size());
        for (std::size_t i = 0; i < n; ++i) {
            // A zero sample would count as negative in the comparison below and could add a false
            // crossing. It would also look like the starting value of `last`, which stands for "no
            // sample yet" and keeps the first sample from being counted.
            ASSERT_NE(buf[i], 0);
            if (last != 0 && (buf[i] > 0) != (last > 0)) ++crossings;
            last = buf[i];
        }
    }
    // The tolerance of one covers where the second begins within the wave and the rounded
    // expectation: 2 x 131,072 / 48 is 5461.33, not 5461.
    EXPECT_NEAR(crossings, t.crossings, 1);
}

INSTANTIATE_TEST_SUITE_P(Frequencies, SquarePitch,
                         ::testing::Values(Tone{1792, 0x02, 1024}, Tone{1024, 0x02, 256},
                                           Tone{2000, 0x42, 5461}, Tone{1536, 0x82, 512}));

struct NoiseCase {
    bool width7;
    int period;
    std::vector<int> factors;  // proper divisors the sequence must not repeat at
};

class NoisePeriod : public AudioTest, public ::testing::WithParamInterface<NoiseCase> {};

TEST_P(NoisePeriod, RepeatsAfterTheLfsrLength) {
    const NoiseCase c = GetParam();
    master_on();
    audio.write_io8(0x079, 0xF0);
    // Divisor 8 << 4 << 2 = 512 cycles: one LFSR step per sample.
    audio.write_io8(0x07C, static_cast<std::uint8_t>(0x40 | (c.width7 ? 0x08 : 0)));
    audio.write_io8(0x07D, 0x80);
    // An event gives two samples, so this captures 2 x period + 128 of them, enough for the index
    // i + period below to stay inside the vector.
    const std::vector<CapSample> out = run_events(static_cast<std::uint32_t>(c.period) + 64);
    const auto bit = [&](int i) { return out[i].tap.ch4 > 0; };
    for (int i = 0; i < c.period; ++i) ASSERT_EQ(bit(i), bit(i + c.period)) << i;
    // If the true period were shorter it would divide `period`, and so divide one of its largest
    // proper divisors. For 32767 = 7 x 31 x 151 these are 4681, 1057 and 217, so one mismatch at
    // each rules out the shorter periods. 127 is prime, which leaves only 1.
    for (int f : c.factors) {
        bool differs = false;
        for (int i = 0; i < c.period && !differs; ++i) differs = bit(i) != bit(i + f);
        EXPECT_TRUE(differs) << "repeats after " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, NoisePeriod,
                         ::testing::Values(NoiseCase{true, 127, {1}},
                                           NoiseCase{false, 32767, {1, 32767 / 7, 32767 / 31, 32767 / 151}}));

struct DirectCase {
    std::int8_t a, b;
    std::uint8_t cnt_h_low;   // ratio and full-volume bits
    std::uint8_t cnt_h_high;  // routing
    int expect;
};

class DirectLevel : public AudioTest, public ::testing::WithParamInterface<DirectCase> {};

// A FIFO byte is scaled by 4 at full volume or 2 at half, then by 24, and is added once for each
// side it is routed to. So -128 at full volume on both sides gives -128 x 4 x 24 x 2 = -24576.
// Adding an equal B would give -49152, which clamps to -32767, not -32768.
TEST_P(DirectLevel, MixesFifoBytesBySideAndVolume) {
    const DirectCase c = GetParam();
    master_on();
    audio.write_io8(0x082, c.cnt_h_low);
    audio.write_io8(0x083, c.cnt_h_high);
    fifo_play(c.a, c.b);
    const std::vector<CapSample> out = run_events(1);
    EXPECT_EQ(out[0].mix, c.expect);
    EXPECT_EQ(out[1].mix, c.expect);
    // The tap holds the byte before volume and routing: -50 at half volume still reads -50 here.
    EXPECT_EQ(out[0].tap.fifo_a, c.a);
    EXPECT_EQ(out[0].tap.fifo_b, c.b);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, DirectLevel,
    ::testing::Values(DirectCase{-128, 0, 0x04, 0x03, -24576},     // A full, both sides
                      DirectCase{-128, -128, 0x0C, 0x33, -32767},  // plus B: clamps
                      DirectCase{127, 127, 0x0C, 0x33, 32767},
                      DirectCase{127, 0, 0x00, 0x01, 127 * 2 * 24},  // A half, right only
                      DirectCase{100, -50, 0x04, 0x12, 100 * 4 * 24 - 50 * 2 * 24},
                      DirectCase{90, 0, 0x03, 0x03, 90 * 2 * 2 * 24}));  // tone ratio 3 keeps the FIFOs

struct ToneCase {
    std::uint8_t cnt_l_low;  // volumes
    std::uint8_t ratio;
    std::uint8_t sides;  // SOUNDCNT_L high byte for channel 2
    int expect;
};

class ToneLevel : public AudioTest, public ::testing::WithParamInterface<ToneCase> {};

// Channel 2 at level 15 comes out as 15 x 600 = 9000. The two master volumes are added and divided
// by 14, so 7 + 7 leaves the level alone, while 0 + 7 gives 7.5, cut to 7, and 7 x 600 = 4200.
// Unlike a FIFO, a tone routed to both sides is not doubled.
TEST_P(ToneLevel, ScalesChannelSumByVolumesAndRatio) {
    const ToneCase c = GetParam();
    master_on();
    start_steady_ch2();
    audio.write_io8(0x080, c.cnt_l_low);
    audio.write_io8(0x081, c.sides);
    audio.write_io8(0x082, c.ratio);
    EXPECT_EQ(run_events(1)[0].mix, c.expect);
}

INSTANTIATE_TEST_SUITE_P(Levels, ToneLevel,
                         ::testing::Values(ToneCase{0x77, 2, 0x22, 9000},  // both sides: counted once
                                           ToneCase{0x77, 2, 0x02, 9000}, ToneCase{0x77, 2, 0x20, 9000},
                                           ToneCase{0x77, 1, 0x22, 4200},  // 15 / 2 = 7
                                           ToneCase{0x77, 0, 0x22, 1800},  // 15 / 4 = 3
                                           ToneCase{0x77, 3, 0x22, 0},     // ratio 3 mutes tones
                                           ToneCase{0x07, 2, 0x22, 4200},  // 7 x 15 / 14 = 7
                                           ToneCase{0x77, 2, 0x00, 0}));   // routed nowhere

struct SlotCase {
    std::uint8_t bias_high;
    std::uint32_t at_cycle;  // of the event
    std::uint32_t first_slot;
};

class SlotPlacement : public AudioTest, public ::testing::WithParamInterface<SlotCase> {};

// The slot is the cycle within the event divided by the slot length, 1024 / n. With two slots of
// 512 cycles, cycle 511 still falls in slot 0 and cycle 512 in slot 1.
TEST_P(SlotPlacement, OverflowIsHeardFromItsSlotAndHeldIntoTheNextEvent) {
    const SlotCase c = GetParam();
    audio.write_io8(0x089, c.bias_high);
    audio.tick(1024 - audio.cycle_accumulator);
    master_on();
    audio.write_io8(0x082, 0x04);
    audio.write_io8(0x083, 0x01);
    fifo_play(5, 0);
    audio.write_io32(0x0A0, 0x7F7F7F7F);
    // These clocks use up the word that holds the 5, whose value goes on sounding, so that the
    // next overflow is the one that starts the 0x7F word.
    for (int i = 0; i < 3; ++i) audio.timer_overflow(0);  // the rest of the first word
    run_events(1);
    // at_cycle stays below 1024, so the event is still open when the overflow arrives and its
    // earlier slots must keep the old byte.
    audio.tick(c.at_cycle);
    audio.timer_overflow(0);
    const std::uint32_t n = audio.samples_per_event();
    // The first n samples belong to the event the overflow fell in, the next n to the event after
    // it, where no further clock arrives.
    std::vector<CapSample> out = run_events(2);
    for (std::uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(out[i].tap.fifo_a, i < c.first_slot ? 5 : 127) << "slot " << i;
        EXPECT_EQ(out[n + i].tap.fifo_a, 127) << "held, slot " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Slots, SlotPlacement,
                         ::testing::Values(SlotCase{0x02, 600, 1},  // second half of a 2-sample event
                                           SlotCase{0x02, 0, 0},    // at the start: the whole event
                                           SlotCase{0x02, 511, 0}, SlotCase{0x02, 512, 1},
                                           SlotCase{0xC2, 700, 10},  // 700 / 64 = slot 10
                                           SlotCase{0xC2, 1023, 15}));

TEST_F(AudioTest, FullFifoDropsItsOldestWord) {
    // The queue holds eight words, so the ninth write overwrites word 1 and the count stays at 8.
    // The first overflow then moves word 2 out to be played, leaving 7.
    for (std::uint32_t w = 1; w <= 9; ++w) audio.write_io32(0x0A0, w);
    EXPECT_EQ(audio.fifo_a.count, 8);
    audio.timer_overflow(0);
    // Slot 1 is the last slot of a 2-sample event, so it carries the new byte wherever in the
    // event the overflow falls.
    EXPECT_EQ(audio.fifo_a.samples[1], 2);  // word 1 was replaced
    EXPECT_EQ(audio.fifo_a.count, 7);
}

TEST_F(AudioTest, FifoPlaysBytesLowFirstThenZeroWhenDry) {
    audio.write_io32(0x0A4, 0x04030201);
    audio.write_io8(0x083, 0x40);  // B on timer 1
    const std::int8_t expect[] = {1, 2, 3, 4, 0, 0};
    for (std::int8_t e : expect) {
        // If B also followed timer 0, two bytes would go by on each pass and the second check
        // would already fail.
        audio.timer_overflow(0);  // clocks nothing for B
        audio.timer_overflow(1);
        EXPECT_EQ(audio.fifo_b.samples[1], e);
    }
    audio.timer_overflow(2);
    audio.timer_overflow(3);
    // Clocking a dry FIFO must leave this at 0 and not count below it; the snapshot loader refuses
    // a value above 4.
    EXPECT_EQ(audio.fifo_b.bytes_remaining, 0);
}

// The limit lies between three and four queued words. A sound DMA brings four words, so a refill
// asked for at three ends at seven and fits the eight-word queue.
TEST_F(AudioTest, DmaRequestAtThreeWordsOrFewer) {
    for (int i = 0; i < 3; ++i) audio.write_io32(0x0A0, 0);
    EXPECT_TRUE(audio.fifo_needs_dma(0));
    audio.write_io32(0x0A0, 0);
    EXPECT_FALSE(audio.fifo_needs_dma(0));
    EXPECT_TRUE(audio.fifo_needs_dma(1));
}

TEST_F(AudioTest, SoundcntHClearBitsEmptyQueueButKeepPlayingWord) {
    audio.write_io32(0x0A0, 0x00000201);
    audio.write_io32(0x0A0, 0x7F7F7F7F);
    audio.timer_overflow(0);
    // Bit 3 empties queue A only. The word 0x00000201 had already left the queue on the first
    // overflow, so its second byte, 2, still follows. Had the clear dropped that word too, the
    // next overflow would give 0.
    audio.write_io8(0x083, 0x08);
    EXPECT_EQ(audio.fifo_a.count, 0);
    audio.timer_overflow(0);
    EXPECT_EQ(audio.fifo_a.samples[1], 2);  // the word already being played goes on
}

}  // namespace
}  // namespace audio_test
