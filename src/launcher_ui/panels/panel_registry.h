#pragma once
// The panel registry: every panel the launcher's pages can show, with the
// page and layout slot it belongs to, the test that says whether the current
// title has it, and its drawing function. A console profile lists, per page,
// the ids of the panels it wants; the pages draw a listed panel only when the
// registry has it and it is available for the model.

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    LAUNCHER_PAGE_DASHBOARD = 0,
    LAUNCHER_PAGE_SETTINGS = 1,
    LAUNCHER_PAGE_CONTROLLER = 2,
};

typedef int (*LauncherPanelAvailFn)(const LauncherModel* model);
typedef void (*LauncherPanelDrawFn)(LauncherModel* model, const LauncherTheme* theme);

// One registry row. A null predicate means always available; a row without
// a drawing function is listed and tested like the others and draws nothing.
typedef struct LauncherPanelRow {
    const char* id;
    int32_t page;  // LAUNCHER_PAGE_*
    int32_t slot;  // layout slot within the page
    LauncherPanelAvailFn available;
    LauncherPanelDrawFn draw;
} LauncherPanelRow;

// "Dear ImGui".
const char* launcher_backend_name(void);
// The first row of the registry; the rows end with one whose id is null.
const LauncherPanelRow* launcher_panels_all(void);
// The row with that id, available or not; null for a null or unknown id.
const LauncherPanelRow* launcher_panel_find(const char* id);
// 0 for a null row, 1 without a predicate, else whether it says yes.
int launcher_panel_available(const LauncherPanelRow* row, const LauncherModel* model);

#ifdef __cplusplus
}  // extern "C"

namespace halvex::launcher_ui {

// The row for `id` when the null-terminated `list` names it, the registry
// has it and it is available for the model; else null.
const LauncherPanelRow* find_composed(const char* const* list, const char* id, LauncherModel* model);

// Draws a composed row's panel (nothing for a null row or one without a
// drawing function).
void draw_panel(const LauncherPanelRow* row, LauncherModel* model, const LauncherTheme& theme);

// Layout flags the pages set for the panels of this frame: the settings page
// uses two columns; the game and save panels fill the height they are given.
extern bool g_settings_two_col;
extern bool g_game_fill_h;
extern bool g_save_fill_h;

}  // namespace halvex::launcher_ui
#endif
