// The shadow verifier on synthetic signals: envelope analysis, calibration,
// trust, strikes and degrade.

#include "machine/audio/mp2k/shadow_verifier.h"

#include <gtest/gtest.h>

#include <cmath>

namespace audio_test {
namespace {

using gba::ShadowVerifier;

enum class Shape { kSame, kOpposite };

// The verdict comes on the last of 65,536 pushes, so a loop of exactly this length, started on a
// fresh verifier, ends on it. A shorter or longer loop would shift the verdicts of later calls on
// the same verifier.
constexpr std::uint32_t kPushesPerAnalysis = 65536;

// A canon whose loudness swells slowly; the model follows it (kSame) or
// swells the other way (kOpposite), at `ratio` times its level.
int analysis(ShadowVerifier& v, float ratio, Shape shape = Shape::kSame, float canon_scale = 1.0f) {
    int verdict = 0;
    for (std::uint32_t t = 0; t < kPushesPerAnalysis; ++t) {
        // The phase starts at zero on each call, while the verifier keeps its state from one call
        // to the next. 65536 / 20000 gives about 3.3 swells, between 0.1 and 0.5 at scale 1.
        const float phase = 6.2831853f * static_cast<float>(t) / 20000.0f;
        const float canon = (0.3f + 0.2f * std::sin(phase)) * canon_scale;
        // The opposite shape mirrors the canon about 0.3: a canon peak of 0.5 meets a model of
        // 0.1. The average levels stay close, so at ratio 1 the shape is what sets the two apart.
        const float model = shape == Shape::kSame ? canon : (0.3f - 0.2f * std::sin(phase)) * canon_scale;
        const int r = v.judge(canon, canon, model * ratio, model * ratio);
        if (t + 1 < kPushesPerAnalysis) {
            EXPECT_EQ(r, 0) << "verdict before the analysis is due";
        }
        verdict = r;
    }
    return verdict;
}

ShadowVerifier trusted_verifier() {
    ShadowVerifier v;
    EXPECT_EQ(analysis(v, 1.0f), ShadowVerifier::kPass);
    EXPECT_TRUE(v.trusted);
    return v;
}

TEST(ShadowVerifier, FirstPassingAnalysisTrustsThenRatiosFillTheCalibrationWindow) {
    ShadowVerifier v;
    EXPECT_EQ(analysis(v, 1.0f), ShadowVerifier::kPass);
    EXPECT_TRUE(v.trusted);
    EXPECT_NEAR(v.last_corr, 1.0f, 1e-4);
    EXPECT_NEAR(v.last_ratio, 1.0f, 1e-4);
    EXPECT_FALSE(v.calibrated);

    // These ratios lie outside what passes at once but are near enough to each other to calibrate
    // on. The third one completes the calibration, though its own verdict is still kNone.
    EXPECT_EQ(analysis(v, 1.3f), ShadowVerifier::kNone);
    EXPECT_EQ(analysis(v, 1.25f), ShadowVerifier::kNone);
    EXPECT_EQ(v.calib_count, 2u);
    EXPECT_FALSE(v.calibrated);
    EXPECT_EQ(analysis(v, 1.28f), ShadowVerifier::kNone);
    EXPECT_TRUE(v.calibrated);
    // The gain is the inverse of the mean ratio: 3 / 3.83, about 0.783.
    EXPECT_NEAR(v.gain, 3.0f / (1.3f + 1.25f + 1.28f), 1e-3);

    // Calibrated: judged by the pass window alone.
    EXPECT_EQ(analysis(v, 1.5f), ShadowVerifier::kPass);
    // The model still follows the canon here, so this failure is one of level and the mismatch
    // flag stays clear.
    EXPECT_EQ(analysis(v, 1.7f), ShadowVerifier::kFail);
    EXPECT_FALSE(v.shape_mismatch);
}

struct Band {
    float ratio;
    int verdict;
};

class VerifierBands : public ::testing::TestWithParam<Band> {};

// Before calibration there are three outcomes: near 1 passes and trusts, 0.5 and 3.0 are left
// undecided, and 0.1 and 6.0 fail outright even with perfect correlation.
TEST_P(VerifierBands, UncalibratedWellCorrelatedRatios) {
    ShadowVerifier v;
    EXPECT_EQ(analysis(v, GetParam().ratio), GetParam().verdict) << GetParam().ratio;
    EXPECT_EQ(v.trusted, GetParam().verdict == ShadowVerifier::kPass);
}

INSTANTIATE_TEST_SUITE_P(
    Ratios, VerifierBands,
    ::testing::Values(Band{0.1f, ShadowVerifier::kFail}, Band{0.5f, ShadowVerifier::kNone},
                      Band{0.9f, ShadowVerifier::kPass}, Band{1.1f, ShadowVerifier::kPass},
                      Band{3.0f, ShadowVerifier::kNone}, Band{6.0f, ShadowVerifier::kFail}));

// The ratios jump between about 1.3 and 2, so no gain can be settled. The count ends at six, after
// which 2.0, undecided inside the window, is a failure, and the gain is still 1.
TEST(ShadowVerifier, UnsteadyRatiosCalibrateNothingAndStopAfterSix) {
    ShadowVerifier v;
    const float ratios[] = {1.3f, 2.0f, 1.25f, 2.2f, 1.3f, 2.0f};
    for (float r : ratios) EXPECT_EQ(analysis(v, r), ShadowVerifier::kNone);
    EXPECT_EQ(v.calib_count, 6u);
    EXPECT_FALSE(v.calibrated);
    EXPECT_EQ(analysis(v, 1.4f), ShadowVerifier::kPass);  // window used up: plain judgement
    EXPECT_EQ(analysis(v, 2.0f), ShadowVerifier::kFail);
    EXPECT_FLOAT_EQ(v.gain, 1.0f);
}

TEST(ShadowVerifier, SilentCanonGivesNoVerdictAndKeepsTrust) {
    ShadowVerifier v = trusted_verifier();
    v.strikes = 1;
    // The opposite shape would earn a strike if it were judged. At this scale the canon peaks at
    // 0.0005, so the analysis is passed over, and the strike set by hand is neither raised nor
    // taken back.
    EXPECT_EQ(analysis(v, 1.0f, Shape::kOpposite, 0.001f), ShadowVerifier::kNone);
    EXPECT_TRUE(v.trusted);
    EXPECT_EQ(v.strikes, 1u);
    EXPECT_TRUE(v.self_check.points[0].empty());
}

TEST(ShadowVerifier, FlatCanonIsJudgedByLevelAlone) {
    for (const Band b : {Band{1.0f, ShadowVerifier::kPass}, Band{0.1f, ShadowVerifier::kFail}}) {
        ShadowVerifier v;
        // Starting the envelopes at their settled levels avoids a climb from zero, which would
        // give the flat canon a shape. The order is the two canon sides, then the two model sides.
        v.self_check.env = {0.4f, 0.4f, 0.4f * b.ratio, 0.4f * b.ratio};
        int verdict = 0;
        for (std::uint32_t t = 0; t < kPushesPerAnalysis; ++t) {
            const float wobble = (t / 5000) % 2 ? 1.2f : 0.8f;  // a model of a different shape
            verdict = v.judge(0.4f, 0.4f, 0.4f * b.ratio * wobble, 0.4f * b.ratio * wobble);
        }
        EXPECT_EQ(verdict, b.verdict);
        EXPECT_FLOAT_EQ(v.last_corr, 1.0f);
    }
}

// Strikes add up silently until the third, which drops trust, clears the strikes, doubles the
// required passes from 1 to 2 and writes the message.
TEST(ShadowVerifier, ThreeFailuresWhileTrustedDegradeOnce) {
    ShadowVerifier v = trusted_verifier();
    EXPECT_EQ(analysis(v, 1.0f, Shape::kOpposite), ShadowVerifier::kFail);
    EXPECT_TRUE(v.shape_mismatch);
    EXPECT_EQ(analysis(v, 1.0f, Shape::kOpposite), ShadowVerifier::kFail);
    EXPECT_TRUE(v.message.empty());
    EXPECT_TRUE(v.trusted);
    EXPECT_EQ(analysis(v, 1.0f, Shape::kOpposite), ShadowVerifier::kFail);
    EXPECT_FALSE(v.trusted);
    EXPECT_EQ(v.degrades, 1u);
    EXPECT_EQ(v.required, 2u);
    EXPECT_EQ(v.strikes, 0u);
    char expect[160];
    std::snprintf(expect, sizeof expect,
                  "shadow/canon correlation %.2f, level ratio %.2f (driver variant or unsupported feature)",
                  static_cast<double>(v.last_corr), static_cast<double>(v.last_ratio));
    EXPECT_EQ(v.message, expect);
    EXPECT_LT(v.last_corr, 0.5f);

    // Two consecutive passes are needed now; a failure in between restarts.
    v.message.clear();
    EXPECT_EQ(analysis(v, 1.0f), ShadowVerifier::kPass);
    EXPECT_FALSE(v.trusted);
    EXPECT_EQ(analysis(v, 1.0f, Shape::kOpposite), ShadowVerifier::kFail);
    EXPECT_EQ(v.passes, 0u);
    EXPECT_EQ(analysis(v, 1.0f), ShadowVerifier::kPass);
    EXPECT_EQ(analysis(v, 1.0f), ShadowVerifier::kPass);
    EXPECT_TRUE(v.trusted);
    EXPECT_TRUE(v.message.empty());
}

// The strikes run 1, 2, 1, 2. Without the step back the last failure would be the third and would
// degrade.
TEST(ShadowVerifier, APassBetweenFailuresTakesAStrikeBack) {
    ShadowVerifier v = trusted_verifier();
    for (Shape s : {Shape::kOpposite, Shape::kOpposite, Shape::kSame, Shape::kOpposite}) analysis(v, 1.0f, s);
    EXPECT_TRUE(v.trusted);
    EXPECT_EQ(v.strikes, 2u);
    EXPECT_EQ(v.degrades, 0u);
    EXPECT_TRUE(v.message.empty());
}

// Each pause doubles the requirement up to the cap: 2, 4, 8, 16, 16, 16. The degrade count keeps
// rising after the cap is reached.
TEST(ShadowVerifier, RequiredPassesDoubleUpTo16) {
    ShadowVerifier v;
    for (int i = 0; i < 6; ++i) v.pause("x");
    EXPECT_EQ(v.required, 16u);
    EXPECT_EQ(v.degrades, 6u);
    EXPECT_EQ(v.message, "x");
}

}  // namespace
}  // namespace audio_test
