#pragma once
// The eighteen host hotkeys the launcher lets the user rebind, kept as chord
// texts ("Ctrl+Shift+Tab") in the [KeyMap] section of the configuration file,
// which the game reads when it starts. "None" in the file means unbound.

#include "launcher/model/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

// Sets hotkey 0..17 to the chord of an SDL key code and SDL modifier state
// ("Ctrl+", "Alt+", "Shift+" in that order, then SDL's key name; GUI, Num,
// Caps and Mode are ignored), writes it under [KeyMap] and shows it in the
// hotkey's label. Key 0, or a key without a name, writes "None" and shows
// "(unbound)". Another index does nothing.
void launcher_binds_set_hotkey(LauncherModel* model, unsigned hotkey, int key, int modifiers);

#ifdef __cplusplus
}

namespace halvex::launcher {

// The [KeyMap] key of each hotkey, and the label shown while the file has no
// entry for it (empty: no default chord).
inline constexpr const char* kHotkeyKey[LAUNCHER_HOTKEYS] = {
    "Fullscreen",    "Reset",     "Pause",      "PauseDimmed",   "Turbo",          "WindowBigger",
    "WindowSmaller", "VolumeUp",  "VolumeDown", "DisplayPerf",   "ToggleRenderer", "SolarBrighter",
    "SolarDimmer",   "SolarLive", "Rewind",     "SaveStateMenu", "OpenLauncher",   "TurboToggle",
};
inline constexpr const char* kHotkeyDef[LAUNCHER_HOTKEYS] = {
    "Alt+Return", "Ctrl+R", "Shift+P", "P", "Tab", "",   "",   "Keypad +", "Keypad -",
    "F",          "R",      "",        "",  "",    "F8", "F7", "Ctrl+L",   "F9",
};

// The labels back to the defaults, then the [KeyMap] entries of the remembered
// configuration file over them; the last step of loading the bindings.
void load_hotkey_labels(LauncherModel& model);

}  // namespace halvex::launcher
#endif
