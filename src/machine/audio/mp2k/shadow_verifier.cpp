/*
 * Reduces the driver's FIFO samples and the shadow model's output to envelopes and decides from
 * their shape and level whether the model can be trusted. ShadowVerifier::judge hands each sample
 * to ShadowSelfCheck::push, which reports a correlation and a level ratio once a full batch was
 * loud enough to analyse. Those readings either calibrate gain or count as passes and strikes.
 * Passes win trust; three strikes lose it through pause, which raises the number of passes needed
 * next time.
 */
#include "machine/audio/mp2k/shadow_verifier.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace gba {
namespace {

constexpr float kFollowRate = 0.0075f;
constexpr double kQuietCanon = 0.002;
constexpr double kFlatVariance = 1e-10;
constexpr double kMinDeviation = 1e-12;

double mean(const std::vector<float>& v, std::size_t from, std::size_t n) {
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i) s += v[from + i];
    return s / static_cast<double>(n);
}

// Pearson correlation of x[xo..xo+n) and y[yo..yo+n); false when either side
// is too flat to say anything.
bool pearson(const std::vector<float>& x, std::size_t xo, const std::vector<float>& y, std::size_t yo,
             std::size_t n, double& r) {
    const double mx = mean(x, xo, n);
    const double my = mean(y, yo, n);
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double dx = x[xo + i] - mx;
        const double dy = y[yo + i] - my;
        sxy += dx * dy;
        sxx += dx * dx;
        syy += dy * dy;
    }
    // A flat side would make the division below meaningless, so r is left untouched and the caller
    // must look at the return value first.
    if (sxx <= kMinDeviation || syy <= kMinDeviation) return false;
    r = sxy / std::sqrt(sxx * syy);
    return true;
}

}  // namespace

ShadowSelfCheck::ShadowSelfCheck() {
    for (auto& p : points) p.reserve(kPointsPerAnalysis);
}

bool ShadowSelfCheck::push(float a, float b, float c, float d, float& corr, float& ratio) {
    const float x[4] = {a, b, c, d};
    for (int k = 0; k < 4; ++k) env[k] += (std::fabs(x[k]) - env[k]) * kFollowRate;
    if (++ticks < kTicksPerPoint) return false;
    ticks = 0;
    for (int k = 0; k < 4; ++k) points[k].push_back(env[k]);
    if (points[0].size() < kPointsPerAnalysis) return false;

    const std::size_t n = points[0].size();
    double m[4];
    for (int k = 0; k < 4; ++k) m[k] = mean(points[k], 0, n);
    const double canon = (m[0] + m[1]) / 2.0;
    bool ran = false;
    // A nearly silent canon gives no verdict: the ratio would divide by almost nothing, so the
    // batch is dropped and judge returns kNone.
    if (canon >= kQuietCanon) {
        ran = true;
        ratio = static_cast<float>(((m[2] + m[3]) / 2.0) / canon);
        double spread = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double d0 = points[0][i] - m[0];
            const double d1 = points[1][i] - m[1];
            spread += d0 * d0 + d1 * d1;
        }
        // A steady canon level has no shape to correlate, so corr is set to 1 and the level ratio
        // alone decides the verdict.
        if (spread / static_cast<double>(n) <= kFlatVariance) {
            corr = 1.0f;
        } else {
            // The canon lags the model (the driver streams through its DMA
            // buffers), so the last canon points are compared with model
            // points up to 56 points earlier.
            bool any = false;
            double best = 0.0;
            for (std::size_t o = 0; o <= kMaxLag; o += 2) {
                double sum = 0.0;
                int pairs = 0;
                double r = 0.0;
                // The canon window is fixed at points 56 to 1,023 while the model window starts at
                // o: o = 0 tests a lag of 56 points (3,584 pushes), o = 56 tests none. A flat pair
                // is left out of the average instead of counting as zero.
                if (pearson(points[2], o, points[0], kMaxLag, kCompared, r)) sum += r, ++pairs;
                if (pearson(points[3], o, points[1], kMaxLag, kCompared, r)) sum += r, ++pairs;
                if (pairs == 0) continue;
                const double score = sum / pairs;
                if (!any || score > best) best = score;
                any = true;
            }
            corr = any ? static_cast<float>(best) : 0.0f;
        }
    }
    for (auto& p : points) p.clear();
    return ran;
}

int ShadowVerifier::judge(float a, float b, float c, float d) {
    float corr = 0.0f;
    float r = 0.0f;
    if (!self_check.push(a, b, c, d, corr, r)) return kNone;
    last_corr = corr;
    last_ratio = r;

    const bool level_matches = r >= 0.55f && r <= 1.6f;
    bool pass = false;
    bool from_calibration = false;
    if (!calibrated && corr >= 0.7f) {
        from_calibration = true;
        bool calibrate = false;
        if (r < 0.2f) {
            pass = false;
        } else if (r < 0.85f) {
            calibrate = calib_count <= 5;
            pass = r >= 0.55f;
        } else if (r <= 1.15f) {
            pass = true;
        } else if (r <= 5.0f) {
            calibrate = calib_count <= 5;
            pass = r <= 1.6f;
        } else {
            pass = false;
        }
        // Up to six readings go to calibration and yield no verdict. Ratios 0.50, 0.52 and 0.48
        // average 0.50 and each lie within 10% of it, so a gain of 1 becomes 2. After an unsteady
        // trio the next reading replaces the oldest.
        if (calibrate) {
            calib[calib_count % 3] = r;
            ++calib_count;
            if (calib_count >= 3) {
                const float m = (calib[0] + calib[1] + calib[2]) / 3.0f;
                bool steady = true;
                for (float e : calib) steady = steady && std::fabs(e / m - 1.0f) < 0.1f;
                if (steady) {
                    gain = std::clamp(gain / m, 0.25f, 4.0f);
                    calibrated = true;
                    strikes = 0;
                }
            }
            return kNone;
        }
    } else {
        pass = level_matches && corr >= 0.5f;
    }

    if (pass) {
        if (trusted) {
            if (strikes > 0) --strikes;
        } else if (++passes >= required) {
            trusted = true;
            strikes = 0;
        }
        shape_mismatch = false;
        return kPass;
    }

    // While untrusted, one failure restarts the count, so the required passes must come with no
    // failure between them. Once trusted, each pass instead takes back one strike.
    if (!trusted) passes = 0;
    if (trusted && ++strikes >= 3) {
        char reason[160];
        std::snprintf(
            reason, sizeof reason,
            "shadow/canon correlation %.2f, level ratio %.2f (driver variant or unsupported feature)",
            static_cast<double>(corr), static_cast<double>(r));
        pause(reason);
    }
    shape_mismatch = !from_calibration && level_matches;
    return kFail;
}

void ShadowVerifier::pause(std::string reason) {
    // Starting from 1, the price of trust goes to 2, 4, 8 and 16 and then stays there.
    required = std::min<std::uint32_t>(required * 2, 16);
    trusted = false;
    strikes = 0;
    passes = 0;
    ++degrades;
    message = std::move(reason);
}

}  // namespace gba
