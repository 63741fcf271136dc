/*
 * Judges from repeated yield tests whether the guest still makes progress and, once it has not for
 * long enough, reports the machine's state. hang_watchdog_poll makes the watchdog on first use,
 * publishes its on/off state in g_runtime_inline and hands check the halted flag with two global
 * counters; a true result leads straight to dump_hang_state. The dump reads the active bus and the
 * global CPU state, prints to stderr first and then writes its files. reset_hang_watchdog drops
 * the watchdog, and with it the settings and the tripped latch.
 */
#include "runtime/active/hang_watchdog.h"

#include <cstdio>
#include <optional>
#include <string>

#include "machine/audio/mp2k/mp2k_dump.h"
#include "platform/env_catalogue.h"
#include "platform/replacing_file.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/idle_loop.h"
#include "runtime/abi/timing.h"
#include "runtime/abi/trace.h"
#include "runtime/core/machine_view.h"

namespace halvex {

namespace {

constexpr const char* kHangReason =
    "guest has not HALTed for several seconds — likely a busy-spin freeze (MC-HP-002 class)";
constexpr std::int64_t kNsPerSecond = 1000000000;
constexpr std::uint32_t kFootprintTail = 16384;

// Filled by dump_hang_state and read back by write_trace_csv, which may use only the first n
// entries; each dump overwrites it.
RuntimeTraceEntry s_trace_copy[RUNTIME_TRACE_RING_SIZE];

// The lambdas capture nothing and get the bus back from ctx, so the reader owns nothing and must
// not outlive the bus.
gba::Mp2kGuestReader guest_reader(armv4t::Bus* bus) {
    gba::Mp2kGuestReader r;
    r.ctx = bus;
    r.read8 = [](void* c, std::uint32_t a) { return static_cast<armv4t::Bus*>(c)->read8(a); };
    r.read16 = [](void* c, std::uint32_t a) { return static_cast<armv4t::Bus*>(c)->read16(a); };
    r.read32 = [](void* c, std::uint32_t a) { return static_cast<armv4t::Bus*>(c)->read32(a); };
    return r;
}

// R0 often points at the game object whose state machine spins; its first
// 0x60 bytes, read by the bus object itself.
std::string object_line(armv4t::Bus& bus) {
    const std::uint32_t r0 = g_cpu.R[0];
    char line[256];
    std::size_t used = static_cast<std::size_t>(std::snprintf(
        line, sizeof line, "obj@r0=0x%08X  *(r0+0x5c)=0x%08X  obj[0x00..0x60]:", r0, bus.read32(r0 + 0x5C)));
    for (std::uint32_t off = 0; off < 0x60 && used < sizeof line && sizeof line - used >= 5; off += 4) {
        const int n = std::snprintf(line + used, sizeof line - used, " %08X", bus.read32(r0 + off));
        used = n > 0 ? used + static_cast<std::size_t>(n) : used;
    }
    return line;
}

// Expects s_trace_copy to hold n valid entries. The closing message appears only after a
// successful commit; a failed open or commit ends silently.
void write_trace_csv(std::uint32_t n) {
    platform::ReplacingFile out;
    if (!out.open("hang_trace.csv", true)) return;
    std::FILE* f = out.file();
    std::fputs("seq,cycles,kind,pc,addr,value,aux,r0,r1,r2,r3,r4,r5,r12,sp,lr\n", f);
    for (std::uint32_t i = 0; i < n; ++i) {
        const RuntimeTraceEntry& e = s_trace_copy[i];
        std::fprintf(
            f,
            "%u,%llu,%u,0x%08X,0x%08X,0x%08X,0x%X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,"
            "0x%08X\n",
            e.seq, static_cast<unsigned long long>(e.cycles), e.type, e.pc, e.addr, e.value, e.aux, e.r0,
            e.r1, e.r2, e.r3, e.r4, e.r5, e.r12, e.sp, e.lr);
    }
    if (!out.commit()) return;
    std::fprintf(
        stderr,
        "[hang-watchdog] wrote hang_trace.csv (%u mem-write/branch records — frozen at spin onset; find the "
        "corrupt-value writer here).\n",
        n);
}

}  // namespace

void dump_hang_state(const char* reason) {
    armv4t::Bus* bus = runtime::active_machine_bus();
    if (bus == nullptr) return;
    std::string m4a;
    gba::mp2k_dump_live(guest_reader(bus), m4a);

    char regs[512];
    std::size_t used = 0;
    regs[0] = '\0';
    // snprintf returns the length it wanted, not what fitted, so `used` is tested before the
    // unsigned subtraction, which could otherwise wrap. All sixteen registers take 10 * 14 + 6 *
    // 15 = 230 characters of the 512.
    for (int i = 0; i < 16 && used < sizeof regs; ++i) {
        const int n = std::snprintf(regs + used, sizeof regs - used, "r%d=0x%08X ", i, g_cpu.R[i]);
        used = n > 0 ? used + static_cast<std::size_t>(n) : used;
    }
    const std::string obj = object_line(*bus);
    const auto cycles = static_cast<unsigned long long>(g_runtime_cycles);
    const auto vblanks = static_cast<unsigned long long>(g_runtime_vblank_starts);

    // Printed before any file is opened, so the report does not depend on the directory being
    // writable.
    std::fprintf(stderr,
                 "\n[hang-watchdog] %s\n  pc=0x%08X cpsr=0x%08X cycles=%llu vblank_starts=%llu\n  %s\n  %s\n "
                 " m4a=%s\n",
                 reason, g_cpu.R[15], g_cpu.cpsr, cycles, vblanks, regs, obj.c_str(), m4a.c_str());
    {
        platform::ReplacingFile out;
        if (out.open("hang_dump.log", true)) {
            std::fprintf(
                out.file(),
                "reason=%s\npc=0x%08X\ncpsr=0x%08X\ncycles=%llu\nvblank_starts=%llu\nregs=%s\n%s\nm4a=%s\n",
                reason, g_cpu.R[15], g_cpu.cpsr, cycles, vblanks, regs, obj.c_str(), m4a.c_str());
            out.commit();
        }
    }
    const std::uint32_t rows = runtime_fp_save_tail_csv("hang_fp_tail.csv", kFootprintTail);
    std::fprintf(
        stderr, "[hang-watchdog] wrote hang_fp_tail.csv (%u records); arm HALVEX_INSN_TRACE=1 if 0.\n", rows);
    write_trace_csv(runtime_trace_copy_recent(s_trace_copy, RUNTIME_TRACE_RING_SIZE));
}

namespace runtime {

HangWatchdogSettings HangWatchdogSettings::from_env() {
    HangWatchdogSettings s;
    s.on = platform::env_on(platform::Env::kHangWatchdog);
    // Unset becomes 0 and so takes the same path as zero or a negative number: -5 keeps the
    // default, 10 replaces it.
    const std::int64_t secs = platform::env_signed(platform::Env::kHangSeconds).value_or(0);
    if (secs > 0) s.seconds = secs;
    return s;
}

bool HangWatchdog::check(bool halted, std::uint64_t vblank_starts, std::uint64_t vcount_spin_progress) {
    if (!settings_.on) return false;
    // The first test sets the baseline, so time before it never counts as a hang.
    if (!started_) {
        started_ = true;
        last_progress_ns_ = clock_.monotonic_ns();
        last_vcount_spin_vblank_ = vblank_starts;
    }
    if (halted) {
        last_progress_ns_ = clock_.monotonic_ns();
        return false;
    }
    // Both counters must have moved. If the guest starts at vertical blank 10 and spins within it,
    // nothing is recorded until the count reaches 11; the spin's progress stays pending until
    // then.
    if (vcount_spin_progress != last_vcount_spin_progress_ && vblank_starts != last_vcount_spin_vblank_) {
        last_vcount_spin_progress_ = vcount_spin_progress;
        last_vcount_spin_vblank_ = vblank_starts;
        last_progress_ns_ = clock_.monotonic_ns();
        return false;
    }
    // The low 20 bits are zero once in 1,048,576 counts, which keeps clock reads rare. Progress
    // does not reset calls_, and a trip can come later than the set time because it waits for the
    // next such count.
    if (tripped_ || (++calls_ & 0xFFFFFu) != 0) return false;
    // The division drops the fraction: with a setting of 4, 3.9 seconds gives 3 and passes, 4.0
    // trips.
    if ((clock_.monotonic_ns() - last_progress_ns_) / kNsPerSecond < settings_.seconds) return false;
    tripped_ = true;
    return true;
}

namespace {
// The process's watchdog, made with its settings at the first poll.
std::optional<HangWatchdog> s_watchdog;
}  // namespace

void hang_watchdog_poll(bool halted) {
    if (!s_watchdog) s_watchdog.emplace(HangWatchdogSettings::from_env(), platform::system_host_clock());
    // Once this is 0, hang_watchdog_check no longer polls, so changed settings go unseen until a
    // reset.
    g_runtime_inline.hang_watchdog = s_watchdog->on() ? 1 : 0;
    if (s_watchdog->check(halted, g_runtime_vblank_starts, g_vcount_spin_progress))
        dump_hang_state(kHangReason);
}

// The -1 makes hang_watchdog_check poll again, and the attention bit sends the inline yield test
// out of line so that this check is reached.
void reset_hang_watchdog() {
    s_watchdog.reset();
    g_runtime_inline.hang_watchdog = -1;
    g_runtime_inline.attention |= RUNTIME_ATTN_WATCHDOG;
}

}  // namespace runtime
}  // namespace halvex
