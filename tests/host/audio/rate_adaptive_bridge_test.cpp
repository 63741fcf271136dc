#include "host/audio/rate_adaptive_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The configuration the host window opens its bridge with (mono, 65,536 Hz in).
rab_config window_config(double output_rate = 48000.0) {
    rab_config c;
    rab_config_defaults(&c);
    c.channels = 1;
    c.input_rate = 65536.0;
    c.output_rate = output_rate;
    c.target_fill_ms = 60.0;
    c.prime_ms = 250.0;
    return c;
}

struct Bridge {
    rab_bridge b{};
    explicit Bridge(const rab_config& c) { EXPECT_EQ(rab_init(&b, &c), RAB_OK); }
    ~Bridge() { rab_free(&b); }
    rab_stats stats() const {
        rab_stats s;
        rab_get_stats(&b, &s);
        return s;
    }
};

// A 440 Hz-ish tone as mono samples, continuing from `phase`.
std::vector<int16_t> tone(int frames, double rate, double& phase) {
    std::vector<int16_t> out(static_cast<size_t>(frames));
    for (auto& s : out) {
        s = static_cast<int16_t>(std::lrint(12000.0 * std::sin(phase)));
        phase += 2.0 * M_PI * 440.0 / rate;
    }
    return out;
}

}  // namespace

TEST(RateAdaptiveBridge, InitValidatesInOrder) {
    struct Case {
        const char* what;
        void (*edit)(rab_config&);
        int expect;
    };
    const Case cases[] = {
        {"taps 31", [](rab_config& c) { c.taps = 31; }, RAB_ERR_TAPS},
        {"taps 2", [](rab_config& c) { c.taps = 2; }, RAB_ERR_TAPS},
        {"phases 8", [](rab_config& c) { c.phases = 8; }, RAB_ERR_PHASES},
        {"channels 0", [](rab_config& c) { c.channels = 0; }, RAB_ERR_CHANNELS},
        {"output rate 0", [](rab_config& c) { c.output_rate = 0; }, RAB_ERR_RATE},
        {"input rate negative", [](rab_config& c) { c.input_rate = -1; }, RAB_ERR_RATE},
        {"channels 3 before taps 3",
         [](rab_config& c) {
             c.channels = 3;
             c.taps = 3;
         },
         RAB_ERR_CHANNELS},
        {"taps before phases",
         [](rab_config& c) {
             c.taps = 5;
             c.phases = 1;
         },
         RAB_ERR_TAPS},
        {"valid stereo", [](rab_config& c) { c.channels = 2; }, RAB_OK},
    };
    for (const Case& k : cases) {
        rab_config c = window_config();
        k.edit(c);
        rab_bridge b{};
        b.capacity = 1234;  // a refused configuration leaves the bridge as it was
        EXPECT_EQ(rab_init(&b, &c), k.expect) << k.what;
        if (k.expect != RAB_OK) {
            EXPECT_EQ(b.capacity, 1234) << k.what;
        }
        rab_free(&b);
    }
    rab_config c = window_config();
    rab_bridge b{};
    EXPECT_EQ(rab_init(nullptr, &c), RAB_ERR_NULL);
    EXPECT_EQ(rab_init(&b, nullptr), RAB_ERR_NULL);
    rab_free(nullptr);
}

TEST(RateAdaptiveBridge, FreshBridgeIsEmptyAndSilent) {
    Bridge br(window_config());
    EXPECT_EQ(br.b.capacity, 19039);
    EXPECT_EQ(br.b.write_pos, 0u);
    EXPECT_EQ(br.b.read_pos, 15.0);
    EXPECT_EQ(rab_fill_ms(&br.b), 0.0);
    std::vector<int16_t> out(1024, 7);
    rab_pull(&br.b, out.data(), 1024);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
}

TEST(RateAdaptiveBridge, FilterRowsHaveUnityGainAtDc) {
    Bridge br(window_config());
    for (uint32_t j = 0; j < br.b.config.phases; j += 37) {
        double sum = 0.0;
        for (uint32_t t = 0; t < br.b.config.taps; ++t) sum += br.b.filter[j * br.b.config.taps + t];
        EXPECT_NEAR(sum, 1.0, 1e-5) << "phase " << j;
    }
}

TEST(RateAdaptiveBridge, OverflowDropsOldestFrames) {
    Bridge br(window_config());
    std::vector<int16_t> in(19100);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>(i & 0x7FFF);
    rab_push(&br.b, in.data(), static_cast<int>(in.size()));
    EXPECT_EQ(br.stats().overflow_drops, 47u);
    EXPECT_EQ(br.b.read_pos, 62.0);
    EXPECT_EQ(static_cast<double>(br.b.write_pos) - br.b.read_pos, 19038.0);
    EXPECT_EQ(br.stats().frames_pushed, 19100u);
    // The newest frame survives in its slot.
    EXPECT_FLOAT_EQ(br.b.ring[19099 % 19039], 19099 / 32768.0f);
    rab_push(&br.b, in.data(), 0);
    rab_push(&br.b, in.data(), -5);
    EXPECT_EQ(br.b.write_pos, 19100u);
}

TEST(RateAdaptiveBridge, PlaybackWaitsForPrimeThenRampsUp) {
    Bridge br(window_config());
    double phase = 0.0;
    std::vector<int16_t> out(256);
    // 16,383 frames (just under 250 ms): every pull is silent and nothing is consumed.
    auto in = tone(16383, 65536.0, phase);
    rab_push(&br.b, in.data(), static_cast<int>(in.size()));
    for (int i = 0; i < 4; ++i) {
        rab_pull(&br.b, out.data(), 256);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
    }
    EXPECT_FALSE(br.b.primed);
    EXPECT_EQ(br.b.read_pos, 15.0);
    // 16,384 + 15 frames lie ahead of read_pos 15 -> 250 ms: primed on the next pull.
    in = tone(16, 65536.0, phase);
    rab_push(&br.b, in.data(), 16);
    rab_pull(&br.b, out.data(), 256);
    EXPECT_TRUE(br.b.primed);
    // Gain ramps over 3 ms of output (144 frames at 48 kHz): frame 0 is quiet, the ramp reaches
    // full gain at frame 143 and stays there.
    EXPECT_NEAR(br.b.gain, 1.0, 1e-12);
    double early = 0, late = 0;
    for (int i = 0; i < 24; ++i) early = std::max(early, std::fabs(double(out[i])));
    for (int i = 160; i < 256; ++i) late = std::max(late, std::fabs(double(out[i])));
    EXPECT_LT(early, 12000.0 * 24.0 / 144.0 + 200.0);
    EXPECT_GT(late, 11000.0);
}

TEST(RateAdaptiveBridge, CorrectionFollowsFillWithDeadbandAndSlewLimit) {
    Bridge br(window_config());
    br.b.primed = 1;
    // Fill 60.5 ms: inside the deadband, so a previous error only decays through the smoothing.
    br.b.write_pos = static_cast<uint64_t>(br.b.read_pos + 60.5 * 65.536);
    br.b.smoothed_error = 0.2;
    br.b.correction = 0.004;
    rab_pull(&br.b, nullptr, 0);
    EXPECT_NEAR(br.b.smoothed_error, 0.2 * (1 - 12.0 / 87.0), 1e-12);
    EXPECT_NEAR(br.b.correction, 0.004 - 0.00009 * 1, 1e-12);  // wanted 0.0034: slew-limited
    // Steady 90 ms: the correction climbs by at most 0.00009 per pull toward 0.005.
    br.b.smoothed_error = 0;
    br.b.correction = 0;
    br.b.write_pos = static_cast<uint64_t>(br.b.read_pos + 90.0 * 65.536);
    double prev = 0;
    for (int i = 0; i < 400; ++i) {
        rab_pull(&br.b, nullptr, 0);
        EXPECT_LE(br.b.correction - prev, 0.00009 + 1e-15);
        prev = br.b.correction;
    }
    EXPECT_NEAR(br.b.correction, 0.005, 1e-9);
    EXPECT_NEAR(br.b.step, 65536.0 / 48000.0 * 1.005, 1e-12);
}

TEST(RateAdaptiveBridge, StarvationStretchesAtMost80msThenFades) {
    Bridge br(window_config());
    double phase = 0.0;
    auto in = tone(20000, 65536.0, phase);
    std::vector<int16_t> out(48);
    // Prime with 250 ms, then play in 1 ms pulls until the ring runs dry.
    rab_push(&br.b, in.data(), 16400);
    uint64_t before_dry_underruns = 0;
    int normal = 0, stretched = 0, held = 0;
    bool fading = false;
    for (int pull = 0; pull < 400; ++pull) {
        const rab_stats s0 = br.stats();
        rab_pull(&br.b, out.data(), 48);
        const rab_stats s1 = br.stats();
        const uint64_t st = s1.stretched_frames - s0.stretched_frames;
        const uint64_t un = s1.underrun_frames - s0.underrun_frames;
        stretched += static_cast<int>(st);
        held += static_cast<int>(un);
        normal += static_cast<int>(48 - st - un);
        if (un > 0 && !fading) {
            fading = true;
            before_dry_underruns = s0.underrun_frames;
        }
    }
    EXPECT_EQ(before_dry_underruns, 0u);
    EXPECT_EQ(br.stats().stretch_events, 1u);
    EXPECT_EQ(stretched, 3840);  // 80 ms of 48 kHz output
    EXPECT_GT(held, 0);
    EXPECT_EQ(br.stats().underrun_frames, static_cast<uint64_t>(held));
    // Stretched audio is still a tone at full level; after the limit it fades within 3 ms.
    EXPECT_EQ(br.b.gain, 0.0);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
    // Input returning ends the episode: playback resumes and a later starvation stretches again.
    rab_push(&br.b, in.data(), 4000);
    rab_pull(&br.b, out.data(), 48);
    EXPECT_EQ(br.b.stretch_frames, 0u);
    EXPECT_EQ(br.b.stretching, 0);
}

TEST(RateAdaptiveBridge, StretchPeriodFollowsThePitch) {
    // A 200 Hz tone repeats every 327.68 input frames: the search picks a multiple of the period.
    Bridge br(window_config());
    std::vector<int16_t> in(17000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<int16_t>(std::lrint(10000.0 * std::sin(2.0 * M_PI * 200.0 * i / 65536.0)));
    rab_push(&br.b, in.data(), static_cast<int>(in.size()));
    std::vector<int16_t> out(1024);
    while (br.stats().stretch_events == 0) rab_pull(&br.b, out.data(), 1024);
    const double period = br.b.stretch_period;
    const double cycles = period / 327.68;
    EXPECT_GE(period, 327.0);
    EXPECT_LE(period, 1638.0);
    EXPECT_NEAR(cycles, std::round(cycles), 0.01) << period;
}

// Ten simulated minutes: the game thread pushes one frame's worth of samples every 16.74 ms of
// its clock, the device pulls 1,024 frames at 48 kHz on a clock running 0.3 % apart. After
// priming there must be no underrun, and the fill must settle at the target. Returns the mean
// fill over the last 40 % of the run.
static double run_skew(double skew, double seconds, double integral_time_ms, bool print) {
    rab_config cfg = window_config();
    cfg.integral_time_ms = integral_time_ms;
    Bridge br(cfg);
    const double push_period = 280896.0 / 16777216.0 * (1.0 + skew);  // producer's frame, host seconds
    const double pull_period = 1024.0 / 48000.0;
    double phase = 0.0, carry = 0.0;
    double next_push = 0.0, next_pull = 0.0;
    std::vector<int16_t> out(1024);
    uint64_t underruns_at_prime = 0;
    bool primed = false;
    double fill_sum = 0.0, fill_max = 0.0, fill_min = 1e9;
    int fill_samples = 0;
    while (next_pull < seconds) {
        if (next_push <= next_pull) {
            carry += 65536.0 / 59.72750056960583;  // about 1,097.25 samples per guest frame
            const int n = static_cast<int>(carry);
            carry -= n;
            auto in = tone(n, 65536.0, phase);
            rab_push(&br.b, in.data(), n);
            next_push += push_period;
        } else {
            rab_pull(&br.b, out.data(), 1024);
            if (!primed && br.b.primed) {
                primed = true;
                underruns_at_prime = br.stats().underrun_frames;
            }
            // Judge the fill over the last 40 %, once the priming excess has long drained.
            if (next_pull > seconds * 0.6) {
                const double f = br.stats().fill_ms;
                fill_sum += f;
                fill_max = std::max(fill_max, f);
                fill_min = std::min(fill_min, f);
                ++fill_samples;
            }
            next_pull += pull_period;
        }
    }
    const rab_stats s = br.stats();
    EXPECT_TRUE(primed);
    EXPECT_EQ(s.underrun_frames - underruns_at_prime, 0u);
    EXPECT_EQ(s.overflow_drops, 0u);
    const double mean = fill_sum / fill_samples;
    if (print)
        std::printf(
            "skew %+.3f%%: fill mean %.2f ms (min %.2f, max %.2f), correction %+.5f, underruns %llu\n",
            skew * 100, mean, fill_min, fill_max, s.correction,
            static_cast<unsigned long long>(s.underrun_frames));
    return mean;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr double kSimulatedSeconds = 300.0;
#else
constexpr double kSimulatedSeconds = 600.0;
#endif

TEST(RateAdaptiveBridge, TenMinutesWithFastProducerHoldsTheFill) {
    EXPECT_NEAR(run_skew(-0.003, kSimulatedSeconds, 30000.0, true), 60.0, 5.0);
}
TEST(RateAdaptiveBridge, TenMinutesWithSlowProducerHoldsTheFill) {
    EXPECT_NEAR(run_skew(+0.003, kSimulatedSeconds, 30000.0, true), 60.0, 5.0);
}

// Without the integral term the controller settles a 0.3 % skew 15 % (9 ms) off the target.
TEST(RateAdaptiveBridge, ProportionalControlAloneLeavesTheSkewOffset) {
    const double mean = run_skew(+0.003, 120.0, 0.0, false);
    EXPECT_NEAR(mean, 60.0 * 0.85, 1.5);
}

// The sound unit's rate changes (its resolution bits): the bridge moves to the new input rate
// without a gap, and a tone keeps its pitch.
TEST(RateAdaptiveBridge, InputRateChangeKeepsPlayingAtThePitch) {
    Bridge br(window_config());
    double phase = 0.0;
    auto in = tone(18000, 65536.0, phase);
    rab_push(&br.b, in.data(), 18000);
    std::vector<int16_t> out(1024);
    for (int i = 0; i < 5; ++i) rab_pull(&br.b, out.data(), 1024);
    const double fill = rab_fill_ms(&br.b);
    const uint64_t pulled = br.stats().frames_pulled;
    ASSERT_EQ(rab_set_input_rate(&br.b, 32768.0), RAB_OK);
    EXPECT_EQ(br.b.config.input_rate, 32768.0);
    EXPECT_NEAR(rab_fill_ms(&br.b), fill, 0.1);
    EXPECT_EQ(br.stats().frames_pulled, pulled);
    EXPECT_TRUE(br.b.primed);
    // The same tone continues at the new rate; the output crosses zero at 2 x 440 per second.
    double phase32 = phase;
    auto in32 = tone(3000, 32768.0, phase32);
    rab_push(&br.b, in32.data(), 3000);
    std::vector<int16_t> all;
    for (int i = 0; i < 6; ++i) {
        rab_pull(&br.b, out.data(), 1024);
        all.insert(all.end(), out.begin(), out.end());
    }
    EXPECT_EQ(br.stats().underrun_frames, 0u);
    int crossings = 0;
    for (size_t i = 1; i < all.size(); ++i) crossings += (all[i - 1] < 0) != (all[i] < 0);
    const double seconds = all.size() / 48000.0;
    EXPECT_NEAR(crossings / seconds / 2.0, 440.0, 8.0);
    // A refused rate leaves the bridge as it was.
    EXPECT_EQ(rab_set_input_rate(&br.b, 0.0), RAB_ERR_RATE);
    EXPECT_EQ(br.b.config.input_rate, 32768.0);
    EXPECT_EQ(rab_set_input_rate(&br.b, 32768.0), RAB_OK);
}
