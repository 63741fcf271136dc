// halvex-title-check: judges a ROM dump and a BIOS dump by the title's rule
// before anything is translated or built (scripts/run.sh --dumps runs it
// first): the ROM's size, header game code and header complement, the
// BIOS's size. The same rule and the same messages as the game's own check
// of the dumps (common/title_check.h), which adds the digests once the title
// is translated. Prints one "[tdw]" line per refused dump and ends with 1; a
// line that names what it found and 0 when both pass.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/title_check.h"
#include "platform/file_reader.h"
#include "session/run_options.h"

namespace {

void usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: halvex-title-check --rom ROM --bios BIOS\n"
                 "  Checks the two dumps as the game does before their digests: the ROM is the 16 MiB\n"
                 "  image whose header names the title's game code, with a valid header complement,\n"
                 "  and the BIOS is 16 KiB.\n");
}

// The ROM by the title's rule; empty when it passes, else the message.
std::string rom_problem(const halvex::common::TitleRule& rule, const std::string& path, std::string* found) {
    halvex::platform::FileReader file;
    if (!file.open(path)) {
        if (file.failure().missing) return "ROM file not found: " + path;
        return halvex::common::unreadable_title_rom(rule, path, file.failure().reason).message;
    }
    const std::int64_t size = file.size();
    if (size < 0)
        return halvex::common::unreadable_title_rom(rule, path, "its size cannot be measured").message;
    std::uint8_t head[halvex::common::kCartHeaderBytes] = {};
    const auto head_length = static_cast<std::size_t>(std::min<std::int64_t>(size, sizeof head));
    if (file.read(head, head_length) != head_length) return "Failed reading ROM header.";
    const halvex::common::RomVerdict verdict =
        halvex::common::judge_title_rom(rule, static_cast<std::uint64_t>(size), head, head_length);
    *found = "header code " +
             std::string(reinterpret_cast<const char*>(head + halvex::common::kGameCodeOffset), 4) + ", " +
             halvex::common::size_text(static_cast<std::uint64_t>(size));
    return verdict.message;
}

std::string bios_problem(const std::string& path) {
    halvex::platform::FileReader file;
    if (!file.open(path)) {
        if (file.failure().missing) return "BIOS file not found: " + path;
        return "BIOS identity rejected: open failed: " + path + file.failure().detail();
    }
    const std::string problem = halvex::common::bios_size_problem(file.size());
    return problem.empty() ? problem : "BIOS identity rejected: " + problem;
}

}  // namespace

int main(int argc, char** argv) {
    std::string rom;
    std::string bios;
    for (int i = 1; i < argc; ++i) {
        const bool has_value = i + 1 < argc;
        if (std::strcmp(argv[i], "--rom") == 0 && has_value) {
            rom = argv[++i];
        } else if (std::strcmp(argv[i], "--bios") == 0 && has_value) {
            bios = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "[title-check] bad or incomplete option: %s\n", argv[i]);
            usage(stderr);
            return 2;
        }
    }
    if (rom.empty() || bios.empty()) {
        usage(stderr);
        return 2;
    }
    const halvex::TitleIdentity identity;
    std::string found;
    const std::string rom_refused = rom_problem(halvex::title_rule(identity), rom, &found);
    const std::string bios_refused = bios_problem(bios);
    // Paths in the messages are the user's: their control bytes shown escaped.
    if (!bios_refused.empty())
        std::fprintf(stderr, "[tdw] %s\n", halvex::platform::printable_text(bios_refused).c_str());
    if (!rom_refused.empty())
        std::fprintf(stderr, "[tdw] %s\n", halvex::platform::printable_text(rom_refused).c_str());
    if (!rom_refused.empty() || !bios_refused.empty()) return 1;
    std::printf("[title-check] %s: the %s ROM (%s); %s: a 16 KiB BIOS\n",
                halvex::platform::printable_text(rom).c_str(), identity.title, found.c_str(),
                halvex::platform::printable_text(bios).c_str());
    return 0;
}
