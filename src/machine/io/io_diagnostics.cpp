// Unhandled-access reports, the I/O write capture ring and the state hash and
// dump used to compare two runs.

#include <algorithm>
#include <array>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <new>

#include "machine/io/cpu_clock.h"
#include "machine/io/gba_io.h"
#include "machine/io/mmio_capture.h"
#include "platform/env_catalogue.h"

namespace gba {

namespace {

// Process-wide switch: -1 until decided on first use.
int s_verbose_switch = -1;

bool capture_on() {
    int& decided = io_diag_internal::g_capture_switch;
    if (decided < 0)
        decided =
            io_diag_internal::capture_switch(halvex::platform::env_text(halvex::platform::Env::kMmioCap),
                                             halvex::platform::env_text(halvex::platform::Env::kMmioDump));
    return decided != 0;
}

bool verbose_on() {
    if (s_verbose_switch < 0)
        s_verbose_switch = io_diag_internal::verbose_switch(
            halvex::platform::env_text(halvex::platform::Env::kVerboseIoWarnings));
    return s_verbose_switch != 0;
}

// The ring: allocated on the first captured write, never freed. The count is
// published after the entry is written, so a reader on another thread sees
// only entries that were complete when it read the count (an entry may still
// be overwritten while it is copied once the writer laps the reader).
MmioCapEntry* s_ring = nullptr;
std::atomic<std::uint64_t> s_total{0};

// Distinct unhandled accesses already reported: at most 64 per process.
constexpr std::size_t kMaxWarned = 64;
std::array<std::uint64_t, kMaxWarned> s_warned{};
std::size_t s_warned_count = 0;
bool s_suppression_reported = false;

}  // namespace

namespace io_diag_internal {

int g_capture_switch = -1;

bool capture_switch(const char* mmio_cap, const char* mmio_dump) {
    using halvex::platform::EnvKind;
    return halvex::platform::env_switch_reading(EnvKind::kOn, mmio_cap) ||
           halvex::platform::env_switch_reading(EnvKind::kPath, mmio_dump);
}

bool verbose_switch(const char* verbose_io_warnings) {
    return halvex::platform::env_switch_reading(halvex::platform::EnvKind::kOn, verbose_io_warnings);
}

void capture_write(std::uint32_t offset, std::uint32_t value, std::uint32_t size) {
    if (!capture_on()) return;
    if (!s_ring) {
        s_ring = new (std::nothrow) MmioCapEntry[kMmioCapEntries]();
        if (!s_ring) return;  // only this capture is lost; the next write tries again
    }
    const std::uint64_t seq = s_total.load(std::memory_order_relaxed);
    s_ring[seq & (kMmioCapEntries - 1)] =
        MmioCapEntry{cpu_clock_cycles(), 0x04000000u + offset, value, size, cpu_clock_pc()};
    s_total.store(seq + 1, std::memory_order_release);
}

void reset() {
    g_capture_switch = -1;
    s_verbose_switch = -1;
    s_warned_count = 0;
    s_suppression_reported = false;
    s_total.store(0, std::memory_order_release);
}

void override_switches_for_testing(bool capture_on_, bool verbose_on_) {
    g_capture_switch = capture_on_ ? 1 : 0;
    s_verbose_switch = verbose_on_ ? 1 : 0;
    s_warned_count = 0;
    s_suppression_reported = false;
}

}  // namespace io_diag_internal

bool gba_mmio_cap_enabled() {
    return capture_on();
}

std::uint64_t gba_mmio_cap_total() {
    return s_total.load(std::memory_order_acquire);
}

std::uint64_t gba_mmio_cap_oldest() {
    if (!capture_on()) return 0;
    const std::uint64_t total = gba_mmio_cap_total();
    return total > kMmioCapEntries ? total - kMmioCapEntries : 0;
}

std::uint64_t gba_mmio_cap_query(std::uint64_t start, std::uint64_t max, MmioCapEntry* out,
                                 std::uint64_t& actual_start) {
    actual_start = start;
    if (!capture_on() || !s_ring || max == 0 || !out) return 0;
    const std::uint64_t total = gba_mmio_cap_total();
    start = std::max(start, gba_mmio_cap_oldest());
    actual_start = start;
    if (start >= total) return 0;
    const std::uint64_t n = std::min(total - start, max);
    for (std::uint64_t i = 0; i < n; ++i) out[i] = s_ring[(start + i) & (kMmioCapEntries - 1)];
    return n;
}

void GbaIo::warn_unhandled(std::uint32_t offset, std::uint32_t value, bool write, std::uint8_t width) {
    io_unhandled += 1;
    if (!verbose_on()) return;
    const std::uint64_t key = std::uint64_t{offset} << 16 | std::uint64_t{width} << 8 | (write ? 1u : 0u);
    const auto end = s_warned.begin() + static_cast<std::ptrdiff_t>(s_warned_count);
    if (std::find(s_warned.begin(), end, key) != end) return;
    if (s_warned_count == kMaxWarned) {
        if (!s_suppression_reported) {
            s_suppression_reported = true;
            std::fprintf(
                stderr,
                "[gba:io] further unhandled-I/O warnings suppressed; the aggregate io_unhandled counter "
                "remains available\n");
        }
        return;
    }
    s_warned[s_warned_count++] = key;
    std::fprintf(stderr, "[gba:io] unhandled %s%u @ 0x%08x = 0x%x pc=0x%08x cycles=%llu\n", write ? "W" : "R",
                 unsigned{width}, 0x04000000u + offset, write ? value : 0u, cpu_clock_pc(),
                 static_cast<unsigned long long>(cpu_clock_cycles()));
}

namespace {

// FNV-1a over the bytes, from this system's own starting value.
struct Fnv {
    std::uint64_t h = 0x14650FB0739D0383ull;
    void byte(std::uint8_t b) { h = (h ^ b) * 0x100000001B3ull; }
    void u16(std::uint16_t v) {
        byte(static_cast<std::uint8_t>(v));
        byte(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
};

}  // namespace

std::uint64_t GbaIo::cosim_hash() const {
    Fnv f;
    for (std::uint8_t b : regs) f.byte(b);
    f.byte(halted ? 1 : 0);
    for (auto v : timer_reload) f.u16(v);
    for (auto v : timer_counter) f.u16(v);
    for (auto v : timer_control) f.u16(v);
    for (auto v : timer_prescale_acc) f.u32(v);
    for (auto v : dma_next_source) f.u32(v);
    for (auto v : dma_next_dest) f.u32(v);
    return f.h;
}

int GbaIo::cosim_dump(char* buf, int size) const {
    int len = 0;
    // Each piece goes at the current length while there is room and counts
    // with its full formatted length, so len >= size means the text was cut.
    auto piece = [&](const char* fmt, auto... args) {
        if (!buf || len >= size) return;
        const int n = std::snprintf(buf + len, static_cast<std::size_t>(size - len), fmt, args...);
        if (n > 0) len += n;
    };
    piece("ie %04x if %04x ime %d dispstat %04x waitcnt %04x halted %d", unsigned{ie()}, unsigned{if_reg()},
          ime() ? 1 : 0, unsigned{dispstat()}, unsigned{load16(io_reg::kWaitcnt)}, halted ? 1 : 0);
    for (int n = 0; n < 4; ++n)
        piece(" t%d_cnt %04x t%d_rld %04x t%d_ctl %04x t%d_acc %08x", n, unsigned{timer_counter[n]}, n,
              unsigned{timer_reload[n]}, n, unsigned{timer_control[n]}, n, unsigned{timer_prescale_acc[n]});
    for (int n = 0; n < 4; ++n)
        piece(" d%d_src %08x d%d_dst %08x", n, unsigned{dma_next_source[n]}, n, unsigned{dma_next_dest[n]});
    piece("%s", "\n");
    return len;
}

}  // namespace gba
