/*
 * Holds the constant table of launcher panels and answers look-ups on it. A page hands its list of
 * ids to find_composed, which checks the list, finds the row and runs its predicate; draw_panel
 * then calls the row's drawing function. The predicates read the model on every call, so a panel
 * can come and go while the launcher runs. The three layout flags are plain globals through which
 * pages and panels talk to each other.
 */
#include "launcher_ui/panels/panel_registry.h"

#include <cstring>

#include "launcher/model/model_api.h"
#include "launcher_ui/pages/controller_config.h"
#include "launcher_ui/panels/audio_panel.h"
#include "launcher_ui/panels/game_panel.h"
#include "launcher_ui/panels/hotkeys_panel.h"
#include "launcher_ui/panels/input_identity_panels.h"
#include "launcher_ui/panels/player_cards.h"
#include "launcher_ui/panels/save_panel.h"
#include "launcher_ui/panels/solar_panel.h"
#include "launcher_ui/panels/system_panel.h"
#include "launcher_ui/panels/tpak_panel.h"
#include "launcher_ui/panels/video_panel.h"

namespace {

using halvex::launcher_ui::panel_audio_draw;
using halvex::launcher_ui::panel_controller_config_draw;
using halvex::launcher_ui::panel_hotkeys_draw;
using halvex::launcher_ui::panel_identity_draw;
using halvex::launcher_ui::panel_input_draw;
using halvex::launcher_ui::panel_solar_draw;
using halvex::launcher_ui::panel_video_draw;

// The predicates read the model only; the model's queries take a plain
// pointer.
LauncherModel* writable(const LauncherModel* model) {
    // Setters and toggles must not be called through this pointer, because callers of the
    // predicates hand over a const model and expect it unchanged.
    return const_cast<LauncherModel*>(model);
}

int avail_save(const LauncherModel* model) {
    if (model->profile == nullptr) return 0;
    const int media = model->profile->save_panel;
    // Media 2 is enough alone, media 1 also needs a save path, and other values hide the panel.
    // The conditional covers the whole expression: media 1 with has_save_path 0 gives 0.
    return media == 2 || (media == 1 && model->has_save_path != 0) ? 1 : 0;
}

int avail_system(const LauncherModel* model) {
    return model->bios_required != 0 ? 1 : 0;
}

int avail_solar(const LauncherModel* model) {
    return model->solar_offered != 0 ? 1 : 0;
}

int avail_identity(const LauncherModel* model) {
    return model->identity_offered != 0 ? 1 : 0;
}

// Of the two pak kinds (none, Transfer Pak) only the Transfer Pak has a card
// body, so the panel is there when some port holds one.
int avail_tpak(const LauncherModel* model) {
    const int ports = launcher_model_pak_ports(writable(model));
    for (int port = 0; port < ports; ++port) {
        if (launcher_model_tpak_enabled(writable(model), port)) return 1;
    }
    return 0;
}

int avail_input(const LauncherModel* model) {
    LauncherModel* m = writable(model);
    // One available switch is enough. panel_input_draw asks the same three queries again per row,
    // so a switch added there needs a term here, or the panel stays hidden when that switch is the
    // only one.
    return launcher_model_multitap_available(m) || launcher_model_multitap_analog_available(m) ||
                   launcher_model_virtual_stylus_available(m)
               ? 1
               : 0;
}

// Fields are id, page, slot, predicate and drawing function. Ids have to be unique because the
// look-up returns the first match, while several rows may share a slot. The row with the null id
// ends every walk and must stay last.
const LauncherPanelRow kPanelRegistry[] = {
    {"game", LAUNCHER_PAGE_DASHBOARD, 0, nullptr, halvex::launcher_ui::panel_game_draw},
    {"controller", LAUNCHER_PAGE_DASHBOARD, 1, nullptr, halvex::launcher_ui::panel_controller_draw},
    {"identity", LAUNCHER_PAGE_DASHBOARD, 1, avail_identity, panel_identity_draw},
    {"save", LAUNCHER_PAGE_DASHBOARD, 2, avail_save, halvex::launcher_ui::panel_save_draw},
    {"tpak", LAUNCHER_PAGE_DASHBOARD, 1, avail_tpak, halvex::launcher_ui::panel_tpak_draw},
    {"video", LAUNCHER_PAGE_SETTINGS, 0, nullptr, panel_video_draw},
    {"audio", LAUNCHER_PAGE_SETTINGS, 1, nullptr, panel_audio_draw},
    {"input", LAUNCHER_PAGE_SETTINGS, 1, avail_input, panel_input_draw},
    {"system", LAUNCHER_PAGE_SETTINGS, 1, avail_system, halvex::launcher_ui::panel_system_draw},
    {"solar", LAUNCHER_PAGE_SETTINGS, 1, avail_solar, panel_solar_draw},
    {"hotkeys", LAUNCHER_PAGE_SETTINGS, 2, nullptr, panel_hotkeys_draw},
    {"controller_config", LAUNCHER_PAGE_CONTROLLER, 2, nullptr, panel_controller_config_draw},
    {nullptr, 0, 0, nullptr, nullptr},
};

}  // namespace

extern "C" {

const char* launcher_backend_name(void) {
    return "Dear ImGui";
}

const LauncherPanelRow* launcher_panels_all(void) {
    return kPanelRegistry;
}

const LauncherPanelRow* launcher_panel_find(const char* id) {
    if (id == nullptr) return nullptr;
    for (const LauncherPanelRow* row = kPanelRegistry; row->id != nullptr; ++row) {
        if (std::strcmp(row->id, id) == 0) return row;
    }
    return nullptr;
}

int launcher_panel_available(const LauncherPanelRow* row, const LauncherModel* model) {
    if (row == nullptr) return 0;
    if (row->available == nullptr) return 1;
    // A predicate gets a non-null model from here, which is why none of them tests for null. A row
    // without a predicate has already returned 1, even for a null model.
    return model != nullptr && row->available(model) != 0 ? 1 : 0;
}

}  // extern "C"

namespace halvex::launcher_ui {

bool g_settings_two_col = true;
bool g_game_fill_h = false;
// panel_save_draw clears this after drawing, so fill mode has to be requested again for each
// frame.
bool g_save_fill_h = false;

const LauncherPanelRow* find_composed(const char* const* list, const char* id, LauncherModel* model) {
    if (list == nullptr || id == nullptr) return nullptr;
    bool listed = false;
    for (const char* const* p = list; *p != nullptr; ++p) {
        if (std::strcmp(*p, id) == 0) {
            listed = true;
            break;
        }
    }
    if (!listed) return nullptr;
    const LauncherPanelRow* row = launcher_panel_find(id);
    // An id that is listed but not in the registry gives a null row, which counts as unavailable,
    // so the result is null as well.
    return launcher_panel_available(row, model) ? row : nullptr;
}

void draw_panel(const LauncherPanelRow* row, LauncherModel* model, const LauncherTheme& theme) {
    if (row != nullptr && row->draw != nullptr) row->draw(model, &theme);
}

}  // namespace halvex::launcher_ui
