#pragma once
// The root page: one whole frame of the launcher inside the ImGui frame the
// frame loop opens. It paints the background, opens the full-window root
// window, draws the header (brand, title, console name or wordmark, page
// buttons) and a glowing rule, the body of the model's current view, the
// footer, and the dialogs the pages ask for through model flags. It is the
// only place that chooses a page; pages change page only through
// launcher_model_set_view.

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

// Size of the header's page buttons.
inline constexpr float kPageButtonWidth = 110.0f;
inline constexpr float kPageButtonHeight = 34.0f;
inline constexpr float kPageButtonGap = 6.0f;
// Room the body leaves under itself for the footer.
inline constexpr float kFooterReserve = 92.0f;

void draw_ui(LauncherModel* model, const LauncherTheme& theme, int ui_width);

// Parts of the frame, in the order draw_ui draws them.
void draw_background(const LauncherTheme& theme);
void draw_header(LauncherModel* model, const LauncherTheme& theme);
void draw_header_rule(const LauncherTheme& theme);
void draw_body(LauncherModel* model, const LauncherTheme& theme, int ui_width);
void draw_credits_page(LauncherModel* model, const LauncherTheme& theme);
// The BIOS, FMV, skip-launcher and restore-defaults dialogs and the first-run setup window.
void draw_modals(LauncherModel* model, const LauncherTheme& theme);

// The skip-launcher dialog's text: how to bring the launcher back, with the
// "config.ini" key the title's start-up really reads for the choice.
const char* skip_launcher_text(const LauncherModel* model);

}  // namespace halvex::launcher_ui
