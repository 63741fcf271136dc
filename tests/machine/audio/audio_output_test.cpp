// The reading side of the sound unit: draining, the capture ring, the FIFO
// trace and the debug accessors.

#include <gtest/gtest.h>

#include <vector>

#include "audio_fixture.h"

namespace audio_test {
namespace {

// Four events leave unread samples, so the zero result comes from the zero limit and not from an
// empty ring.
TEST_F(AudioTest, DrainWithZeroMaxLeavesTheRing) {
    run_events(4);
    const std::uint64_t read = audio.ring_read;
    std::int16_t dummy = 0;
    EXPECT_EQ(audio.drain_samples(&dummy, 0), 0u);
    EXPECT_EQ(audio.ring_read, read);
}

// 18,000 samples against 16,383 held means more than 1,600 drops. The output buffer is larger than
// the ring, so the ring sets the size of the drain.
TEST_F(AudioTest, UndrainedRingHoldsTheNewest16383AndCountsDrops) {
    master_on();
    route_tone(0x2);
    audio.write_io8(0x068, 0x40);  // duty 25 %
    audio.write_io8(0x069, 0xF7);  // slowly falling envelope: the samples vary
    // Starts the channel with 6 as the high frequency bits: 2,048 - 0x600 = 512, a duty step of
    // 8,192 cycles, or 16 samples at 512 cycles each.
    audio.write_io8(0x06D, 0x86);
    run_events(9000);  // 18,000 samples
    EXPECT_EQ(audio.samples_available(), 16383u);
    EXPECT_EQ(audio.ring_dropped, audio.samples_generated - 16383);
    std::vector<std::int16_t> out(20000);
    ASSERT_EQ(audio.drain_samples(out.data(), out.size()), 16383u);
    // The oldest held sample is the one 16,383 before the newest.
    const std::vector<CapSample> expect = records(audio.samples_generated - 16383, 16383);
    // The capture ring is a second record of the same mixes. A constant level would match even if
    // the drain began at the wrong sample, which is why the tone has to vary.
    for (std::size_t i = 0; i < expect.size(); ++i) ASSERT_EQ(out[i], expect[i].mix) << i;
    EXPECT_EQ(audio.drain_samples(out.data(), out.size()), 0u);
}

// Draining hands out every sample produced: at 262,144 samples per second a
// frame yields more than 4,000 samples, and none of them is lost.
TEST_F(AudioTest, DrainHandsOutEverySampleAtTheHighestRate) {
    audio.write_io8(0x089, 0xC2);
    // Runs to the event boundary; the drain below then empties the ring, so the first sample
    // drained later is number `first`.
    audio.tick(1024 - audio.cycle_accumulator);
    std::vector<std::int16_t> out(16384);
    audio.drain_samples(out.data(), out.size());
    master_on();
    route_tone(0x2);
    audio.write_io8(0x068, 0x80);
    audio.write_io8(0x069, 0xF0);
    audio.write_io8(0x06D, 0x87);  // 2,048 - 0x700 = 256: a 1,024 Hz tone
    const std::uint64_t first = audio.samples_generated;
    std::vector<std::int16_t> drained;
    for (int frame = 0; frame < 3; ++frame) {
        // One video frame of 280,896 cycles is 4,389 samples at 64 cycles each. Samples come in
        // events of 16, so a single frame can give slightly fewer or more.
        audio.tick(280896);
        // The ring never holds more than 16,383 samples, so this count fits the 16,384 entries of
        // `out`.
        const std::size_t n = audio.drain_samples(out.data(), audio.samples_available());
        drained.insert(drained.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
    }
    EXPECT_EQ(audio.output_rate(), 262144u);
    EXPECT_EQ(audio.ring_dropped, 0u);
    ASSERT_EQ(drained.size(), audio.samples_generated - first);
    // Three frames span 842,688 cycles, or 822 whole events and at least 13,152 samples, above the
    // bound of 12,900.
    EXPECT_GT(drained.size(), 3u * 4300);
    const std::vector<CapSample> expect = records(first, drained.size());
    for (std::size_t i = 0; i < drained.size(); ++i) ASSERT_EQ(drained[i], expect[i].mix) << i;
}

// Uses a fresh unit instead of the fixture, so the rate is set before the first event and that
// event already yields 16 samples.
TEST(GbaAudioCapture, QueryReportsWhereTheCopyReallyBegins) {
    gba::GbaAudio audio;
    audio.write_io8(0x089, 0xC2);
    audio.tick(0);  // 16 samples
    while (audio.samples_generated < gba::GbaAudio::kCaptureSize + 10) audio.tick(64);
    // The count grows by 16, so the first value past kCaptureSize + 10 is kCaptureSize + 16: the
    // oldest 16 samples are overwritten, and a query from 0 begins at 16.
    ASSERT_EQ(audio.samples_generated, gba::GbaAudio::kCaptureSize + 16);
    std::vector<gba::GbaAudio::CapSample> out(8);
    std::uint64_t actual = 0;
    EXPECT_EQ(audio.query_capture(0, 8, out.data(), actual), 8u);
    EXPECT_EQ(actual, 16u);

    EXPECT_EQ(audio.query_capture(audio.samples_generated, 8, out.data(), actual), 0u);
    EXPECT_EQ(actual, audio.samples_generated);
    // With a count of zero the start is handed back as asked, even though sample 5 is no longer
    // held.
    EXPECT_EQ(audio.query_capture(5, 0, out.data(), actual), 0u);
    EXPECT_EQ(actual, 5u);
    // Three samples remain before the end, so a request for eight is cut to three.
    EXPECT_EQ(audio.query_capture(audio.samples_generated - 3, 8, out.data(), actual), 3u);
}

// 600 cycles pass the end of slot 0 at 512, so the register write has to mix that slot early.
// Writing the same volumes keeps both mixes equal, leaving the missing channel tap as the
// difference. samples_generated does not count the early slot yet, so run_events() still returns
// it as out[0].
TEST_F(AudioTest, CatchUpSlotsAreCapturedWithoutTap) {
    master_on();
    route_tone(0x2);
    start_steady_ch2();
    audio.tick(600);
    audio.write_io8(0x080, 0x77);  // catches slot 0 up
    const std::vector<CapSample> out = run_events(1);
    EXPECT_EQ(out[0].mix, 9000);
    EXPECT_EQ(out[0].tap.ch2, 0);
    EXPECT_EQ(out[1].mix, 9000);
    EXPECT_EQ(out[1].tap.ch2, 15);
}

TEST_F(AudioTest, TraceIsEmptyWhenOffAndRecordsEachStepWhenOn) {
    audio.write_io32(0x0A0, 0x000000FE);
    audio.timer_overflow(0);
    EXPECT_EQ(audio.debug_trace_entry(0).base, 0u);
    EXPECT_EQ(audio.debug_trace_entry(0).slots, 0u);
    if (gba::GbaAudio::debug_fifo_trace_enabled()) GTEST_SKIP() << "HALVEX_AUDIO_FIFO_TRACE is set";
    EXPECT_TRUE(audio.fifo_trace.empty());

    audio.trace_on = true;
    audio.tick(600);
    // From here timer 1 steps B and timer 0 steps A alone, so the overflow below adds a single
    // entry.
    audio.write_io8(0x083, 0x40);  // B on timer 1
    audio.write_io32(0x0A4, 0x00000281);
    audio.timer_overflow(1);
    ASSERT_EQ(audio.trace_count, 1u);
    // At cycle 600 the event has 1,024 - 600 = 424 cycles left and is in slot 1 of 2. The low byte
    // plays first: 0x81 is -127 as a signed byte. The word has left the queue (count 0), but its
    // byte is not yet taken off (remaining 4).
    const gba::GbaAudio::FifoTraceEntry e = audio.debug_trace_entry(0);
    EXPECT_EQ(e.base, audio.samples_generated);
    EXPECT_EQ(e.fifo, 1);
    EXPECT_EQ(e.until, 424u);
    EXPECT_EQ(e.start, 1u);
    EXPECT_EQ(e.slots, 2u);
    EXPECT_EQ(e.count, 0);
    EXPECT_EQ(e.remaining, 4);
    EXPECT_EQ(e.sample, -127);

    // FIFO A has three bytes left and soon runs dry, yet its steps are still recorded. With the
    // entry above that makes 1,031 steps, and the trace stops counting at 1,024.
    for (int i = 0; i < 1030; ++i) audio.timer_overflow(0);
    EXPECT_EQ(audio.trace_count, 1024u);
    EXPECT_EQ(audio.debug_trace_entry(1023).fifo, 0);
    EXPECT_EQ(audio.debug_trace_entry(1024).slots, 0u);  // past the held entries
}

// Both FIFOs follow timer 0 here. The overflow moves B's first word out of the queue and plays its
// low byte 0x44, leaving 0x11223344 >> 8 = 0x00112233 with three bytes to go and the second word
// queued. A was stepped too, but with nothing written its count stays 0.
TEST_F(AudioTest, FifoDebugStateMirrorsTheQueue) {
    audio.write_io32(0x0A4, 0x11223344);
    audio.write_io32(0x0A4, 0x55667788);
    audio.timer_overflow(0);
    const gba::GbaAudio::FifoDebugState s = audio.debug_fifo_state(1);
    EXPECT_EQ(s.write, 2);
    EXPECT_EQ(s.read, 1);
    EXPECT_EQ(s.count, 1);
    EXPECT_EQ(s.shift_word, 0x00112233u);
    EXPECT_EQ(s.bytes_remaining, 3);
    EXPECT_EQ(s.samples[0], 0x44);
    EXPECT_EQ(audio.debug_fifo_state(0).count, 0);
    EXPECT_EQ(audio.cycles_until_next_sample_event(), audio.cycles_until_next_sample());
}

}  // namespace
}  // namespace audio_test
