// Audio output of the window on SDL's dummy device: volume, the bridge, the
// direct queue, the input-rate follow and the probe line.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "window/window_fixture.h"

using halvex::testing::WindowTest;

namespace {

// Gives the tests a view into the bridge's ring. Both helpers hold bridge_mutex while they read,
// and write_pos is an absolute count that keeps growing, so a test notes it before a push and then
// reads the new frames from there.
class AudioTest : public WindowTest {
protected:
    // The frames the bridge holds from absolute index `from` on, as 16-bit values.
    std::vector<int> ring_from(std::uint64_t from, int count) {
        auto& b = backend();
        std::vector<int> out;
        SDL_LockMutex(b.bridge_mutex);
        // The ring stores floats scaled by 1 / 32768. The index wraps at the current capacity,
        // which changes with the input rate. The cast cuts towards zero, so 500.5 reads as 500 and
        // -500.5 as -500.
        for (int i = 0; i < count; ++i)
            out.push_back(static_cast<int>(b.bridge.ring[(from + i) % b.bridge.capacity] * 32768.0f));
        SDL_UnlockMutex(b.bridge_mutex);
        return out;
    }
    std::uint64_t write_pos() {
        SDL_LockMutex(backend().bridge_mutex);
        const std::uint64_t w = backend().bridge.write_pos;
        SDL_UnlockMutex(backend().bridge_mutex);
        return w;
    }
};

}  // namespace

TEST_F(AudioTest, VolumeScalesBeforeTheBridge) {
    ASSERT_TRUE(window.open(1, 0, 0, "audio", nullptr, false, false, false, false));
    ASSERT_NE(backend().audio_device, 0u);
    ASSERT_TRUE(backend().bridge_ready);
    EXPECT_TRUE(window.audio_enabled());
    EXPECT_EQ(backend().bridge.config.input_rate, 65536.0);
    EXPECT_EQ(backend().bridge.capacity, 19039);  // 290 ms at 65,536 Hz + 34

    const std::vector<std::int16_t> in = {1001, -1001, 32767, -32768};
    struct Case {
        int volume;
        std::vector<int> expect;
    };
    const Case cases[] = {
        {50, {500, -500, 16383, -16384}}, {0, {0, 0, 0, 0}}, {100, {1001, -1001, 32767, -32768}}};
    for (const Case& c : cases) {
        window.set_volume(c.volume);
        const std::uint64_t at = write_pos();
        window.push_audio_samples(in.data(), in.size());
        EXPECT_EQ(ring_from(at, 4), c.expect) << "volume " << c.volume;
    }
    window.push_audio_samples(nullptr, 4);
    window.push_audio_samples(in.data(), 0);
    // Three volumes times four samples make 12 frames; the null pointer and the zero count add
    // none.
    EXPECT_EQ(backend().bridge.stats.frames_pushed, 12u);

    window.set_audio_enabled(false);
    EXPECT_FALSE(window.audio_enabled());
    window.set_audio_enabled(true);
    EXPECT_TRUE(window.audio_enabled());
}

// A rate change must keep the buffered time, not the number of frames: at half the rate, the same
// milliseconds take half as many frames. The ring's capacity also shrinks, from 19039 to 9536.
TEST_F(AudioTest, BridgeFollowsTheSoundUnitRate) {
    ASSERT_TRUE(window.open(1, 0, 0, "rate", nullptr, false, false, false, false));
    ASSERT_TRUE(backend().bridge_ready);
    window.set_audio_enabled(false);           // hold the device so the fill is ours to read
    std::vector<std::int16_t> in(6554, 1000);  // 100 ms at 65,536 Hz
    window.push_audio_samples(in.data(), in.size());
    const double fill_before = rab_fill_ms(&backend().bridge);
    // 512 cycles per sample: 32,768 Hz.
    window.set_audio_input_rate(halvex::sound_unit_rate_hz(512));
    EXPECT_EQ(window.audio_input_rate(), 32768.0);
    EXPECT_EQ(backend().bridge.config.input_rate, 32768.0);
    EXPECT_NEAR(rab_fill_ms(&backend().bridge), fill_before, 0.1);
    EXPECT_EQ(backend().bridge.capacity, 9502 + 34);  // 290 ms at 32,768 Hz
    // Taken after the rate change, since a position noted before it need not match the resized
    // ring.
    const std::uint64_t at = write_pos();
    std::vector<std::int16_t> more(100, -2000);
    window.push_audio_samples(more.data(), more.size());
    EXPECT_EQ(ring_from(at, 1)[0], -2000);
    // The rate is 16,777,216 divided by the cycles per sample: 64 cycles give 262,144 Hz.
    EXPECT_EQ(halvex::sound_unit_rate_hz(64), 262144.0);
    window.set_audio_input_rate(0.0);  // refused: not a rate
    EXPECT_EQ(window.audio_input_rate(), 32768.0);
}

TEST_F(AudioTest, DirectQueueStartsAbove16383Bytes) {
    // The variable has to be set while the window opens. It is cleared, and the capture ended,
    // before the first ASSERT, because a failed ASSERT leaves the test at once and would carry
    // both over into later tests.
    setenv("HALVEX_AUDIO_DIRECT", "1", 1);
    ::testing::internal::CaptureStderr();
    const bool opened = window.open(1, 0, 0, "direct", nullptr, false, false, false, false);
    const std::string log = ::testing::internal::GetCapturedStderr();
    unsetenv("HALVEX_AUDIO_DIRECT");
    ASSERT_TRUE(opened);
    ASSERT_TRUE(backend().direct_queue);
    EXPECT_NE(
        log.find("host_window: audio=direct-queue driver=dummy device=(default) format=65536Hz mono S16"),
        std::string::npos)
        << log;
    EXPECT_FALSE(backend().bridge_ready);
    // 8191 samples of two bytes are 16,382 bytes, just under the limit. The device is still
    // paused, so nothing drains the queue and one more sample takes it to 16,384.
    std::vector<std::int16_t> in(8191, 100);
    window.push_audio_samples(in.data(), in.size());
    EXPECT_FALSE(window.audio_enabled());
    EXPECT_FALSE(backend().direct_started);
    window.push_audio_samples(in.data(), 1);  // 16,384 bytes queued
    EXPECT_TRUE(backend().direct_started);
    EXPECT_TRUE(window.audio_enabled());
}

TEST_F(AudioTest, ProbeLineEvery120Pushes) {
    setenv("HALVEX_AUDIO_PROBE", "1", 1);
    ASSERT_TRUE(window.open(1, 0, 0, "probe", nullptr, false, false, false, false));
    unsetenv("HALVEX_AUDIO_PROBE");
    std::vector<std::int16_t> in(64, 1);
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 119; ++i) window.push_audio_samples(in.data(), in.size());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ::testing::internal::CaptureStderr();
    // Pushes 120 to 240, so exactly two lines appear, the first at the start of the log. By push
    // 120 the audio amounts to 120 * 64 / 65536 = 0.117 s, printed as 0.1s.
    for (int i = 0; i < 121; ++i) window.push_audio_samples(in.data(), in.size());
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.rfind("[gba-audio-probe] pushes=120 audio=0.1s bridge_underrun=", 0), 0u) << log;
    EXPECT_NE(log.find("\n[gba-audio-probe] pushes=240 "), std::string::npos) << log;
    EXPECT_NE(log.find("gt_compile=0.0ms(+0.0ms)\n"), std::string::npos) << log;
    window.close();

    // The value 0 counts as off, so the variable being present is not enough. The window is opened
    // again for the new value to take effect.
    setenv("HALVEX_AUDIO_PROBE", "0", 1);
    ASSERT_TRUE(window.open(1, 0, 0, "probe", nullptr, false, false, false, false));
    unsetenv("HALVEX_AUDIO_PROBE");
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 240; ++i) window.push_audio_samples(in.data(), in.size());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The launcher's sample rate: the device is opened again at it and the bridge
// resamples the sound unit's samples to it; 0 goes back to the input rate.
TEST_F(AudioTest, OutputRateReopensTheDeviceAtTheRateAsked) {
    ASSERT_TRUE(window.open(1, 0, 0, "audio", nullptr, false, false, false, false));
    ASSERT_TRUE(backend().bridge_ready);
    // Changing the input rate adjusts the bridge but does not reopen the device, so the output
    // rate stays where it was.
    window.set_audio_input_rate(32768.0);
    EXPECT_EQ(window.audio_output_rate(), 65536);  // opened at the input rate of the time
    window.set_audio_enabled(false);

    // Reopening must carry over the input rate and the paused state. The last rate, 48000, is the
    // one the step check after the loop relies on.
    for (const int rate : {44100, 32000, 48000}) {
        window.set_audio_output_rate(rate);
        ASSERT_TRUE(backend().bridge_ready) << rate;
        EXPECT_EQ(window.audio_output_rate(), rate);
        EXPECT_EQ(backend().bridge.config.output_rate, static_cast<double>(rate));
        EXPECT_EQ(backend().bridge.config.input_rate, 32768.0) << "the sound unit's rate stays";
        EXPECT_FALSE(window.audio_enabled()) << "a paused device stays paused";
    }
    // The device pulls 48000 frames a second, each 32768 / 48000 of an input sample on.
    EXPECT_NEAR(backend().bridge.step, 32768.0 / 48000.0, 1e-3);

    window.set_audio_enabled(true);
    // Zero now means 32768, the current input rate, not the 65536 the device was first opened
    // with.
    window.set_audio_output_rate(0);
    EXPECT_EQ(window.audio_output_rate(), 32768);
    EXPECT_TRUE(window.audio_enabled());
}
