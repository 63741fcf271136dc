/*
 * Gathers the paths a session keeps for itself into one list, each made absolute and paired with a
 * label. The save's three entries go in first, and only when there is a save path. The remaining
 * paths follow, and an empty one is dropped on entry, so the length of the list depends on how the
 * session was started.
 */
#include "session/owned_files.h"

#include <filesystem>
#include <system_error>

#include "platform/replacing_file.h"
#include "session/args.h"
#include "session/asset_resolution.h"
#include "session/save_lock.h"

namespace halvex {

namespace {

// Makes the path absolute without following links. If that fails, the path is returned as given,
// so the entry stays in the list.
std::string absolute(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.string();
}

}  // namespace

std::vector<debug::OwnedFile> session_owned_files(const Args& args, const std::string& program_path,
                                                  const std::string& save_path) {
    std::vector<debug::OwnedFile> files;
    const auto add = [&files](const std::string& path, const char* what) {
        if (!path.empty()) files.push_back({absolute(path), what});
    };
    if (!save_path.empty()) {
        // The temporary and the lock stand beside the file the save's links
        // lead to.
        std::string target;
        std::string reason;
        if (!platform::resolve_replace_target(save_path, &target, &reason)) target = save_path;
        add(save_path, "save file");
        add(target + ".tmp", "save file's temporary");
        add(save_lock_path(save_path), "save file's lock");
    }
    add(args.rom_path, "ROM");
    add(args.bios_path, "BIOS");
    add(sidecar_path(program_path, "rom.cfg"), "ROM sidecar (rom.cfg)");
    add(sidecar_path(program_path, "bios.cfg"), "BIOS sidecar (bios.cfg)");
    add(args.config_path, "configuration file");
    add(sidecar_path(program_path, "config.ini"), "settings file (config.ini)");
    add(sidecar_path(program_path, "keybinds.ini"), "key bindings (keybinds.ini)");
    return files;
}

}  // namespace halvex
