#include "session/config_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/regular_file.h"
#include "session/command_line.h"
#include "session/config_text.h"

namespace halvex {

namespace fs = std::filesystem;

namespace {

// True when the entry exists. An entry whose status cannot be read (a link
// loop, a folder that refuses a look) counts as present, so that reading it
// reports the problem instead of silently running without it.
bool entry_exists(const fs::path& p) {
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    if (ec) return ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory;
    return st.type() != fs::file_type::not_found;
}

// The line without its comment: the first '#' outside double quotes cuts it.
std::string_view strip_comment(std::string_view line) {
    bool in_string = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            in_string = !in_string;
        } else if (line[i] == '#' && !in_string) {
            return line.substr(0, i);
        }
    }
    return line;
}

// A save size: a whole unsigned number with the base from its prefix. A sign
// or a number beyond 64 bits is refused rather than wrapped into a huge size.
bool parse_save_size(const std::string& value, std::uint64_t* out) {
    const char* begin = value.c_str();
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(begin, &end, 0);
    if (end == begin || static_cast<std::size_t>(end - begin) != value.size() || errno == ERANGE)
        return false;
    if (value.find('-') != std::string::npos) return false;
    *out = v;
    return true;
}

void apply_pair(const std::string& section, const std::string& key, const std::string& value,
                const fs::path& base_dir, Args* a, std::string* region_out, bool* save_size_bad) {
    if (section == "game") {
        if (key == "short_name") {
            a->short_name = value;
        } else if (key == "default_region" && region_out != nullptr) {
            *region_out = value;
        }
    } else if (section == "bios") {
        if (key == "path") {
            if (!value.empty()) a->bios_path = resolve_config_path(base_dir, value);
        } else if (key == "sha1") {
            a->bios_sha1 = lower_ascii(value);
        } else if (key == "crc32") {
            a->bios_crc32 = parse_crc32_hex(value);
        } else if (key == "hle") {
            a->bios_hle = parse_bool(value);
        } else if (key == "hle_keep_intro") {
            a->bios_hle_keep_intro = parse_bool(value);
        }
    } else if (section == "rom") {
        if (key == "path") {
            if (!value.empty()) a->rom_path = resolve_config_path(base_dir, value);
        } else if (key == "sha1") {
            a->rom_sha1 = lower_ascii(value);
        } else if (key == "crc32") {
            a->rom_crc32 = parse_crc32_hex(value);
        }
    } else if (section == "save") {
        if (key == "path") {
            if (!value.empty()) a->save_path = resolve_config_path(base_dir, value);
        } else if (key == "size" && !value.empty()) {
            if (!parse_save_size(value, &a->save_size)) *save_size_bad = true;
        }
    } else if (section == "video") {
        int n = 0;
        if (key == "screen") {
            a->screen = value;
        } else if (key == "view_width") {
            if (parse_int(value, &n) && n >= 240) a->view_width = n;
        } else if (key == "resize_view") {
            a->resize_view = parse_bool(value);
        } else if (key == "widescreen") {
            // 240 + 2n must fit a signed 32-bit width.
            if (parse_int(value, &n) && n >= 0 && n <= 1073741703) a->view_width = 240 + 2 * n;
        }
    } else if (section == "audio") {
        if (key == "shadow") a->audio_shadow = parse_bool(value);
    }
}

}  // namespace

void prescan_config_path(int argc, char** argv, Args* args) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--config") == 0 && i + 1 < argc) {
            args->config_path = argv[++i];
            args->config_named = true;
        } else if (option_takes_value(arg) && i + 1 < argc) {
            // The value of an option is never the configuration path.
            ++i;
        } else if (arg[0] != '\0' && arg[0] != '-') {
            args->config_path = arg;
            args->config_named = true;
        }
    }
}

bool apply_toml_file(const fs::path& file, Args* args, std::string* region_out, std::string* err) {
    // Only a regular file is read: a folder has no lines, a device never
    // ends and a named pipe would wait for a writer.
    std::string text;
    platform::OpenFailure failure;
    if (!platform::read_regular_file(file.string(), &text, &failure)) {
        if (err) *err = "could not open config " + file.string() + failure.detail();
        return false;
    }
    std::istringstream in(text);
    const fs::path base_dir = file.parent_path();
    std::string section;
    std::string raw;
    bool save_size_bad = false;
    while (std::getline(in, raw)) {
        const std::string line = trim(strip_comment(raw));
        if (line.empty()) continue;
        if (line.front() == '[' && line.back() == ']') {
            section = trim(std::string_view(line).substr(1, line.size() - 2));
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = trim(std::string_view(line).substr(0, eq));
        std::string value = trim(std::string_view(line).substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value == "TBD") value.clear();
        apply_pair(section, key, value, base_dir, args, region_out, &save_size_bad);
        if (save_size_bad) {
            if (err) *err = "invalid [save].size value in " + file.string();
            return false;
        }
    }
    return true;
}

bool load_config(Args* args, std::string* err) {
    if (args->config_path.empty()) return true;
    const fs::path given(args->config_path);
    if (!entry_exists(given)) {
        // Only a file the player named is missed: the default "game.toml" is optional.
        if (args->config_named)
            std::fprintf(stderr, "[halvex:runtime] configuration file %s not found; using the defaults\n",
                         platform::printable_text(args->config_path).c_str());
        return true;
    }
    std::error_code ec;
    fs::path file = fs::absolute(given, ec);
    if (ec) file = given;
    file = file.lexically_normal();

    std::string region;
    if (!apply_toml_file(file, args, &region, err)) return false;
    if (region.empty()) return true;

    const fs::path folder = file.parent_path() / "config";
    std::vector<fs::path> candidates{folder / (region + ".toml")};
    if (!args->short_name.empty()) {
        candidates.push_back(folder / (args->short_name + "_" + region + ".toml"));
        std::string reduced = args->short_name;
        reduced.erase(std::remove(reduced.begin(), reduced.end(), '_'), reduced.end());
        if (reduced != args->short_name) candidates.push_back(folder / (reduced + "_" + region + ".toml"));
    }
    for (const fs::path& c : candidates) {
        if (!entry_exists(c)) continue;
        if (!apply_toml_file(c, args, nullptr, err)) return false;
    }
    return true;
}

std::string resolve_config_path(const fs::path& base_dir, const std::string& value) {
    // An absolute value replaces the folder under the append rule.
    return (base_dir / fs::path(value)).lexically_normal().string();
}

}  // namespace halvex
