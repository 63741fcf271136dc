#pragma once
// Opt-in statistics of how evenly frames reach the screen: a ring of present
// timings, a summary line every 360 presents and a CSV dump at close.

#include <cstdint>
#include <string>
#include <vector>

namespace halvex::host_detail {

struct PresentSample {
    std::uint64_t t = 0;            // performance counter just before the present call
    std::uint64_t dwm_refresh = 0;  // compositor refresh counter after the present, 0 = unknown
    std::uint32_t block_us = 0;     // duration of the present call
    std::uint32_t gap_us = 0;       // since the previous present's start, 0 for the first
    std::uint8_t fullscreen = 0;
};

// The desktop compositor's timing, where the platform has one: its refresh counter and refresh
// rate. Returns false when the query fails. No compositor query exists on this platform, so
// the window leaves it null; the statistics then mark every refresh as unknown.
using CompositionTimingFn = bool (*)(std::uint64_t* refresh_count, double* refresh_hz);

class PresentCadence {
public:
    static constexpr std::size_t kRingSize = 16384;
    static constexpr std::uint64_t kSummaryWindow = 360;

    // Enables the statistics (allocates the ring once). `perf_frequency` is the counter's ticks
    // per second (0 makes every time 0).
    void enable(std::string dump_path, std::uint64_t perf_frequency, CompositionTimingFn timing);
    bool enabled() const { return enabled_; }
    std::uint64_t presents() const { return presents_; }
    const std::string& dump_path() const { return dump_path_; }

    // Records one present timed from t0 to t1 (performance counter); prints the summary on
    // standard error every 360 presents.
    void record(std::uint64_t t0, std::uint64_t t1, bool fullscreen);
    // As record, with the compositor refresh given (for callers that queried it themselves).
    void record_sample(std::uint64_t t0, std::uint64_t t1, bool fullscreen, std::uint64_t refresh);

    // The summary of the last min(presents, 360) samples, as the line it prints.
    std::string summarize() const;

    // Writes the CSV of the last min(presents, 16,384) samples. Nothing when disabled or empty.
    // Returns false (after one message) when the file cannot be written.
    bool dump() const;

    // Element of rank floor((n - 1) x q) in ascending order; 0 for an empty vector.
    static std::uint32_t percentile(std::vector<std::uint32_t>& values, double q);

private:
    std::vector<PresentSample> ring_;
    std::uint64_t presents_ = 0;
    std::uint64_t perf_frequency_ = 0;
    std::uint64_t last_present_start_ = 0;
    bool enabled_ = false;
    std::string dump_path_;
    CompositionTimingFn composition_timing_ = nullptr;
};

}  // namespace halvex::host_detail
