#pragma once
// Shared set-up for the sound unit tests: a unit past its first event, with
// helpers to route channels, feed the FIFOs and read back produced samples.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "machine/audio/gba_audio.h"

namespace audio_test {

using CapSample = gba::GbaAudio::CapSample;

class AudioTest : public ::testing::Test {
protected:
    gba::GbaAudio audio;

    void SetUp() override { audio.tick(0); }  // the power-on event completes at once

    void master_on() { audio.write_io8(0x084, 0x80); }

    // Tone channels in `mask` (bit 0 = channel 1) on both sides, volumes 7/7,
    // tone ratio 100 %.
    void route_tone(std::uint8_t mask) {
        audio.write_io8(0x080, 0x77);
        audio.write_io8(0x081, static_cast<std::uint8_t>(mask | mask << 4));
        audio.write_io8(0x082, 0x02);
    }

    // Channel 2 at a steady +15 for its first 64 samples: frequency 0 gives a
    // duty step of 32,768 cycles and duty 2 starts high.
    void start_steady_ch2() {
        audio.write_io8(0x068, 0x80);
        audio.write_io8(0x069, 0xF0);
        audio.write_io8(0x06C, 0x00);
        audio.write_io8(0x06D, 0x80);
    }

    // Plays `a` and `b` on FIFO A and B in every slot from the start of the
    // event; the rest of each pushed word repeats the byte.
    void fifo_play(std::int8_t a, std::int8_t b) {
        audio.write_io32(0x0A0, static_cast<std::uint8_t>(a) * 0x01010101u);
        audio.write_io32(0x0A4, static_cast<std::uint8_t>(b) * 0x01010101u);
        audio.timer_overflow(0);
    }

    // Runs `events` whole sample events; returns their capture records.
    std::vector<CapSample> run_events(std::uint32_t events) {
        const std::uint64_t first = audio.samples_generated;
        audio.tick(gba::GbaAudio::kEventCycles * events - audio.cycle_accumulator);
        return records(first, audio.samples_generated - first);
    }

    std::vector<CapSample> records(std::uint64_t first, std::uint64_t count) {
        std::vector<CapSample> out(count);
        std::uint64_t actual = 0;
        out.resize(audio.query_capture(first, count, out.data(), actual));
        EXPECT_EQ(actual, first);
        return out;
    }
};

}  // namespace audio_test
