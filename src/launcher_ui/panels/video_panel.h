#pragma once
// The settings panel "video": the display settings the title's descriptor
// and console profile offer. Every row reads the live settings and changes
// them only through the model's setters, cycles and toggles.

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

struct VideoChoice {
    int value;
    const char* label;
};

inline constexpr VideoChoice kScaleChoices[] = {{1, "1x"}, {2, "2x"}, {3, "3x"},
                                                {4, "4x"}, {5, "5x"}, {6, "6x"}};
inline constexpr VideoChoice kFullscreenChoices[] = {{0, "Off"}, {1, "Borderless"}, {2, "Exclusive"}};
inline constexpr VideoChoice kRunAheadChoices[] = {
    {0, "Off"}, {1, "1 frame"}, {2, "2 frames"}, {3, "3 frames"}, {4, "4 frames"}};
inline constexpr VideoChoice kVsync[] = {{2, "Off"}, {1, "On"}, {3, "Adaptive"}};

// The registry's drawing function of "video".
void panel_video_draw(LauncherModel* model, const LauncherTheme* theme);
// The panel body: "DISPLAY" and the simple or the full layout.
void draw_display_controls(LauncherModel* model, const LauncherTheme& theme);
// True when the full layout is used (some display option beyond the basic
// rows is offered).
bool video_full_layout(LauncherModel* model);

// Rows shared by both layouts.
void row_window_scale(LauncherModel* model, const LauncherTheme& theme);
void row_fullscreen(LauncherModel* model, const LauncherTheme& theme);
void row_run_ahead(LauncherModel* model, const LauncherTheme& theme);
void draw_aspect_row(LauncherModel* model, const LauncherTheme& theme);

}  // namespace halvex::launcher_ui
