/*
 * Tallies guest program-counter values on a background thread and prints the tally to stderr.
 * Starting sets the running flag, launches the loop and registers an exit handler; the loop then
 * counts one address per pass, sleeps, and reports when a live interval has passed. The exit
 * handler clears the flag, joins the thread and only then prints, which is why the histogram needs
 * no lock. A report pairs the histogram with a glance at the guest taken at print time, and both
 * reach the formatter as arguments.
 */
#include "runtime/diag/pc_sampler.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/env_catalogue.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/timing.h"
#include "runtime/core/machine_view.h"
#include "runtime/diag/symbol_suffix.h"

namespace halvex {

namespace {

std::atomic<bool> g_sampling{false};
std::thread g_sampler;
std::unordered_map<std::uint32_t, std::uint64_t> g_pc_hist;  // the sampler thread's alone until it is joined

constexpr std::size_t kReportLines = 30;
// A sleep lasts at least this long, so there are at most about 4,000 samples a second. Shares are
// taken of the samples counted, not of elapsed time.
constexpr auto kSamplePeriod = std::chrono::nanoseconds(250000);

// The game thread writes these words without synchronisation; an aligned
// word read from another thread sees either the old or the new value, so a
// sample is at worst one instruction late. The sanitizer is told so.
__attribute__((no_sanitize("thread"))) std::uint32_t read_guest_word(const std::uint32_t* p) {
    return __atomic_load_n(p, __ATOMIC_RELAXED);
}
__attribute__((no_sanitize("thread"))) std::uint64_t read_guest_clock() {
    return __atomic_load_n(&g_runtime_cycles, __ATOMIC_RELAXED);
}

// The fields are read one after another while the guest may be running, so they can belong to
// slightly different moments.
runtime::SampleGlance glance() {
    runtime::SampleGlance g;
    g.pc = read_guest_word(&g_cpu.R[15]);
    g.cpsr = read_guest_word(&g_cpu.cpsr);
    g.cycles = read_guest_clock();
    g.has_ppu = runtime::active_ppu_position(&g.ppu_frames, &g.vcount);
    return g;
}

void stop_sampler() {
    g_sampling.exchange(false);
    // The join waits for the loop to see the cleared flag, at most about one sleep later. It must
    // also come before `g_sampler` is destroyed, as destroying a joinable std::thread terminates
    // the process.
    if (g_sampler.joinable()) g_sampler.join();
    dump_sample_hist("exit");
}

}  // namespace

void sampler_start_from_env() {
    // The flag is set before the thread exists, because a loop that found it clear would end at
    // once. A second call finds it set and returns.
    if (!platform::env_on(platform::Env::kSample) || g_sampling.exchange(true)) return;
    g_sampler = std::thread(sampler_loop);
    std::atexit(stop_sampler);
}

void sampler_loop() {
    using Clock = std::chrono::steady_clock;
    std::int64_t live = platform::env_signed(platform::Env::kSampleLiveSeconds).value_or(0);
    if (live < 1) live = 0;
    auto deadline = Clock::now() + std::chrono::seconds(live > 0 ? live : 86400);
    while (g_sampling.load()) {
        ++g_pc_hist[read_guest_word(&g_cpu.R[15])];
        if (live > 0 && Clock::now() >= deadline) {
            dump_sample_hist("live");
            // The next interval runs from the end of this report. The histogram is not cleared, so
            // live reports are cumulative.
            deadline = Clock::now() + std::chrono::seconds(live);
        }
        std::this_thread::sleep_for(kSamplePeriod);
    }
}

// Call this on the sampler thread or after it is joined, as the histogram is read without a lock.
void dump_sample_hist(const char* label) {
    const std::string text = runtime::format_sample_hist(label, g_pc_hist, glance());
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

namespace runtime {

std::string format_sample_hist(const char* label,
                               const std::unordered_map<std::uint32_t, std::uint64_t>& hist,
                               const SampleGlance& g) {
    std::vector<std::pair<std::uint32_t, std::uint64_t>> rows(hist.begin(), hist.end());
    std::uint64_t total = 0;
    for (const auto& r : rows) total += r.second;
    if (rows.empty() || total == 0) return {};
    const std::size_t shown = std::min(rows.size(), kReportLines);
    // Only the lines to be shown are sorted. Addresses with equal counts come in no fixed order.
    std::partial_sort(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(shown), rows.end(),
                      [](const auto& a, const auto& b) { return a.second > b.second; });

    std::string out;
    char line[256];
    std::snprintf(line, sizeof line, "[sample] %s samples=%llu current_pc=0x%08X cpsr=0x%08X cycles=%llu",
                  label, static_cast<unsigned long long>(total), g.pc, g.cpsr,
                  static_cast<unsigned long long>(g.cycles));
    out += line;
    if (g.has_ppu) {
        std::snprintf(line, sizeof line, " ppu_frame=%llu vcount=%u",
                      static_cast<unsigned long long>(g.ppu_frames), g.vcount);
        out += line;
    }
    out += '\n';
    for (std::size_t i = 0; i < shown; ++i) {
        const auto sym = code_symbol_suffix(rows[i].first);
        // The share is of all samples, including addresses not shown: 300 of 1,200 prints 25.00%.
        // With a suffix of at most 95 characters a line takes at most 141, so the newline always
        // fits.
        std::snprintf(line, sizeof line, "  0x%08X%s  %5.2f%%  (%llu)\n", rows[i].first, sym.text,
                      100.0 * static_cast<double>(rows[i].second) / static_cast<double>(total),
                      static_cast<unsigned long long>(rows[i].second));
        out += line;
    }
    return out;
}

}  // namespace runtime
}  // namespace halvex
