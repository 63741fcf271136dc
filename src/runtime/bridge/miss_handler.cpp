// The dispatch miss handler: a guest address without a translated routine
// or an installed overlay is recorded for the self-heal reports, offered to
// the overlay translator, and then run through the interpreter bridge.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/env_catalogue.h"
#include "platform/replacing_file.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/bridge.h"
#include "runtime/abi/trace.h"
#include "runtime/bridge/reset.h"
#include "runtime/core/fatal_stop.h"
#include "runtime/core/machine_view.h"
#include "runtime/core/overlay_services.h"
#include "runtime/diag/self_heal.h"
#include "runtime/diag/symbol_suffix.h"

namespace {

using halvex::platform::Env;

constexpr uint32_t kIwramBase = 0x03000000;
constexpr uint32_t kIwramBytes = 0x8000;
constexpr uint32_t kBiosEnd = 0x3FFF;

// The switches of the miss path, read at the first miss and kept.
struct MissSettings {
    bool strict = false;
    bool verbose = false;
    const char* iwram_dump_path = nullptr;
    bool trace_every = false;  // HALVEX_TRACE_ON_DISPATCH_MISS "1"
    bool trace_one = false;    // ... a number: trace only that address
    uint32_t trace_pc = 0;
    uint32_t trace_depth = 512;
};

MissSettings read_settings() {
    using namespace halvex::platform;
    MissSettings s;
    s.strict = env_on(Env::kStrictStatic);
    s.verbose = env_on(Env::kSelfhealVerbose);
    s.iwram_dump_path = env_text(Env::kMissIwramDump);
    const char* t = env_text(Env::kTraceOnDispatchMiss);
    // Unset or empty text traces nothing. Text other than exactly "1" is taken as one address; it
    // is compared with a pc whose bit 0 is cleared, so the address must be given even, for Thumb
    // code too.
    if (t != nullptr && t[0] != '\0') {
        s.trace_every = std::strcmp(t, "1") == 0;
        s.trace_one = !s.trace_every;
        s.trace_pc = static_cast<uint32_t>(parse_env_unsigned(t));
    }
    // An unset depth and a depth of 0 both keep the default of 512.
    if (const auto depth = env_unsigned(Env::kTraceDumpDepth); depth && *depth != 0)
        s.trace_depth = static_cast<uint32_t>(*depth);
    return s;
}

MissSettings s_settings;
bool s_settings_read = false;

const MissSettings& settings() {
    if (!s_settings_read) [[unlikely]] {
        s_settings = read_settings();
        s_settings_read = true;
    }
    return s_settings;
}

bool s_iwram_captured = false;
bool s_notice_logged = false;

// The internal work RAM at the first miss there, as raw bytes. A failed
// open leaves the capture to a later miss.
void capture_iwram(uint32_t pc, const char* path) {
    // The unsigned subtraction tests both ends of the range at once: 0x03000010 gives 0x10 and
    // passes, 0x03008000 gives 0x8000 and is left out, and 0x02FFFFFE wraps to 0xFFFFFFFE and is
    // left out too.
    if (s_iwram_captured || pc - kIwramBase >= kIwramBytes) return;
    armv4t::Bus* bus = halvex::runtime::active_machine_bus();
    if (bus == nullptr) return;
    halvex::platform::ReplacingFile out;
    if (!out.open(path, false)) return;
    // Reads 0x2000 words over the bus and writes each in the host's byte order, so the file
    // matches guest memory byte for byte on a little-endian host.
    for (uint32_t off = 0; off < kIwramBytes; off += 4) {
        const uint32_t word = bus->read32(kIwramBase + off);
        std::fwrite(&word, 1, sizeof word, out.file());
    }
    if (!out.commit()) return;
    // Set only after the commit has succeeded, so a failed commit, like a failed open, lets a
    // later miss try again.
    s_iwram_captured = true;
    std::fprintf(stderr, "runtime_arm: captured live IWRAM at RAM dispatch miss pc=0x%08X path=\"%s\"\n", pc,
                 path);
}

// Called only when self_heal_record_miss returns 0. Verbose mode prints a message on each such
// call; otherwise one general notice is printed and s_notice_logged holds back the rest until a
// reset. The trace test below applies in both modes.
void first_miss_notices(uint32_t pc, bool thumb) {
    const MissSettings& s = settings();
    if (s.verbose) {
        const auto near = halvex::runtime::code_symbol_suffix(pc, " <near %s+0x%X>");
        std::fprintf(
            stderr,
            "runtime_arm: SELF-HEAL dispatch miss for pc=0x%08X%s (%s) - no generated function; bridging "
            "through the interpreter and recording for a TOML proposal (Stage-1 self-healing; NOT fully "
            "static). %s\n",
            pc, near.text, thumb ? "thumb" : "arm",
            pc <= kBiosEnd ? "Re-run `brenmor --bios bios/gba_bios.bin --config bios/gba_bios.toml` after "
                             "merging the proposal."
                           : "Merge the proposal into game.toml and regenerate.");
    } else if (!s_notice_logged) {
        s_notice_logged = true;
        std::fprintf(
            stderr,
            "self_heal: missing static coverage detected; healing in the background and recording a TOML "
            "proposal. Set HALVEX_SELFHEAL_VERBOSE=1 for per-PC diagnostics.\n");
    }
    if (s.trace_every || (s.trace_one && s.trace_pc == pc)) {
        std::fprintf(stderr, "runtime_trace: dispatch-miss trace for pc=0x%08X\n", pc);
        runtime_trace_dump_recent(s.trace_depth);
    }
}

}  // namespace

namespace halvex::runtime {

// Clearing s_settings_read makes the next miss read the environment again; clearing the other two
// flags allows a new memory capture and a new general notice.
void reset_miss_handler() {
    s_settings = {};
    s_settings_read = false;
    s_iwram_captured = false;
    s_notice_logged = false;
}

}  // namespace halvex::runtime

extern "C" {

uint32_t runtime_dispatch_miss(uint32_t target) {
    const uint32_t pc = target & ~1u;
    // The instruction set comes from the T bit in g_cpu, not from bit 0 of the target, which is
    // simply dropped: target 0x08000101 gives pc 0x08000100 whichever set is active. The caller
    // must therefore have the status register up to date.
    const bool thumb = (g_cpu.cpsr & CPSR_T_BIT) != 0;
    const MissSettings& s = settings();
    // The capture comes before the strict stop, so a strict run can still leave its memory dump.
    if (s.iwram_dump_path != nullptr) [[unlikely]]
        capture_iwram(pc, s.iwram_dump_path);
    if (s.strict) [[unlikely]] {
        std::fprintf(
            stderr,
            "runtime_arm: STRICT_STATIC dispatch miss for pc=0x%08X (%s) — interpreter and overlay fallback "
            "are disabled. Add reviewed static discovery/code-copy metadata and regenerate.\n",
            pc, thumb ? "thumb" : "arm");
        runtime_trace_dump_recent(96);
        halvex::runtime::fatal_stop();
    }
    if (halvex::runtime::self_heal_record_miss(pc, thumb) == 0) first_miss_notices(pc, thumb);
    // The request's outcome is not looked at here: this miss goes through the interpreter in
    // either case.
    halvex::runtime::overlay_request_compile(pc, thumb);
    // The two zeros leave the choice to the bridge: it stops at the top entry of the call-return
    // stack, or at the link register when that stack is empty, and uses its default cap. Going
    // over that cap ends in fatal_stop, not in a return of 0.
    return runtime_bridge_interpret(pc, thumb ? 1u : 0u, 0, 0);
}

}  // extern "C"
