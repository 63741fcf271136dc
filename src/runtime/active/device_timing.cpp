// The guest clock and the devices behind it. Translated code reports the
// cycles of every instruction through runtime_tick; the cycles are gathered as
// pending device cycles and handed to the devices in one batch when the clock
// reaches the nearest device event (the event horizon), before an I/O access,
// and when an interrupt wakes a halted CPU. Every device event lies at or
// beyond the horizon, so each is processed at its exact cycle and the
// interrupt it raises is seen by the tick that crosses it.

#include "runtime/active/device_timing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "machine/bus/gba_bus.h"
#include "machine/ppu/gba_ppu.h"
#include "machine/system/device_events.h"
#include "platform/env_catalogue.h"
#include "platform/host_clock.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/bus_access.h"
#include "runtime/abi/dispatch.h"
#include "runtime/abi/exceptions.h"
#include "runtime/abi/inline_state.h"
#include "runtime/abi/timing.h"
#include "runtime/active/active_machine.h"
#include "runtime/active/inline_views.h"
#include "runtime/core/idle_elision.h"

extern "C" {
uint64_t g_pending_cycles = 0;
int64_t g_event_budget = 0;
uint64_t g_idle_disturb_epoch = 0;
int32_t g_runtime_shadow_tick = 0;
uint64_t g_runtime_shadow_cycles = 0;
uint64_t g_runtime_state_epoch = 0;
uint64_t g_runtime_yielded_vblank_start = 0;
bool g_frame_present_quit = false;
}

namespace halvex::runtime {

bool g_in_device_tick = false;
bool g_horizon_overdue = true;
std::uint64_t g_prof_scanline_count = 0;
std::uint64_t g_prof_scanline_ns = 0;

namespace {

constexpr std::uint32_t kWakeCycles = 7;            // leaving HALT
constexpr std::uint32_t kServiceCallMask = 0x3FFF;  // every 16,384th tick looks at the host clock
constexpr std::int64_t kServicePeriodNs = 8'000'000;

std::function<bool()> s_frame_present_hook;
std::function<void()> s_host_service_hook;
std::function<void()> s_frame_start_hook;
std::function<void()> s_vblank_input_hook;

bool s_host_service_set = false;  // the hook is not empty
std::uint32_t s_service_tick_divider = 0;
bool s_last_service_set = false;
std::int64_t s_last_service_ns = 0;

const platform::HostClock* s_clock = &platform::system_host_clock();

// Cycle probe bounds: -1 until read; hi 0 means off.
std::int64_t s_probe_lo = -1;
std::int64_t s_probe_hi = -1;

void cyc_probe_slow(const char* label, std::uint32_t n);

void print_phase_report() {
    const double avg = g_prof_scanline_count ? static_cast<double>(g_prof_scanline_ns) /
                                                   static_cast<double>(g_prof_scanline_count)
                                             : 0.0;
    std::fprintf(stderr, "[phase] render_scanline: %llu ns over %llu calls (avg %.1f ns/call)\n",
                 static_cast<unsigned long long>(g_prof_scanline_ns),
                 static_cast<unsigned long long>(g_prof_scanline_count), avg);
}

// Read before main and at each reset; the report is registered (once) only
// when the profiler is on.
bool init_phase_prof() {
    static bool s_report_registered = false;
    const bool on = platform::env_on(platform::Env::kPhaseProf);
    if (on && !s_report_registered) {
        s_report_registered = true;
        std::atexit(print_phase_report);
    }
    return on;
}

// Marks a device tick for its whole extent, nested ones and exceptions
// included.
class DeviceTickScope {
public:
    DeviceTickScope() : saved_(g_in_device_tick) {
        g_in_device_tick = true;
        ++g_idle_disturb_epoch;
    }
    ~DeviceTickScope() { g_in_device_tick = saved_; }
    DeviceTickScope(const DeviceTickScope&) = delete;
    DeviceTickScope& operator=(const DeviceTickScope&) = delete;

private:
    bool saved_;
};

// What the runtime adds to the machine's display events: the vertical-blank
// count and the session's hooks at VBlank and at the frame wrap.
void on_frame_event(void*, std::uint32_t events) {
    if (events & gba::kEventVBlank) {
        ++g_runtime_vblank_starts;
        if (s_vblank_input_hook) s_vblank_input_hook();
    }
    if ((events & gba::kEventFrameWrap) && s_frame_start_hook) s_frame_start_hook();
}

// The "[phase]" profiler's rendering: each visible line timed.
void render_line_timed(void*, gba::GbaBus& bus, gba::GbaPpu& ppu) {
    const std::int64_t t0 = s_clock->monotonic_ns();
    gba::render_visible_line(bus, ppu);
    ++g_prof_scanline_count;
    g_prof_scanline_ns += static_cast<std::uint64_t>(s_clock->monotonic_ns() - t0);
}

constexpr gba::DeviceEventHooks kDeviceHooks{nullptr, on_frame_event, nullptr};
constexpr gba::DeviceEventHooks kProfiledDeviceHooks{nullptr, on_frame_event, render_line_timed};

// The DMA cycle debt: the CPU stalls while DMA runs.
[[gnu::noinline]] void charge_dma(gba::GbaBus* bus, gba::GbaPpu* ppu) {
    const std::uint32_t debt = bus->io.dma_cycle_debt;
    if (debt == 0) return;
    bus->io.dma_cycle_debt = 0;
    cyc_probe("dma_steal", debt);
    g_runtime_cycles += debt;
    if (g_in_device_tick) {
        // Worked off at the next flush.
        g_event_budget -= debt;
        g_pending_cycles += debt;
        return;
    }
    flush_pending(bus, ppu);
    tick_devices(bus, ppu, debt);
    recalculate_horizon(bus, ppu);
}

[[gnu::noinline]] void host_service_step() {
    if ((++s_service_tick_divider & kServiceCallMask) != 0) return;
    const std::int64_t now = s_clock->monotonic_ns();
    if (!s_last_service_set) {
        s_last_service_ns = now;
        s_last_service_set = true;
    }
    if (now - s_last_service_ns >= kServicePeriodNs) {
        s_host_service_hook();
        s_last_service_ns = now;
    }
}

// An enabled interrupt source is requested: HALT ends (whatever IME and the
// I bit say, as on the hardware), and the interrupt is taken when IME is set
// and the I bit is clear.
[[gnu::noinline, gnu::cold]] void take_interrupt(gba::GbaBus* bus, gba::GbaPpu* ppu) {
    gba::GbaIo& io = bus->io;
    bool woke = false;
    if (io.halted) {
        if ((io.ie() & io.if_reg()) == 0) return;
        io.halted = false;
        flush_pending(bus, ppu);
        cyc_probe("irq_wake", kWakeCycles);
        g_runtime_cycles += kWakeCycles;
        tick_devices(bus, ppu, kWakeCycles);
        recalculate_horizon(bus, ppu);
        woke = true;
    }
    if (!io.irq_pending() || (g_cpu.cpsr & CPSR_I_BIT)) return;
    g_runtime_irq_from_halt = woke ? 1 : 0;
    runtime_irq(g_cpu.R[15]);
}

// The steps of a tick after its cycles have been counted: the horizon, the
// DMA charge, the interrupt test; then the attention word is brought up to
// date with what they left. Out of line, so the common path (nothing of
// these due) saves no registers.
[[gnu::noinline]] void after_count(gba::GbaBus* bus, gba::GbaPpu* ppu) {
    if (g_event_budget <= 0) {
        // A halted processor waits with the devices: they take every cycle.
        if (bus->io.halted) {
            const std::uint32_t nearest = flush_pending(bus, ppu);
            set_horizon(nearest != 0 ? nearest : gba::cycles_until_next_stop(*bus, *ppu));
        } else {
            set_horizon(run_due_events(bus, ppu));
        }
    }
    if (bus->io.dma_cycle_debt != 0) charge_dma(bus, ppu);
    const gba::GbaIo& io = bus->io;
    if (io.halted || (io.irq_pending() && !(g_cpu.cpsr & CPSR_I_BIT))) take_interrupt(bus, ppu);
    refresh_attention();
}

// True when after_count ran (it brought the attention word up to date).
inline bool advance_clock(gba::GbaBus* bus, gba::GbaPpu* ppu, std::uint32_t cycles) {
    g_runtime_cycles += cycles;
    g_event_budget -= cycles;
    g_pending_cycles += cycles;
    const gba::GbaIo& io = bus->io;
    if (g_event_budget <= 0 || io.dma_cycle_debt != 0 || io.halted ||
        (io.irq_pending() && !(g_cpu.cpsr & CPSR_I_BIT))) [[unlikely]] {
        after_count(bus, ppu);
        return true;
    }
    return false;
}

// A tick in shadow mode, or with the host-service hook or the cycle probe on.
[[gnu::noinline]] void tick_with_diagnostics(std::uint32_t cycles) {
    gba::GbaBus* const bus = halvex::g_active_bus;
    gba::GbaPpu* const ppu = halvex::g_active_ppu;
    if (g_runtime_shadow_tick) {
        g_runtime_shadow_cycles += cycles;
    } else if (bus != nullptr && ppu != nullptr && cycles != 0) {
        if (s_host_service_set) host_service_step();
        cyc_probe("tick", cycles);
        if (advance_clock(bus, ppu, cycles)) return;
    }
    refresh_attention();
}

}  // namespace

bool g_phase_prof = init_phase_prof();

std::uint32_t tick_devices(gba::GbaBus* bus, gba::GbaPpu* ppu, std::uint32_t cycles) {
    const DeviceTickScope scope;
    return gba::run_devices(*bus, *ppu, cycles, g_phase_prof ? kProfiledDeviceHooks : kDeviceHooks);
}

std::uint32_t flush_pending(gba::GbaBus* bus, gba::GbaPpu* ppu) {
    // Taken before the devices run: DMA charged inside their tick adds to
    // the pending count afresh.
    std::uint64_t pending = g_pending_cycles;
    g_pending_cycles = 0;
    std::uint32_t nearest = 0;
    while (pending != 0) {
        const auto chunk = static_cast<std::uint32_t>(std::min<std::uint64_t>(pending, 0xFFFFFFFFu));
        nearest = tick_devices(bus, ppu, chunk);
        pending -= chunk;
    }
    return nearest;
}

std::uint32_t run_due_events(gba::GbaBus* bus, gba::GbaPpu* ppu) {
    std::uint32_t nearest = next_device_event(*bus, *ppu);
    // DMA charged inside a step adds to the pending count afresh.
    while (g_pending_cycles >= nearest) {
        g_pending_cycles -= nearest;
        nearest = tick_devices(bus, ppu, nearest);
    }
    return nearest;
}

void set_horizon(std::uint32_t nearest) {
    // The devices lag the CPU by the pending cycles; the budget counts CPU
    // cycles, so the flush lands on the event, not past it.
    const std::int64_t budget =
        static_cast<std::int64_t>(nearest) - static_cast<std::int64_t>(g_pending_cycles);
    g_horizon_overdue = budget < 1;
    g_event_budget = std::max<std::int64_t>(budget, 1);
}

std::uint32_t next_device_event(const gba::GbaBus& bus, const gba::GbaPpu& ppu) {
    // Every cycle since the horizon was set took as much off the budget as
    // it added to the pending count.
    if (!g_horizon_overdue)
        return static_cast<std::uint32_t>(g_event_budget + static_cast<std::int64_t>(g_pending_cycles));
    return gba::cycles_until_next_stop(bus, ppu);
}

void recalculate_horizon(gba::GbaBus* bus, gba::GbaPpu* ppu) {
    set_horizon(gba::cycles_until_next_stop(*bus, *ppu));
}

void resync_after_io_write(gba::GbaBus* bus, gba::GbaPpu* ppu) {
    cyc_probe("resync", 0);
    charge_dma(bus, ppu);
    recalculate_horizon(bus, ppu);
}

bool call_frame_present_hook(bool* quit) {
    if (!s_frame_present_hook) return false;
    *quit = s_frame_present_hook();
    return true;
}

namespace {
void cyc_probe_slow(const char* label, std::uint32_t n) {
    if (s_probe_lo < 0) {
        s_probe_lo = platform::env_signed(platform::Env::kCycLo).value_or(0);
        s_probe_hi = platform::env_signed(platform::Env::kCycHi).value_or(0);
        refresh_attention();
        if (s_probe_hi == 0) return;
    }
    const auto clock = static_cast<std::int64_t>(g_runtime_cycles);
    if (clock < s_probe_lo || clock > s_probe_hi) return;
    std::fprintf(stderr, "[cycprobe] %-12s [%s] +%u  clk=%llu->%llu  pc=%08x cpsr=%08x\n", label, g_tick_ctx,
                 n, static_cast<unsigned long long>(g_runtime_cycles),
                 static_cast<unsigned long long>(g_runtime_cycles + n), g_cpu.R[15], g_cpu.cpsr);
}
}  // namespace

void cyc_probe(const char* label, std::uint32_t n) {
    if (s_probe_hi != 0) [[unlikely]]
        cyc_probe_slow(label, n);
}

void refresh_attention() {
    const gba::GbaBus* const bus = halvex::g_active_bus;
    std::uint32_t a = 0;
    if (g_runtime_force_interp_hook != nullptr) a |= RUNTIME_ATTN_FORCE_HOOK;
    if (g_frame_present_quit) a |= RUNTIME_ATTN_PRESENT_QUIT;
    if (g_runtime_vblank_starts != g_runtime_yielded_vblank_start) a |= RUNTIME_ATTN_VBLANK;
    if (g_runtime_inline.hang_watchdog != 0) a |= RUNTIME_ATTN_WATCHDOG;
    if (bus == nullptr || halvex::g_active_ppu == nullptr || s_host_service_set || s_probe_hi != 0 ||
        g_runtime_shadow_tick != 0)
        a |= RUNTIME_ATTN_TICK_DETOUR;
    if (bus != nullptr) {
        const gba::GbaIo& io = bus->io;
        if (io.halted) a |= RUNTIME_ATTN_HALTED | RUNTIME_ATTN_TICK_HALTED;
        if (io.dma_cycle_debt != 0) a |= RUNTIME_ATTN_DMA_DEBT;
        if (io.irq_pending()) {
            a |= RUNTIME_ATTN_IRQ_REQUESTED;
            if (!(g_cpu.cpsr & CPSR_I_BIT)) a |= RUNTIME_ATTN_IRQ_READY;
        }
    }
    g_runtime_inline.attention = a;
}

void set_timing_clock(const platform::HostClock* clock) {
    s_clock = clock ? clock : &platform::system_host_clock();
}

void reset_timing_state() {
    g_phase_prof = init_phase_prof();
    s_probe_lo = -1;
    s_probe_hi = -1;
    s_clock = &platform::system_host_clock();
    g_runtime_cycles = 0;
    g_runtime_vblank_starts = 0;
    g_runtime_break_pc = 0;
    g_runtime_irq_from_halt = 0;
    g_tick_ctx = "gen";
    g_pending_cycles = 0;
    g_event_budget = 0;
    g_horizon_overdue = true;
    g_idle_disturb_epoch = 0;
    g_runtime_shadow_tick = 0;
    g_runtime_shadow_cycles = 0;
    g_runtime_state_epoch = 0;
    g_runtime_yielded_vblank_start = 0;
    g_frame_present_quit = false;
    g_in_device_tick = false;
    g_present_in_place_unwinds = 0;
    s_frame_present_hook = nullptr;
    s_host_service_hook = nullptr;
    s_host_service_set = false;
    s_frame_start_hook = nullptr;
    s_vblank_input_hook = nullptr;
    s_service_tick_divider = 0;
    s_last_service_set = false;
    s_last_service_ns = 0;
    g_prof_scanline_count = 0;
    g_prof_scanline_ns = 0;
    g_last_mmio_read_addr = 0;
    g_last_mmio_read_width = 0;
    g_last_mmio_read_pc = 0;
    g_runtime_bus_read_override = nullptr;
    reset_idle_elision();
    refresh_attention();
}

}  // namespace halvex::runtime

namespace halvex {

void runtime_set_frame_present_hook(std::function<bool()> hook) {
    runtime::s_frame_present_hook = std::move(hook);
    g_frame_present_quit = false;
    runtime::refresh_attention();
}

void runtime_set_host_service_hook(std::function<void()> hook) {
    runtime::s_host_service_hook = std::move(hook);
    runtime::s_host_service_set = static_cast<bool>(runtime::s_host_service_hook);
    runtime::refresh_attention();
}

void runtime_set_frame_start_hook(std::function<void()> hook) {
    runtime::s_frame_start_hook = std::move(hook);
}

void runtime_set_vblank_input_hook(std::function<void()> hook) {
    runtime::s_vblank_input_hook = std::move(hook);
}

}  // namespace halvex

extern "C" {

void runtime_tick(uint32_t cycles) {
    using namespace halvex::runtime;
    if (g_runtime_shadow_tick || s_host_service_set || s_probe_hi != 0) [[unlikely]] {
        tick_with_diagnostics(cycles);
        return;
    }
    gba::GbaBus* const bus = halvex::g_active_bus;
    gba::GbaPpu* const ppu = halvex::g_active_ppu;
    // Whatever raised attention has been looked at (after_count brings the
    // word up to date itself).
    if (bus == nullptr || ppu == nullptr || cycles == 0 || !advance_clock(bus, ppu, cycles))
        refresh_attention();
}

void runtime_tick_after_count(void) {
    halvex::runtime::after_count(halvex::g_active_bus, halvex::g_active_ppu);
}

void runtime_resync_horizon(void) {
    if (g_runtime_shadow_tick) return;
    gba::GbaBus* const bus = halvex::g_active_bus;
    gba::GbaPpu* const ppu = halvex::g_active_ppu;
    if (bus && ppu) {
        halvex::runtime::resync_after_io_write(bus, ppu);
        halvex::runtime::refresh_attention();
    }
}

void runtime_mmio_catch_up(void) {
    gba::GbaBus* const bus = halvex::g_active_bus;
    gba::GbaPpu* const ppu = halvex::g_active_ppu;
    if (!g_runtime_shadow_tick && bus && ppu && g_pending_cycles) {
        halvex::runtime::flush_pending(bus, ppu);
        halvex::runtime::refresh_attention();
    }
}

uint32_t runtime_mem_cycles(uint32_t address, uint32_t width_bytes, uint32_t sequential) {
    const gba::GbaBus* bus = halvex::g_active_bus;
    return bus ? bus->access_cycles(address, static_cast<uint8_t>(width_bytes), sequential != 0) : 1u;
}

}  // extern "C"
