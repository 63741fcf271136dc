/*
 * Fills in the console identity of a launcher descriptor and resolves file paths read from sidecar
 * files, answering a missing target with an empty string.
 */
#include "launcher/entry/gba_profile.h"

#include <filesystem>
#include <system_error>

extern "C" void launcher_profile_apply(LauncherDescriptor* desc) {
    if (desc == nullptr) return;
    desc->media_noun = "ROM";
    desc->platform_id = "gba";
    desc->console_name = "GAME BOY ADVANCE";
    desc->player_count = 1;
    desc->screen_kind_flag = 1;
    desc->bios_required_flag = 1;
}

std::string resolve_sidecar_path(const std::string& path, const std::string& sidecar) {
    namespace fs = std::filesystem;
    if (path.empty()) return {};
    fs::path p(path);
    // With sidecar /games/a.cfg, saves/b.sav becomes /games/saves/b.sav, while /roms/b.gba stays
    // as it is.
    if (!p.has_root_directory()) p = fs::path(sidecar).parent_path() / p;
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    if (st.type() == fs::file_type::not_found || st.type() == fs::file_type::none) return {};
    const fs::path canonical = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal().string() : canonical.string();
}
