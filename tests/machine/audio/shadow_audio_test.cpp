// The shadow mixer inside the sound unit: arming, the untrusted output being
// the plain hardware mix, the trusted replacement of Direct Sound, and the
// single DEGRADED line when the canon stops matching.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "machine/audio/gba_audio.h"
#include "shadow_world.h"
#include "support/scoped_env.h"

namespace audio_test {
namespace {

constexpr const char* kShadowEnv = "HALVEX_AUDIO_SHADOW";
constexpr const char* kArmedLine =
    "[audio] MP2K shadow mixer ARMED (verified-enhancement; reverts to hardware mix on divergence)\n";
constexpr const char* kDegradedPrefix = "[audio] MP2K shadow DEGRADED: shadow/canon correlation ";

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

struct ArmCase {
    const char* env;
    bool enable;
    bool have_driver;
    bool armed;
};

class ShadowArming : public ::testing::TestWithParam<ArmCase> {};

TEST_P(ShadowArming, FollowsEnvironmentRequestAndDetection) {
    const ArmCase c = GetParam();
    ScopedEnv env(kShadowEnv, c.env);
    ShadowWorld w;
    gba::GbaAudio audio;
    const std::vector<gba::Mp2kSig> sigs = c.have_driver ? w.sigs() : std::vector<gba::Mp2kSig>{};
    ::testing::internal::CaptureStderr();
    audio.configure_shadow(sigs, w.world.rom.data(), w.world.rom.size(), w.world.ewram.data(),
                           w.world.ewram.size(), w.world.iwram.data(), w.world.iwram.size(), c.enable);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(audio.shadow_armed, c.armed);
    EXPECT_EQ(err, c.armed ? kArmedLine : "");
    EXPECT_EQ(audio.shadow_view.iwram, w.world.iwram.data());
}

INSTANTIATE_TEST_SUITE_P(Cases, ShadowArming,
                         ::testing::Values(ArmCase{nullptr, true, true, true},
                                           ArmCase{nullptr, false, true, false},
                                           ArmCase{"0", true, true, false}, ArmCase{"", false, true, true},
                                           ArmCase{"1", false, true, true},
                                           ArmCase{nullptr, true, false, false},
                                           ArmCase{"1", true, false, false}));

TEST(ShadowArming, FrameHookPeriodIsFixedAtConfiguration) {
    const std::pair<std::uint8_t, std::uint32_t> cases[] = {
        {0x02, 546}, {0x42, 1092}, {0x82, 2184}, {0xC2, 4369}};
    for (auto [bias_high, period] : cases) {
        gba::GbaAudio audio;
        audio.write_io8(0x089, bias_high);
        audio.configure_shadow({}, nullptr, 0, nullptr, 0, nullptr, 0, false);
        EXPECT_EQ(audio.shadow_hook_period, period);
        audio.write_io8(0x089, 0x02);
        EXPECT_EQ(audio.shadow_hook_period, period);
    }
}

// Two sound units fed alike at 65,536 samples per second: the driver's mix
// streamed through both FIFOs at 16,384 Hz (one timer overflow per event,
// DMA refills of four words) over a quiet square on channel 2.
class FedUnit {
public:
    gba::GbaAudio audio;

    FedUnit() {
        audio.tick(0);
        audio.write_io8(0x089, 0x42);
        audio.tick(1024 - audio.cycle_accumulator);
        audio.write_io8(0x084, 0x80);
        audio.write_io8(0x080, 0x77);
        audio.write_io8(0x081, 0x22);
        audio.write_io8(0x082, 0x0E);  // tones 100 %, A and B full
        audio.write_io8(0x083, 0x21);  // A right, B left, both on timer 0
        audio.write_io8(0x068, 0x80);
        audio.write_io8(0x069, 0x30);
        audio.write_io8(0x06C, 0x00);
        audio.write_io8(0x06D, 0x86);
        audio.drain_samples(scratch_, 64);
    }

    // One event: refill, one driver sample, 1,024 cycles; returns its samples.
    void event(const ShadowWorld& w, std::vector<std::int16_t>& out) {
        refill(w, 0, pushed_a_);
        refill(w, 1, pushed_b_);
        audio.timer_overflow(0);
        audio.tick(1024);
        const std::size_t n = audio.drain_samples(scratch_, 64);
        out.insert(out.end(), scratch_, scratch_ + n);
    }

private:
    void refill(const ShadowWorld& w, int fifo, std::uint64_t& pushed) {
        if (!audio.fifo_needs_dma(fifo)) return;
        for (int word = 0; word < 4; ++word, pushed += 4) {
            std::uint32_t v = 0;
            for (int b = 0; b < 4; ++b)
                v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(w.canon(pushed + b, fifo == 0)))
                     << (8 * b);
            audio.write_io32(fifo == 0 ? 0x0A0 : 0x0A4, v);
        }
    }

    std::uint64_t pushed_a_ = 0, pushed_b_ = 0;
    std::int16_t scratch_[64];
};

TEST(ShadowInSoundUnit, UntrustedIsTheHardwareMixTrustedReplacesFifosDivergenceDegradesOnce) {
    ScopedEnv env(kShadowEnv, nullptr);
    ShadowWorld w;
    FedUnit plain, armed;
    ::testing::internal::CaptureStderr();
    armed.audio.configure_shadow(w.sigs(), w.world.rom.data(), w.world.rom.size(), w.world.ewram.data(),
                                 w.world.ewram.size(), w.world.iwram.data(), w.world.iwram.size(), true);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(armed.audio.shadow_armed);
    // The driver starts its note; the sound unit's frame hooks take it from there.
    armed.audio.shadow.frame_hook(armed.audio.shadow_view, 0, armed.audio.shadow.sound_main[0]);
    w.note_started();

    constexpr std::uint32_t kEventsPerAnalysis = 65536 / 4;
    std::vector<std::int16_t> a, p;
    for (std::uint32_t e = 0; e < kEventsPerAnalysis; ++e) {
        armed.event(w, a);
        plain.event(w, p);
    }
    ASSERT_EQ(a.size(), 65536u);
    // Every sample rendered before the first verdict is the plain mix.
    for (std::size_t i = 0; i + 1 < a.size(); ++i) ASSERT_EQ(a[i], p[i]) << i;
    EXPECT_TRUE(armed.audio.shadow.verifier.trusted);
    EXPECT_GT(armed.audio.shadow.hooks, 50u);
    EXPECT_EQ(armed.audio.shadow_samples, 65536u);

    a.clear(), p.clear();
    for (std::uint32_t e = 0; e < 1000; ++e) {
        armed.event(w, a);
        plain.event(w, p);
    }
    int differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i) differ += a[i] != p[i];
    EXPECT_GT(differ, 3600) << "while trusted the shadow replaces the FIFOs";

    // The driver's stream changes pitch under the shadow: after three failing
    // analyses the unit reports once and returns to the hardware mix.
    w.fault = CanonFault::kPitchDoubled;
    ::testing::internal::CaptureStderr();
    for (std::uint32_t e = 0; e < 3 * kEventsPerAnalysis; ++e) {
        armed.event(w, a);
        plain.event(w, p);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(err, kDegradedPrefix), 1) << err;
    EXPECT_EQ(count(err, "\n"), 1) << err;
    EXPECT_FALSE(armed.audio.shadow.verifier.trusted);

    a.clear(), p.clear();
    for (std::uint32_t e = 0; e < 1000; ++e) {
        armed.event(w, a);
        plain.event(w, p);
    }
    EXPECT_EQ(a, p);
}

}  // namespace
}  // namespace audio_test
