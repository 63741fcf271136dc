#pragma once
// Judges whether the shadow mixer's model of the driver's output matches what
// the driver really streams through the Direct Sound FIFOs (the "canon").
// Four signals are compared by their envelopes: a, b = FIFO A and B samples
// (scaled to +-1), c, d = the model's right and left channel.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gba {

struct ShadowSelfCheck {
    static constexpr std::uint32_t kTicksPerPoint = 64;
    static constexpr std::size_t kPointsPerAnalysis = 1024;  // 65,536 pushes
    static constexpr std::size_t kMaxLag = 56;               // points; even lags 56..0
    static constexpr std::size_t kCompared = kPointsPerAnalysis - kMaxLag;

    std::array<float, 4> env{};                // envelope followers of a, b, c, d
    std::array<std::vector<float>, 4> points;  // one follower value per 64 pushes
    std::uint32_t ticks = 0;

    ShadowSelfCheck();  // reserves the point vectors so push never allocates

    // Feeds one sample of the four signals; true when an analysis ran and
    // wrote `corr` (best envelope correlation over the lags) and `ratio`
    // (model level / canon level).
    bool push(float a, float b, float c, float d, float& corr, float& ratio);
};

struct ShadowVerifier {
    enum Verdict : int { kNone = 0, kPass = 1, kFail = 2 };

    ShadowSelfCheck self_check;
    std::uint32_t strikes = 0;
    float gain = 1.0f;
    bool calibrated = false;
    float calib[3] = {};
    std::uint32_t calib_count = 0;
    bool trusted = false;
    std::uint32_t required = 1;
    std::uint32_t passes = 0;
    std::uint64_t degrades = 0;
    std::string message;
    float last_corr = 0.0f;
    float last_ratio = 0.0f;
    bool shape_mismatch = false;

    // Pushes the four signals; returns kNone, kPass or kFail.
    int judge(float a, float b, float c, float d);
    // Withdraws trust and doubles the passes needed to regain it (at most 16).
    void pause(std::string reason);
};

}  // namespace gba
