// Nintendo 64 pad profiles: a player's controller record in the Nintendo 64
// pad store beside the input config.

#include "launcher/facade/n64_pads.h"

#include <algorithm>
#include <string>

#include "launcher/binds/n64_binds.h"
#include "launcher/facade/binds_facade.h"
#include "launcher/facade/facade_common.h"
#include "launcher/model/input_sources.h"

using namespace halvex::launcher;
using namespace halvex::launcher::facade;

namespace {

// The model's player index of an "n64" player with a controller, else -1.
int player_with_guid(const LauncherModel* model, int player) {
    // The null test comes first because console_of takes a reference. Callers number players from
    // 1 and the arrays from 0, so player 3 gives index 2, and 0 or a number above
    // LAUNCHER_MAX_PLAYERS gives -1.
    if (model == nullptr || console_of(*model) != Console::n64 || player < 1 || player > LAUNCHER_MAX_PLAYERS)
        return -1;
    return model->settings.pad_guid[player - 1][0] != '\0' ? player - 1 : -1;
}

}  // namespace

extern "C" {

void launcher_binds_save_n64_gamepad(LauncherModel* model, int player) {
    const int p = player_with_guid(model, player);
    // Saving also needs the player to be on a gamepad; rename and delete ask only for a GUID.
    if (p < 0 || !is_gamepad_player(*model, p)) return;
    LauncherModel& m = *model;
    const char* guid = m.settings.pad_guid[p];
    const std::string path = n64_pad_file();
    const std::string name =
        usable_pad_name(m.pad_name[p]) ? std::string(m.pad_name[p]) : fallback_pad_name(guid);
    // The user-given flag is read back from the store and passed on unchanged, so saving a profile
    // does not turn a plain name into a user-given one or back. A dead zone of 130 is saved as
    // 100.
    snt_n64_pad_binds_save_profile(path.c_str(), guid, name.c_str(),
                                   snt_n64_pad_binds_name_is_custom(path.c_str(), guid),
                                   static_cast<int>(std::clamp<long long>(m.settings.deadzone[p], 0, 100)));
    set_pad_name(m, p, name);
    launcher_binds_refresh(model);
}

void launcher_binds_rename_n64_gamepad(LauncherModel* model, int player, const char* name) {
    const int p = player_with_guid(model, player);
    if (p < 0 || name == nullptr || name[0] == '\0') return;
    snt_n64_pad_binds_rename(n64_pad_file().c_str(), model->settings.pad_guid[p], name);
    set_pad_name(*model, p, name);
}

void launcher_binds_delete_n64_gamepad(LauncherModel* model, int player) {
    const int p = player_with_guid(model, player);
    if (p < 0) return;
    LauncherModel& m = *model;
    // A copy, because the loop hands this same player to launcher_model_set_source and still needs
    // the GUID to compare with the players after it.
    const std::string guid = m.settings.pad_guid[p];
    snt_n64_pad_binds_delete(n64_pad_file().c_str(), guid.c_str());
    // Several players can share one controller, so all of them are checked, not just the one that
    // asked. Source 1 is the keyboard.
    for (int j = 0; j < LAUNCHER_MAX_PLAYERS; ++j)
        if (is_gamepad_player(m, j) && guid == m.settings.pad_guid[j])
            launcher_model_set_source(model, j, 1, 0, nullptr, nullptr);
    launcher_binds_refresh(model);
}

}  // extern "C"
