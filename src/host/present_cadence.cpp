/*
 * Records the timing of each present in a ring buffer, prints a summary line to stderr at regular
 * intervals and can write the retained samples as CSV. Enabling sets up the ring and must come
 * before recording, which is ignored until then. Each sample holds its start time, blocking time,
 * gap from the previous start and a refresh count, where 0 means unknown. The running total of
 * presents gives both the ring slot and the absolute index used when reading back.
 */
#include "host/present_cadence.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>

#include "platform/replacing_file.h"

namespace halvex::host_detail {

namespace {
std::uint32_t to_us(std::uint64_t ticks, std::uint64_t frequency) {
    if (frequency == 0) return 0;
    // Floating point avoids overflowing 64 bits in the multiplication. At 10 MHz, 166,667 ticks
    // become 16,666 us after truncation; results too large for 32 bits are held at the maximum.
    const long double us =
        static_cast<long double>(ticks) * 1'000'000.0L / static_cast<long double>(frequency);
    const long double cap = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(us > cap ? cap : us);
}
}  // namespace

void PresentCadence::enable(std::string dump_path, std::uint64_t perf_frequency, CompositionTimingFn timing) {
    enabled_ = true;
    ring_.assign(kRingSize, PresentSample{});
    presents_ = 0;
    last_present_start_ = 0;
    perf_frequency_ = perf_frequency;
    dump_path_ = std::move(dump_path);
    composition_timing_ = timing;
}

void PresentCadence::record(std::uint64_t t0, std::uint64_t t1, bool fullscreen) {
    std::uint64_t refresh = 0;
    if (composition_timing_) {
        double hz = 0;
        // A failed query may have written to the count, so it is put back to the unknown value.
        if (!composition_timing_(&refresh, &hz)) refresh = 0;
    }
    record_sample(t0, t1, fullscreen, refresh);
}

void PresentCadence::record_sample(std::uint64_t t0, std::uint64_t t1, bool fullscreen,
                                   std::uint64_t refresh) {
    if (!enabled_) return;
    PresentSample s;
    s.t = t0;
    s.dwm_refresh = refresh;
    s.block_us = to_us(t1 - t0, perf_frequency_);
    // The gap runs from start to start and so includes the blocking time of the previous present.
    // The first sample has no predecessor and stores 0.
    s.gap_us = last_present_start_ != 0 ? to_us(t0 - last_present_start_, perf_frequency_) : 0;
    s.fullscreen = fullscreen ? 1 : 0;
    last_present_start_ = t0;
    // The slot is taken before the total grows; once the ring is full, this overwrites the oldest
    // sample.
    ring_[presents_ % kRingSize] = s;
    presents_ += 1;
    if (presents_ > 1 && presents_ % kSummaryWindow == 0) {
        std::fputs(summarize().c_str(), stderr);
        std::fflush(stderr);
    }
}

std::uint32_t PresentCadence::percentile(std::vector<std::uint32_t>& values, double q) {
    if (values.empty()) return 0;
    // The rank is rounded down: 100 values at q = 0.95 give 99 * 0.95 = 94.05, so index 94.
    const std::size_t rank = static_cast<std::size_t>(static_cast<double>(values.size() - 1) * q);
    // This reorders the caller's vector, which does no harm to further percentiles of the same
    // values but loses their time order.
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank), values.end());
    return values[rank];
}

std::string PresentCadence::summarize() const {
    const std::uint64_t n = std::min<std::uint64_t>(presents_, kSummaryWindow);
    std::vector<std::uint32_t> blocks, gaps;
    blocks.reserve(n);
    gaps.reserve(n);
    std::uint64_t gap_sum = 0;
    int fullscreen = 0;
    int bins[6] = {0, 0, 0, 0, 0, 0};
    int unknown = 0;
    bool chained = false;
    std::uint64_t previous = 0;
    for (std::uint64_t i = presents_ - n; i < presents_; ++i) {
        const PresentSample& s = ring_[i % kRingSize];
        blocks.push_back(s.block_us);
        // A zero gap carries no interval, so it is kept out of both the median and the fps
        // average.
        if (s.gap_us != 0) {
            gaps.push_back(s.gap_us);
            gap_sum += s.gap_us;
        }
        fullscreen += s.fullscreen;
        if (s.dwm_refresh == 0) {
            ++unknown;
            // An unknown count breaks the chain, so no difference is taken across it.
            chained = false;
            continue;
        }
        // A difference of 1 means the count advanced by one refresh between presents, and 0 that
        // it did not move. Five or more share the last bin, as does a count that went backwards,
        // because the unsigned difference wraps to a huge value.
        if (chained) bins[std::min<std::uint64_t>(s.dwm_refresh - previous, 5)] += 1;
        chained = true;
        previous = s.dwm_refresh;
    }
    const std::uint32_t block_max = blocks.empty() ? 0 : *std::max_element(blocks.begin(), blocks.end());
    const std::uint32_t p95 = percentile(blocks, 0.95);
    const std::uint32_t p50 = percentile(blocks, 0.5);
    // The rate comes from the mean gap: 60 gaps of 16,667 us give about 60 fps.
    const double fps =
        gap_sum != 0 ? static_cast<double>(gaps.size()) * 1'000'000.0 / static_cast<double>(gap_sum) : 0.0;
    const std::uint32_t gap_p50 = percentile(gaps, 0.5);
    double rate = 0.0;
    if (composition_timing_) {
        std::uint64_t refresh = 0;
        if (!composition_timing_(&refresh, &rate)) rate = 0.0;
    }
    char line[320];
    std::snprintf(
        line, sizeof line,
        "[present-cadence] n=%" PRIu64
        " fps=%.2f block_us p50=%u p95=%u max=%u gap_us p50=%u rdel{0:%d 1:%d 2:%d 3:%d 4:%d 5+:%d na:%d} "
        "dwm_hz=%.2f fs=%d/%d\n",
        presents_, fps, p50, p95, block_max, gap_p50, bins[0], bins[1], bins[2], bins[3], bins[4], bins[5],
        unknown, rate, fullscreen, static_cast<int>(kSummaryWindow));
    return line;
}

bool PresentCadence::dump() const {
    // Having nothing to write counts as success, and no file is opened.
    if (!enabled_ || presents_ == 0) return true;
    platform::ReplacingFile out;
    if (!out.open(dump_path_, true)) {
        std::fprintf(stderr, "[present-cadence] cannot write %s\n", dump_path_.c_str());
        return false;
    }
    std::FILE* f = out.file();
    const std::uint64_t k = std::min<std::uint64_t>(presents_, kRingSize);
    // Indices stay absolute, so after the ring has wrapped the first row's idx is above 0, while
    // t_ms still starts at 0.
    const std::uint64_t first = presents_ - k;
    const std::uint64_t t_first = ring_[first % kRingSize].t;
    std::fputs("idx,t_ms,gap_us,block_us,dwm_refresh,rdelta,fullscreen\n", f);
    std::uint64_t previous = 0;
    bool have_previous = false;
    for (std::uint64_t i = first; i < presents_; ++i) {
        const PresentSample& s = ring_[i % kRingSize];
        const double t_ms = perf_frequency_ != 0 ? static_cast<double>(s.t - t_first) * 1000.0 /
                                                       static_cast<double>(perf_frequency_)
                                                 : 0.0;
        // -1 marks a row without a difference: its count is unknown or no known count came before
        // it.
        long long rdelta = -1;
        if (s.dwm_refresh != 0) {
            // Unlike the summary, this bridges unknown samples: counts 100, 0, 103 give 3 on the
            // third row.
            if (have_previous) rdelta = static_cast<long long>(s.dwm_refresh - previous);
            previous = s.dwm_refresh;
            have_previous = true;
        }
        std::fprintf(f, "%" PRIu64 ",%.3f,%u,%u,%" PRIu64 ",%lld,%u\n", i, t_ms, s.gap_us, s.block_us,
                     s.dwm_refresh, rdelta, static_cast<unsigned>(s.fullscreen));
    }
    // Success is reported only after the commit, so a failure at this last step still returns
    // false.
    if (!out.commit()) {
        std::fprintf(stderr, "[present-cadence] cannot write %s\n", dump_path_.c_str());
        return false;
    }
    std::fprintf(stderr, "[present-cadence] dumped %" PRIu64 " presents -> %s\n", k, dump_path_.c_str());
    std::fflush(stderr);
    return true;
}

}  // namespace halvex::host_detail
