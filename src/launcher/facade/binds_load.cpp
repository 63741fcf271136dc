// Loading the bindings at launcher start: the paths are remembered, the
// console's stores opened and every label row filled.

#include <cstring>

#include "launcher/binds/gb_binds.h"
#include "launcher/binds/genesis_binds.h"
#include "launcher/binds/n64_binds.h"
#include "launcher/binds/nes_binds.h"
#include "launcher/binds/psx_binds.h"
#include "launcher/binds/two_player_keybinds.h"
#include "launcher/facade/binds_facade.h"
#include "launcher/facade/facade_common.h"

using namespace halvex::launcher;
using namespace halvex::launcher::facade;

namespace {

// Prepares the binding facade at launcher start. `remember` copies each path into its fixed global
// buffer, cutting it at 1023 bytes and turning null into an empty string, which later selects the
// console's default file. launcher_binds_load then opens the stores of the profile's console and
// finally fills the label rows from them. That order matters: the store paths are derived from the
// remembered globals, and the labels are read from the opened stores.
void remember(char (&dst)[LAUNCHER_BINDS_PATH_CHARS], const char* path) {
    const std::size_t n = path != nullptr ? ::strnlen(path, LAUNCHER_BINDS_PATH_CHARS - 1) : 0;
    if (n > 0) std::memcpy(dst, path, n);
    dst[n] = '\0';
}

}  // namespace

extern "C" void launcher_binds_load(LauncherModel* model, const char* config_path,
                                    const char* keybinds_path) {
    // A null model returns before anything is remembered, so paths from an earlier load stay in
    // force.
    if (model == nullptr) return;
    LauncherModel& m = *model;
    // Both copies must precede the switch, because binding_file and the pad file helpers read
    // these globals.
    remember(g_launcher_config_path, config_path);
    remember(g_launcher_keybinds_path, keybinds_path);

    switch (console_of(m)) {
        case Console::psx:
            snt_psx_binds_init(binding_file("keybinds.ini").c_str());
            snt_psx_pad_binds_init(psx_pad_file().c_str());
            launcher_binds_hydrate_psx_pad_names(model);
            break;
        case Console::n64:
            snt_n64_binds_init(binding_file("input.cfg").c_str());
            snt_n64_pad_binds_init(n64_pad_file().c_str());
            break;
        case Console::nes: {
            snt_nes_binds_init(binding_file("keybinds.ini").c_str());
            int mouse = 0, crosshair = 0;
            snt_nes_zapper_get(binding_file("keybinds.ini").c_str(), &mouse, &crosshair);
            // Any nonzero value from the file becomes 1, so the model holds just 0 or 1.
            m.zapper_mouse = mouse != 0 ? 1 : 0;
            m.zapper_crosshair = crosshair != 0 ? 1 : 0;
            break;
        }
        case Console::genesis:
            snt_genesis_binds_init(binding_file("settings.ini").c_str());
            break;
        case Console::gb:
            snt_gb_binds_init(binding_file("runtime_prefs.ini").c_str());
            break;
        case Console::gba:
        case Console::snes:
        case Console::generic:
            // The game reads "keybinds.ini" beside its executable, which is
            // where the remembered binding path points; without one the store
            // opens it in the working folder.
            sornet_keybinds_init(g_launcher_keybinds_path[0] != '\0' ? g_launcher_keybinds_path : nullptr);
            break;
    }
    launcher_binds_refresh(model);
    // Does nothing unless the console is the NES, so no test is needed here.
    launcher_binds_refresh_camera(model);
    load_hotkey_labels(m);
}
