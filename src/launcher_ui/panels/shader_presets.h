#pragma once
// The shader presets under the launcher's "assets/shaders" folder and the
// video panel's "Shader" row: a combo of the presets, "Browse" for any shader
// file, "Folder" to open the presets folder in the file manager, "Clear".
// The choice is stored through launcher_model_set_shader_path.

#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

struct ShaderPresetEntry {
    std::string name;  // "Crt Royale Fast" for crt/royale_fast.glslp
    std::string path;  // the file's full path, "/" separators
};

// The presets found by the last scan, sorted by name (byte-wise).
extern std::vector<ShaderPresetEntry> g_shader_presets;

// The presets root: asset("assets/shaders").
std::string shader_presets_root();
// Rescans the root into g_shader_presets: regular files (links followed)
// ending in ".glsl" or ".glslp" in any case, except those with a path
// component below the root that starts with "_" or ".".
void refresh_shader_presets();
// The display name of a preset from its path relative to the root.
std::string shader_preset_name(const std::string& relative_path);
// Whether the setting names the preset's file: directly, or as a path
// relative to the launcher's folder. False for a null or empty setting.
bool shader_path_matches(const std::string& preset_path, const char* setting);
// The text stored when a preset is chosen: its path relative to the current
// folder ("SUPER NINTENDO": "assets/shaders/" and its path below the root),
// or its own path when no relative path exists.
std::string shader_preset_setting(const LauncherModel* model, const ShaderPresetEntry& preset);

// The "Shader" row (nothing unless the title offers shaders).
void draw_shader_row(LauncherModel* model, const LauncherTheme& theme);

}  // namespace halvex::launcher_ui
