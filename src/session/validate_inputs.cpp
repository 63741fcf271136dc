#include "session/validate_inputs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "common/sha1.h"
#include "common/title_check.h"
#include "machine/bios/gba_bios.h"
#include "platform/file_reader.h"
#include "platform/regular_file.h"
#include "session/sidecar.h"
#include "session/verified_dump.h"

namespace {

namespace fs = std::filesystem;

// The program's folder as written in element 0 (not made absolute), or ".".
fs::path program_folder(const std::vector<std::string>& args) {
    if (args.empty() || args[0].empty()) return ".";
    const fs::path parent = fs::path(args[0]).parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// The file a sidecar names: its first line without trailing blanks, tabs and
// line ends; a relative path is taken beside the sidecar.
std::string sidecar_value(const fs::path& file) {
    std::string line = halvex::read_sidecar_line(file.string());
    while (!line.empty() && std::strchr(" \t\r\n", line.back()) != nullptr) line.pop_back();
    return halvex::sidecar_target(line, file.string());
}

bool entry_missing(const std::string& path) {
    std::error_code ec;
    return fs::status(path, ec).type() == fs::file_type::not_found;
}

// One failure: the "[tdw]" line on standard error, and its text for the
// caller. Paths in it may come from a sidecar: their control bytes are shown
// escaped.
int fail(std::string* failure, const std::string& text) {
    const std::string shown = halvex::platform::printable_text(text);
    std::fprintf(stderr, "[tdw] %s\n", shown.c_str());
    if (failure != nullptr) *failure = shown;
    return 1;
}

// A dump that is not there: named with its path, and with the sidecar that
// remembered it when it came from one.
std::string missing_file(const char* kind, const std::string& path, const fs::path& sidecar,
                         const char* option) {
    if (sidecar.empty()) return std::string(kind) + " file not found: " + path;
    return std::string(kind) + " file not found: " + path + " (named in " + sidecar.string() +
           "); select it in the launcher or pass " + option + ".";
}

bool entry_exists(const fs::path& p) {
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    return !ec && st.type() != fs::file_type::not_found;
}

bool has_argument(const std::vector<std::string>& args, const char* option) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == option) return true;
    }
    return false;
}

// [Launcher] experimental_lle set to 1 in the launcher's settings: a line
// holding both "experimental_lle" and "= 1" (the launcher writes "key = value").
bool launcher_requests_lle(const fs::path& config_ini) {
    // Only a regular file is read (a named pipe would wait for a writer).
    std::string text;
    halvex::platform::OpenFailure failure;
    if (!halvex::platform::read_regular_file(config_ini.string(), &text, &failure) && !failure.missing) {
        std::fprintf(stderr, "[tdw] ignoring %s: %s\n",
                     halvex::platform::printable_text(config_ini.string()).c_str(), failure.reason.c_str());
    }
    std::istringstream in(text);
    std::string line;
    bool in_launcher = false;
    while (std::getline(in, line)) {
        const std::size_t first = line.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) continue;
        const char c = line[first];
        if (c == ';' || c == '#') continue;
        if (c == '[') {
            in_launcher = line.find("[Launcher]") != std::string::npos;
            continue;
        }
        if (in_launcher && line.find("experimental_lle") != std::string::npos &&
            line.find("= 1") != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace

halvex::ValidationScan halvex::scan_validation_arguments(const std::vector<std::string>& args) {
    ValidationScan scan;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            scan.help = true;
            break;
        }
        if (a == "--bios" && i + 1 < args.size()) {
            scan.bios_path = args[++i];
        } else if (a == "--rom" && i + 1 < args.size()) {
            scan.rom_path = args[++i];
        } else if (a == "--no-bios-hle" || a == "--experimental-lle") {
            scan.low_level_bios = true;
        }
    }
    return scan;
}

int game_validate_inputs(std::vector<std::string>& args, const halvex::RunOptions& options,
                         std::string* failure) {
    const halvex::ValidationScan scan = halvex::scan_validation_arguments(args);
    if (scan.help) return 0;
    std::string bios_path = scan.bios_path;
    std::string rom_path = scan.rom_path;
    bool low_level_bios = scan.low_level_bios;
    const fs::path base = program_folder(args);

    fs::path bios_sidecar;
    if (bios_path.empty()) {
        bios_path = sidecar_value(base / "bios.cfg");
        if (!bios_path.empty()) bios_sidecar = base / "bios.cfg";
    }
    if (bios_path.empty() && entry_exists(base / "gba_bios.bin"))
        bios_path = (base / "gba_bios.bin").string();
    if (bios_path.empty())
        return fail(failure, "Retail BIOS required: select it in the launcher or pass --bios.");
    if (entry_missing(bios_path))
        return fail(failure, missing_file("BIOS", bios_path, bios_sidecar, "--bios"));
    {
        gba::GbaBios bios;
        std::string reason;
        const char* expected = options.expected_bios_sha1 != nullptr ? options.expected_bios_sha1 : "";
        if (!bios.load_from_file(bios_path, expected, &reason))
            return fail(failure, "BIOS identity rejected: " + reason);
    }

    fs::path rom_sidecar;
    if (rom_path.empty()) {
        rom_path = sidecar_value(base / "rom.cfg");
        if (!rom_path.empty()) rom_sidecar = base / "rom.cfg";
    }
    if (rom_path.empty()) return fail(failure, "ROM required: select it in the launcher or pass --rom.");
    if (entry_missing(rom_path)) return fail(failure, missing_file("ROM", rom_path, rom_sidecar, "--rom"));
    // The title's rule first (size, header game code and complement), from
    // the header alone: a wrong dump costs no more than its first bytes.
    const halvex::common::TitleRule rule = halvex::title_rule(options);
    std::vector<std::uint8_t> rom;
    {
        halvex::platform::FileReader file;
        if (!file.open(rom_path))
            return fail(failure,
                        halvex::common::unreadable_title_rom(rule, rom_path, file.failure().reason).message);
        const std::int64_t size = file.size();
        if (size < 0)
            return fail(
                failure,
                halvex::common::unreadable_title_rom(rule, rom_path, "its size cannot be measured").message);
        std::uint8_t head[halvex::common::kCartHeaderBytes] = {};
        const auto head_length = static_cast<std::size_t>(std::min<std::int64_t>(size, sizeof head));
        if (file.read(head, head_length) != head_length) return fail(failure, "Failed reading ROM header.");
        const halvex::common::RomVerdict verdict =
            halvex::common::judge_title_rom(rule, static_cast<std::uint64_t>(size), head, head_length);
        if (!verdict.ok()) return fail(failure, verdict.message);
        rom.resize(static_cast<std::size_t>(size));
        std::memcpy(rom.data(), head, head_length);
        const std::size_t rest = rom.size() - head_length;
        if (file.read(rom.data() + head_length, rest) != rest)
            return fail(failure, "Failed reading ROM header.");
    }
    const std::string expected_sha1 = options.expected_rom_sha1 != nullptr ? options.expected_rom_sha1 : "";
    const std::string got_sha1 = halvex::common::sha1(rom.data(), rom.size()).hex();
    if (got_sha1 != expected_sha1)
        return fail(failure, "ROM SHA-1 mismatch; expected " + expected_sha1 + ", got " + got_sha1 + ".");

    // The session opens this very file next: it takes these bytes and this
    // digest instead of reading and hashing the dump a second time.
    halvex::remember_verified_dump(rom_path, std::move(rom), got_sha1);

    args.push_back("--rom");
    args.push_back(rom_path);
    args.push_back("--bios");
    args.push_back(bios_path);
    args.push_back("--rom-sha1");
    args.push_back(expected_sha1);

    if (!low_level_bios) low_level_bios = launcher_requests_lle(base / "config.ini");
    if (!has_argument(args, "--bios-hle") && !has_argument(args, "--no-bios-hle")) {
        if (low_level_bios) {
            std::printf("[tdw] Using EXPERIMENTAL retail BIOS LLE execution mode.\n");
            args.push_back("--no-bios-hle");
        } else {
            args.push_back("--bios-hle");
        }
    }
    return 0;
}
