#pragma once
// The program-counter sampler: a statistical profiler thread that reads the
// guest's current instruction address every 250 microseconds and counts how
// often each address is seen; the hottest 30 are printed with their symbols
// at exit and, with HALVEX_SAMPLE_LIVE_SECONDS, at intervals.

#include <cstdint>
#include <string>
#include <unordered_map>

namespace halvex {

// Starts the sampler once per process when HALVEX_SAMPLE exists (any value),
// with a stop at process exit that joins it and prints the "exit" report.
// Called when the active bus is set.
void sampler_start_from_env();
void sampler_loop();
void dump_sample_hist(const char* label);

namespace runtime {

// What the report's header shows of the guest.
struct SampleGlance {
    std::uint32_t pc = 0;
    std::uint32_t cpsr = 0;
    std::uint64_t cycles = 0;
    bool has_ppu = false;
    std::uint64_t ppu_frames = 0;
    std::uint32_t vcount = 0;
};

// The report: empty when no sample was taken.
std::string format_sample_hist(const char* label,
                               const std::unordered_map<std::uint32_t, std::uint64_t>& hist,
                               const SampleGlance& glance);

}  // namespace runtime
}  // namespace halvex
