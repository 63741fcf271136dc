#pragma once
// The bindings facade: the plain functions through which the launcher's
// pages read and change bindings whatever the console, dispatching to the
// console's binding store by the profile's id. The facade remembers the
// configuration and binding file paths its loader was given; every later
// call uses them, an empty path meaning the console's default file in the
// working folder.

#ifdef __cplusplus
extern "C" {
#endif

enum { LAUNCHER_BINDS_PATH_CHARS = 1024 };

// The remembered paths (empty: the console's defaults).
extern char g_launcher_config_path[LAUNCHER_BINDS_PATH_CHARS];
extern char g_launcher_keybinds_path[LAUNCHER_BINDS_PATH_CHARS];

// Stores the NES light-gun options (mouse aim, crosshair) in the remembered
// binding file, or "keybinds.ini" without one. No model, no profile check.
void launcher_binds_set_zapper(int mouse, int crosshair);

#ifdef __cplusplus
}
#endif
