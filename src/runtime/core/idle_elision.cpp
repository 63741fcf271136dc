#include "runtime/core/idle_elision.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/env_catalogue.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/bus_access.h"
#include "runtime/abi/idle_loop.h"
#include "runtime/abi/timing.h"

namespace halvex::runtime {

std::unordered_map<std::uint32_t, IdleSite> g_idle_sites;
std::uint64_t g_idle_confirmed_sites = 0;
std::uint64_t g_idle_skipped_iters = 0;
std::uint64_t g_idle_skipped_cycles = 0;

namespace {

void print_summary() {
    if (g_idle_skipped_cycles == 0) return;
    std::fprintf(stderr,
                 "[idle] elided %llu loop iterations (%llu cycles) over %llu skip ops across %zu site(s)\n",
                 static_cast<unsigned long long>(g_idle_skipped_iters),
                 static_cast<unsigned long long>(g_idle_skipped_cycles),
                 static_cast<unsigned long long>(g_idle_confirmed_sites), g_idle_sites.size());
}

// Read before main and at each reset; the summary is registered (once) only
// when elision is on.
bool init_idle_elision() {
    static bool s_summary_registered = false;
    const bool on = platform::env_on(platform::Env::kIdleElision);
    if (on && !s_summary_registered) {
        s_summary_registered = true;
        std::atexit(print_summary);
    }
    return on;
}

// HALVEX_VCOUNT_SPIN_ELISION, read on first use after each reset.
int s_polled_rule = -1;

bool vcount_spin_elision_on() {
    if (s_polled_rule < 0) s_polled_rule = platform::env_on(platform::Env::kVcountSpinElision) ? 1 : 0;
    return s_polled_rule != 0;
}

// The latest I/O read was made by the loop head: each iteration then reads
// that register once, which is no disturbance of its own while the devices
// answered it as they stood (a read they caught up for disturbs twice). It
// reads the same value for g_last_mmio_read_steady cycles from then (VCOUNT,
// DISPSTAT, IF and the others until the next device event, a timer counter
// until its next count).
bool polled_register_at(std::uint32_t target) {
    return vcount_spin_elision_on() && g_last_mmio_read_pc == target && g_last_mmio_read_width != 0;
}

// The last site visited: a loop visits its head again and again.
std::uint32_t s_last_target = 0;
IdleSite* s_last_site = nullptr;

IdleSite& site_of(std::uint32_t target) {
    if (s_last_site == nullptr || s_last_target != target) {
        // References into the map stay valid as it grows.
        s_last_site = &g_idle_sites[target];
        s_last_target = target;
    }
    return *s_last_site;
}

bool same_registers(const IdleSite& site) {
    return site.cpsr == g_cpu.cpsr && std::memcmp(site.r, g_cpu.R, sizeof site.r) == 0;
}

// A confirmed period: skip the whole periods that leave at least one cycle
// of budget, so the device event that ends the wait still comes at its
// cycle; under the polled-register rule also no more than the polled value
// stays the same for, so every skipped iteration would have read what this
// one read.
void skip(IdleSite& site, std::uint64_t clock, bool polled) {
    std::uint64_t n = static_cast<std::uint64_t>(g_event_budget - 1) / site.period;
    if (polled) {
        const std::uint64_t read_at = g_last_mmio_read_clock;
        const std::uint64_t steady_to = read_at + g_last_mmio_read_steady;
        // The k-th skipped iteration reads at read_at + k * period.
        n = std::min(n, steady_to > read_at ? (steady_to - read_at - 1) / site.period : 0);
        if (n == 0) return;
    }
    const std::uint64_t cycles = n * site.period;
    ++g_idle_confirmed_sites;
    g_idle_skipped_iters += n;
    g_idle_skipped_cycles += cycles;
    g_pending_cycles += cycles;
    g_runtime_cycles = clock + cycles;
    g_event_budget -= static_cast<std::int64_t>(cycles);
    if (polled) ++g_vcount_spin_progress;
}

}  // namespace

bool g_idle_elision_on = init_idle_elision();

bool idle_switch_on(const char* value) {
    return platform::env_switch_reading(platform::EnvKind::kOnUnlessZero, value);
}

void reset_idle_elision() {
    g_idle_elision_on = init_idle_elision();
    g_idle_sites.clear();
    s_last_site = nullptr;
    s_last_target = 0;
    s_polled_rule = -1;
    g_idle_confirmed_sites = 0;
    g_idle_skipped_iters = 0;
    g_idle_skipped_cycles = 0;
    g_vcount_spin_progress = 0;
}

}  // namespace halvex::runtime

extern "C" void runtime_idle_backedge(uint32_t target) {
    using namespace halvex::runtime;
    if (!g_idle_elision_on || g_runtime_shadow_tick) return;
    const std::uint64_t clock = g_runtime_cycles;
    const std::uint64_t epoch = g_idle_disturb_epoch;
    IdleSite& site = site_of(target);
    const bool polled = polled_register_at(target);

    bool keep_period = false;
    if (site.valid && same_registers(site)) {
        const std::uint64_t disturbances = epoch - site.epoch;
        const bool quiet = disturbances == 0 || (polled && disturbances == 1);
        const std::uint64_t delta = clock - site.clock;
        if (quiet && delta != 0) {
            keep_period = true;
            if (site.period_valid && site.period == delta) {
                // Wraps to negative after 2^31 - 1 confirmations in a row.
                site.repeats = static_cast<std::int32_t>(static_cast<std::uint32_t>(site.repeats) + 1u);
                if (site.repeats > 0 && static_cast<std::int64_t>(site.period) < g_event_budget)
                    skip(site, clock, polled && disturbances == 1);
            } else {
                site.period = delta;
                site.period_valid = true;
                site.repeats = 0;
            }
        }
    }
    if (!keep_period) {
        site.period_valid = false;
        site.repeats = 0;
    }
    std::memcpy(site.r, g_cpu.R, sizeof site.r);
    site.cpsr = g_cpu.cpsr;
    site.clock = g_runtime_cycles;
    site.epoch = g_idle_disturb_epoch;
    site.valid = true;
}
