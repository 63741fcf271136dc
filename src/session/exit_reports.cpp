/*
 * Writes the debugging reports at the end of a session, or nothing at all when the debug switch is
 * not exactly "1". The game code is first reduced to plain letters and digits and then gives two
 * of the reports their fallback names. Those two are requested on each run that passes the switch;
 * the others need their environment variable to be set. A report that fails does not hold back the
 * ones after it.
 */
#include "session/exit_reports.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "machine/bus/gba_bus.h"
#include "platform/env_catalogue.h"
#include "platform/replacing_file.h"
#include "runtime/abi/trace.h"
#include "runtime/diag/self_heal.h"

namespace halvex {

using platform::Env;

namespace {

bool debug_dumps_on() {
    const char* v = platform::env_text(Env::kDebugDumps);
    return v != nullptr && std::strcmp(v, "1") == 0;
}

bool write_iwram(const char* path, const gba::GbaBus& bus) {
    platform::ReplacingFile out;
    if (!out.open(path, false)) return false;
    // Elements are one byte long, so the result is a byte count and a short write shows as a
    // mismatch. The sizeof is right only while iwram is an array member and not a pointer.
    const bool written = std::fwrite(bus.iwram, 1, sizeof bus.iwram, out.file()) == sizeof bus.iwram;
    return out.commit() && written;
}

}  // namespace

std::string report_game_code(const char* game_code) {
    std::string code;
    for (const char* p = game_code != nullptr ? game_code : ""; *p != '\0'; ++p) {
        // isalnum is undefined for negative values, which a plain char can hold, so the byte is
        // made unsigned first. The 0x80 bound keeps a locale from adding letters of its own:
        // "AB-1" gives "AB1".
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x80 && std::isalnum(c)) code.push_back(static_cast<char>(c));
    }
    return code.empty() ? "unknown" : code;
}

void write_exit_reports(const char* game_code, const gba::GbaBus& bus) {
    if (!debug_dumps_on()) return;
    const std::string code = report_game_code(game_code);
    // Both names are kept in locals because the c_str() pointers below must stay valid during the
    // report calls.
    const std::string miss_default = "vantry_master_misses_" + code + ".toml.frag";
    const std::string coverage_default = "vantry_coverage_" + code + ".json";

    const char* miss = platform::env_text(Env::kMissFrag);
    self_heal_write_report(miss != nullptr ? miss : miss_default.c_str());
    const char* coverage = platform::env_text(Env::kCoverageJson);
    self_heal_write_coverage_json(coverage != nullptr ? coverage : coverage_default.c_str());

    if (const char* path = platform::env_text(Env::kFpSave)) {
        const std::uint32_t records = runtime_fp_save_file(path);
        std::printf("fp_ring_saved path=\"%s\" records=%u\n", path, records);
    }
    if (const char* path = platform::env_text(Env::kIrqLog)) {
        const std::uint32_t records = runtime_irq_log_save_file(path);
        std::printf("irq_log_saved path=\"%s\" records=%u\n", path, records);
    }
    if (platform::env_set(Env::kSwiLog)) {
        const char* path = platform::env_text(Env::kSwiLog);
        const std::uint32_t records = runtime_swi_log_save_file(path);
        std::printf("swi_log_saved path=\"%s\" records=%u\n", path, records);
    }
    if (const char* path = platform::env_text(Env::kIwramDump)) {
        if (write_iwram(path, bus)) {
            std::printf("iwram_dump_saved path=\"%s\" bytes=32768\n", path);
        } else {
            std::fprintf(stderr, "[halvex:runtime] could not write IWRAM dump \"%s\"\n", path);
        }
    }
    std::fflush(stdout);
}

}  // namespace halvex
