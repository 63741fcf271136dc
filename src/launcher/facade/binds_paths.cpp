#include "launcher/binds/nes_binds.h"
#include "launcher/facade/binds_facade.h"

extern "C" {

char g_launcher_config_path[LAUNCHER_BINDS_PATH_CHARS];
char g_launcher_keybinds_path[LAUNCHER_BINDS_PATH_CHARS];

void launcher_binds_set_zapper(int mouse, int crosshair) {
    snt_nes_zapper_set(g_launcher_keybinds_path[0] ? g_launcher_keybinds_path : "keybinds.ini", mouse,
                       crosshair);
}

}  // extern "C"
