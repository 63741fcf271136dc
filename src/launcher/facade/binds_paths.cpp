// The remembered configuration and binding file paths, the files derived from
// them, and the console a profile id selects.

#include <cstring>

#include "launcher/binds/n64_binds.h"
#include "launcher/binds/nes_binds.h"
#include "launcher/binds/pad_binds.h"
#include "launcher/facade/binds_facade.h"
#include "launcher/facade/facade_common.h"

extern "C" {

// Holds the two paths the loader remembers and answers which file and which console every other
// facade call works on. An empty buffer stands for "no path given", so binding_file and
// config_file then return a default name. The pad file helpers start from binding_file, so they
// follow the remembered path too.
char g_launcher_config_path[LAUNCHER_BINDS_PATH_CHARS];
char g_launcher_keybinds_path[LAUNCHER_BINDS_PATH_CHARS];

void launcher_binds_set_zapper(int mouse, int crosshair) {
    snt_nes_zapper_set(halvex::launcher::facade::binding_file("keybinds.ini").c_str(), mouse, crosshair);
}

}  // extern "C"

namespace halvex::launcher::facade {

Console console_of(const LauncherModel& model) {
    // Covers a model without a profile and a profile without an id before strcmp would read a null
    // pointer.
    if (model.profile == nullptr || model.profile->id == nullptr) return Console::generic;
    static constexpr struct {
        const char* id;
        Console console;
    } kStores[] = {
        {"psx", Console::psx}, {"n64", Console::n64}, {"nes", Console::nes}, {"genesis", Console::genesis},
        {"gb", Console::gb},   {"gbc", Console::gb},  {"gba", Console::gba}, {"snes", Console::snes},
    };
    // The comparison is exact and case-sensitive, so "PSX" would select the generic store.
    for (const auto& store : kStores)
        if (std::strcmp(model.profile->id, store.id) == 0) return store.console;
    return Console::generic;
}

// A remembered path replaces the default name entirely: with "a/keys.ini" remembered, asking for
// "input.cfg" still returns "a/keys.ini".
std::string binding_file(const char* default_name) {
    return g_launcher_keybinds_path[0] != '\0' ? std::string(g_launcher_keybinds_path)
                                               : std::string(default_name);
}

std::string config_file() {
    return g_launcher_config_path[0] != '\0' ? std::string(g_launcher_config_path)
                                             : std::string("config.ini");
}

std::string psx_pad_file() {
    char path[LAUNCHER_BINDS_PATH_CHARS];
    snt_pad_binds_sibling_path(binding_file("keybinds.ini").c_str(), "input.ini", path, sizeof path);
    // The return type makes a string copy before the local buffer goes out of scope.
    return path;
}

std::string n64_pad_file() {
    char path[LAUNCHER_BINDS_PATH_CHARS];
    snt_n64_pad_binds_path(binding_file("input.cfg").c_str(), path, sizeof path);
    return path;
}

}  // namespace halvex::launcher::facade
