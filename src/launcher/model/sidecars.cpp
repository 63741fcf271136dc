/*
 * Keeps the chosen ROM, disc and BIOS paths in small text files beside the program, so that a
 * later run can find them again. Writers turn paths into absolute ones and hand them to
 * lm_write_sidecar_in_dir, which replaces or removes one file; the reader builds the sidecar's
 * path, takes its first line and accepts it only if that file opens. Both sides find the folder
 * through lm_program_folder, whose cached value set_program_folder can replace, so a folder
 * override has to be set before the first read or write that depends on it.
 */
#include "launcher/model/sidecars.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "launcher/model/model_files.h"
#include "launcher/model/model_text.h"
#include "launcher/model/rom_select.h"
#include "platform/executable_folder.h"
#include "platform/regular_file.h"
#include "platform/replacing_file.h"

namespace halvex::launcher {
namespace {

constexpr size_t kSidecarPathLimit = 1100;
constexpr size_t kSidecarLineLimit = 1023;
constexpr size_t kDiscTextLimit = 4159;
constexpr size_t kRelaunchFolderLimit = 1024;

// The flag, not the text, tells whether the folder is settled; while it is false the next
// lm_program_folder call asks the platform again, also after a lookup that came back empty.
std::string s_program_folder;
bool s_program_folder_set = false;

bool ends_in_separator(const std::string& text) {
    return !text.empty() && (text.back() == '/' || text.back() == '\\');
}

// The folder part of a path (without the separator); empty without one.
std::string folder_of(const char* path) {
    const char* name = file_name_part(path);
    if (name == path) return {};
    // For "build/out/game" the name starts at offset 10, so 9 characters, "build/out", are kept. A
    // file directly under "/" gives an empty string, which the caller skips.
    return std::string(path, static_cast<size_t>(name - path - 1));
}

// The first line of a file, without trailing carriage returns and line
// feeds; false when it cannot be read or is longer than `limit`.
bool read_first_line(const std::string& path, size_t limit, std::string& line) {
    // Only a regular file is read: a named pipe would wait for a writer.
    std::FILE* f = halvex::platform::open_regular_file(path, false, nullptr);
    if (f == nullptr) return false;
    line.clear();
    bool ok = true;
    for (int c; (c = std::fgetc(f)) != EOF && c != '\n';) {
        // Tested before the append, so a line of exactly `limit` characters passes and one more
        // fails. A carriage return counts here, as it is dropped only after the loop.
        if (line.size() == limit) {
            ok = false;
            break;
        }
        line.push_back(static_cast<char>(c));
    }
    std::fclose(f);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return ok;
}

bool try_sidecar(const std::string& path, char out[512]) {
    std::string line;
    if (!read_first_line(path, kSidecarLineLimit, line) || line.empty()) return false;
    // A path cut to the field would name another file.
    if (line.size() > 511 || !lm_file_readable(line.c_str())) return false;
    copy_text(out, 512, line.c_str());
    return true;
}

// A null path removes its sidecar, so a choice that no longer applies does not linger from an
// earlier set-up.
void write_three(const std::string& dir, const char* rom, const char* disc, const char* bios) {
    lm_write_sidecar_in_dir(dir.c_str(), "rom.cfg", rom);
    lm_write_sidecar_in_dir(dir.c_str(), "disc.cfg", disc);
    lm_write_sidecar_in_dir(dir.c_str(), "bios.cfg", bios);
}

}  // namespace

void set_program_folder(const char* folder) {
    s_program_folder_set = !empty_text(folder);
    s_program_folder = s_program_folder_set ? folder : "";
}

}  // namespace halvex::launcher

using namespace halvex::launcher;

extern "C" {

const char* lm_program_folder(void) {
    if (!s_program_folder_set) {
        s_program_folder = halvex::platform::executable_folder();
        s_program_folder_set = !s_program_folder.empty();
    }
    // The pointer refers to the shared string: a later set_program_folder call can invalidate it,
    // so copy the text if it must outlive that.
    return s_program_folder.c_str();
}

int lm_cache_candidate_path(const char* dir, const char* name, char* out, size_t size) {
    if (out == nullptr || size == 0) return 0;
    // Cleared first, so a caller that ignores the result finds an empty string and not leftover
    // bytes.
    out[0] = '\0';
    if (empty_text(name)) return 0;
    const bool has_folder = std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr;
    // "C:rom.cfg" counts as drive-qualified and is not put under `dir`; a bare "C:" is only two
    // characters long and is treated as a plain name.
    const bool drive = name[1] == ':' && std::strlen(name) > 2;
    std::string path =
        (has_folder || drive || empty_text(dir)) ? std::string(name) : std::string(dir) + "/" + name;
    // A path of `size` characters is refused as well, because the terminating NUL needs the last
    // place.
    if (path.empty() || path.size() >= size) return 0;
    copy_text(out, size, path.c_str());
    return 1;
}

void lm_write_sidecar_in_dir(const char* dir, const char* name, const char* text) {
    if (empty_text(name)) return;
    std::string path;
    if (!empty_text(dir)) {
        path = dir;
        if (!ends_in_separator(path)) path += '/';
    }
    path += name;
    if (path.size() >= kSidecarPathLimit) return;
    if (empty_text(text)) {
        std::remove(path.c_str());
        return;
    }
    halvex::platform::ReplacingFile file;
    if (!file.open(path, true)) return;
    std::fprintf(file.file(), "%s\n", text);
    (void)file.commit();
}

int lm_try_cached_rom_name(const char* sidecar_name, char out[512]) {
    if (empty_text(sidecar_name) || out == nullptr) return 0;
    // The program's own sidecar (or the one the name itself points at), never
    // one that happens to lie in the working folder.
    char path[1100];
    // The order matters: `path` is read only after the first call reported that it fits.
    return lm_cache_candidate_path(lm_program_folder(), sidecar_name, path, sizeof path) &&
                   try_sidecar(path, out)
               ? 1
               : 0;
}

int lm_persist_setup_sidecars(LauncherModel* model) {
    if (model == nullptr) return 0;
    // Paths go out absolute: the same sidecar is also read from the program
    // folder, where a relative path would name another file.
    char rom_full[512];
    lm_full_path(model->rom_path, rom_full, sizeof rom_full);
    const char* rom = rom_full[0] ? rom_full : nullptr;
    char bios_full[512] = "";
    // A title that needs no BIOS leaves this empty, which removes "bios.cfg" even if the settings
    // still hold a path.
    if (model->bios_required && model->settings.bios_path[0])
        lm_full_path(model->settings.bios_path, bios_full, sizeof bios_full);
    const char* bios = bios_full[0] ? bios_full : nullptr;

    std::string disc_text;
    // With a single disc or a cartridge, "disc.cfg" gets the same path as "rom.cfg".
    const char* disc = rom;
    if (model->disc_count >= 2) {
        bool any_ready = false;
        for (int i = 0; i < model->disc_count; ++i) {
            if (i) disc_text += '\n';
            char disc_full[512];
            lm_full_path(launcher_model_disc_path(model, i), disc_full, sizeof disc_full);
            disc_text += disc_full;
            any_ready = any_ready || launcher_model_disc_ready(model, i);
        }
        // The list replaces the single path only if at least one slot is ready and the whole text
        // fits; otherwise "disc.cfg" keeps the ROM path, as a cut list would name a wrong file.
        if (any_ready && disc_text.size() <= kDiscTextLimit) disc = disc_text.c_str();
    }

    // Only where the program reads them back: never into the working folder,
    // which may be any folder the game was started from.
    const char* program = lm_program_folder();
    if (!empty_text(program)) write_three(program, rom, disc, bios);
    if (model->relaunch_exe[0]) {
        const std::string folder = folder_of(model->relaunch_exe);
        if (!folder.empty() && folder.size() < kRelaunchFolderLimit) write_three(folder, rom, disc, bios);
    }

    // The disc callback takes precedence for a set; a set whose title has none falls through to
    // the ROM callback. Absent paths are passed as "" and not as null.
    if (model->disc_count >= 2 && model->persist_discs_cb != nullptr) {
        const char* paths[LAUNCHER_MAX_DISCS];
        const int count = model->disc_count < LAUNCHER_MAX_DISCS ? model->disc_count : LAUNCHER_MAX_DISCS;
        for (int i = 0; i < count; ++i) paths[i] = launcher_model_disc_path(model, i);
        return model->persist_discs_cb(model->user_data, paths, count, bios ? bios : "");
    }
    if (model->persist_rom_cb != nullptr)
        return model->persist_rom_cb(model->user_data, rom ? rom : "", bios ? bios : "");
    return 0;
}

void lm_persist_cart_rom(LauncherModel* model) {
    // Titles with build set-up and disc sets are stored by lm_persist_setup_sidecars; writing here
    // too would give "rom.cfg" a second writer.
    if (model == nullptr || model->setup_offered || model->disc_count >= 2) return;
    if (model->profile != nullptr && model->profile->disc_media == 1) return;
    if (!lm_file_readable(model->rom_path)) return;
    if (!rom_checks_matched(*model)) return;

    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(model->rom_path, ec).lexically_normal();
    if (ec) return;
    const std::string text = full.string();
    if (text.size() > kSidecarLineLimit) return;
    const char* name = empty_text(model->rom_sidecar_name) ? "rom.cfg" : model->rom_sidecar_name;
    const char* program = lm_program_folder();
    if (!empty_text(program)) lm_write_sidecar_in_dir(program, name, text.c_str());
}

}  // extern "C"
