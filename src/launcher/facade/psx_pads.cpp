// PlayStation gamepad players: controller assignment every frame, pad names,
// pad profiles in the PlayStation pad store and the records written before
// the game starts.

#include "launcher/facade/psx_pads.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "launcher/binds/psx_binds.h"
#include "launcher/facade/binds_facade.h"
#include "launcher/facade/facade_common.h"
#include "launcher/model/input_sources.h"
#include "launcher/model/peripherals.h"

using namespace halvex::launcher;
using namespace halvex::launcher::facade;

namespace {

// Room for the 63 characters set_pad_name keeps, plus the terminator.
constexpr int kNameChars = 64;
constexpr int kGuidChars = 40;

bool psx_model(const LauncherModel* model) {
    return model != nullptr && console_of(*model) == Console::psx;
}

// Takes a long long so that the value is clamped before it is narrowed to int; -5 gives 0 and 250
// gives 100.
int clamp_percent(long long v) {
    return static_cast<int>(std::clamp<long long>(v, 0, 100));
}

// Callers must expect an empty result or "Gamepad" and choose their own fallback.
std::string stored_name(const std::string& path, const char* guid) {
    char name[kNameChars];
    snt_psx_pad_binds_name(path.c_str(), guid, name, sizeof name);
    return name;
}

// Empty, or the "Gamepad" an unnamed controller is given.
bool name_is_unset(const char* name) {
    return name[0] == '\0' || std::strcmp(name, "Gamepad") == 0;
}

// Source 2 is a gamepad. pad_name and pad_guid return views, which promise no terminator, so each
// is copied into a temporary string that lives until the call returns.
void take_pad(LauncherModel& m, int p, const LauncherGamepad& pad) {
    launcher_model_set_source(&m, p, 2, pad.instance_id, std::string(pad_name(pad)).c_str(),
                              std::string(pad_guid(pad)).c_str());
}

// The first listed controller with a GUID no other player uses, else the first listed.
const LauncherGamepad& free_or_first(const LauncherModel& m, int p, const LauncherGamepad* pads, int count) {
    // Needs count >= 1, since pads[0] is the answer when nothing is free. With controllers A and B
    // and player 1 on A, player 2 gets B, and player 3 then gets A again. A controller without a
    // GUID is passed over here and can only be chosen as that first entry.
    for (int i = 0; i < count; ++i)
        if (!pad_guid(pads[i]).empty() && !guid_used_by_other(m, p, pad_guid(pads[i]))) return pads[i];
    return pads[0];
}

// With nothing connected: the first remembered controller no other player uses.
void assign_remembered(LauncherModel& m, int p, const std::string& path) {
    char guid[kGuidChars];
    char name[kNameChars];
    // The store is walked by index until it reports no further record. If every record belongs to
    // another player, the loop ends and the player stays without a controller.
    for (int index = 0;
         snt_psx_pad_binds_known_at(path.c_str(), index, guid, sizeof guid, name, sizeof name) != 0;
         ++index) {
        if (guid[0] != '\0' && guid_used_by_other(m, p, guid)) continue;
        const std::string shown = usable_pad_name(name) ? std::string(name) : fallback_pad_name(guid);
        // Instance id 0 stands for a controller that is not connected; follow_controller puts in
        // the real id once the same GUID shows up in the list.
        launcher_model_set_source(&m, p, 2, 0, shown.c_str(), guid);
        return;
    }
}

// Name and instance id of a gamepad player with a controller.
void follow_controller(LauncherModel& m, int p, const std::string& path, const LauncherGamepad* pads,
                       int count) {
    const char* guid = m.settings.pad_guid[p];
    const LauncherGamepad* connected = nullptr;
    // A null list skips the loop, so the controller is handled as disconnected. The first entry
    // with the GUID wins when two controllers report the same one.
    for (int i = 0; pads != nullptr && i < count && connected == nullptr; ++i)
        if (pad_guid(pads[i]) == guid) connected = &pads[i];
    if (connected != nullptr) {
        m.pad_instance[p] = connected->instance_id;
        // A user-given name outranks what the controller calls itself, so this branch returns
        // before the controller's own name is looked at. An empty stored name leaves the model's
        // name as it is.
        if (snt_psx_pad_binds_name_is_custom(path.c_str(), guid) != 0) {
            const std::string name = stored_name(path, guid);
            if (!name.empty()) set_pad_name(m, p, name);
            return;
        }
        const std::string name(pad_name(*connected));
        if (!usable_pad_name(name.c_str())) return;
        // The names are compared after set_pad_name has cut the new one to 63 characters. This
        // runs every frame, and comparing the uncut text would make a 70-character name look
        // changed each time and write the store on every frame.
        const std::string before = m.pad_name[p];
        set_pad_name(m, p, name);
        if (before != m.pad_name[p]) snt_psx_pad_binds_remember(path.c_str(), guid, m.pad_name[p], -1);
        return;
    }
    // For a disconnected controller the stored name comes first. Without a usable one, a real name
    // already in the model stays, and only an empty name or "Gamepad" is replaced by the GUID
    // fallback.
    const std::string name = stored_name(path, guid);
    if (usable_pad_name(name.c_str()))
        set_pad_name(m, p, name);
    else if (name_is_unset(m.pad_name[p]))
        set_pad_name(m, p, fallback_pad_name(guid));
    m.pad_instance[p] = 0;
}

// The name a pad record is saved under; a connected controller's own name
// overrides a name that is not the user's.
std::string launch_name(LauncherModel& m, int p, const std::string& path, int custom,
                        const LauncherGamepad* pads, int count) {
    const char* guid = m.settings.pad_guid[p];
    // A user-given name is taken from the store, not from the model, and connected controllers are
    // not consulted for it.
    if (custom != 0) {
        const std::string name = stored_name(path, guid);
        return name.empty() ? fallback_pad_name(guid) : name;
    }
    std::string name = usable_pad_name(m.pad_name[p]) ? std::string(m.pad_name[p]) : fallback_pad_name(guid);
    for (int i = 0; pads != nullptr && i < count; ++i) {
        if (pad_guid(pads[i]) != guid || pad_name(pads[i]).empty()) continue;
        set_pad_name(m, p, pad_name(pads[i]));
        m.pad_instance[p] = pads[i].instance_id;
        // Read back from the model so that the saved name has the same 63-character cut as the one
        // shown.
        name = m.pad_name[p];
        break;
    }
    return name;
}

// Does nothing for a player without a GUID, because records are stored by GUID. The user-given
// flag is read once: it decides which name launch_name picks and is then saved unchanged with that
// name.
void save_launch_record(LauncherModel& m, int p, const std::string& path, const LauncherGamepad* pads,
                        int count) {
    const char* guid = m.settings.pad_guid[p];
    if (guid[0] == '\0') return;
    const int custom = snt_psx_pad_binds_name_is_custom(path.c_str(), guid);
    const std::string name = launch_name(m, p, path, custom, pads, count);
    snt_psx_pad_binds_save_profile(path.c_str(), guid, name.c_str(), custom,
                                   clamp_percent(m.settings.deadzone[p]));
}

// Players 2..8 at launch skip only controllers that player 1 or an earlier
// player among them took.
bool used_before(const LauncherModel& m, int p, std::string_view guid) {
    // Stops before p, unlike guid_used_by_other, which looks at every other player. For player 3
    // (p = 2) only players 1 and 2 count, so a controller that player 5 holds can still be picked.
    // An empty GUID matches nobody and counts as unused.
    for (int j = 0; j < p; ++j)
        if (is_gamepad_player(m, j) && m.settings.pad_guid[j][0] != '\0' && guid == m.settings.pad_guid[j])
            return true;
    return false;
}

// Turns a player number from 1 into an array index and gives -1 for anything unusable. It does not
// test whether the player is on a gamepad; launcher_binds_save_psx_gamepad adds that test itself.
int gamepad_player_with_guid(const LauncherModel* model, int player) {
    if (!psx_model(model) || player < 1 || player > LAUNCHER_MAX_PLAYERS) return -1;
    const int p = player - 1;
    return model->settings.pad_guid[p][0] != '\0' ? p : -1;
}

}  // namespace

extern "C" {

void launcher_binds_sync_psx_pad_sources(LauncherModel* model, const LauncherGamepad* pads, int count) {
    if (!psx_model(model)) return;
    LauncherModel& m = *model;
    // Capped at the array size, because the count is used to index the model's player arrays.
    const int visible =
        std::min(launcher_model_visible_player_count(model), static_cast<int>(LAUNCHER_MAX_PLAYERS));
    if (visible < 1) return;
    const bool listed = pads != nullptr && count >= 1;
    const std::string path = psx_pad_file();
    // Players are handled in ascending order, and each assignment goes into the model before the
    // next player is looked at, so two players without a controller get different ones while free
    // ones remain.
    for (int p = 0; p < visible; ++p) {
        if (!is_gamepad_player(m, p)) continue;
        if (m.settings.pad_guid[p][0] == '\0') {
            if (listed)
                take_pad(m, p, free_or_first(m, p, pads, count));
            else
                assign_remembered(m, p, path);
        }
        // The GUID is tested again because the step above may have just set it, or may have found
        // nothing to assign. Passing null when nothing is listed makes follow_controller take its
        // disconnected path.
        if (m.settings.pad_guid[p][0] != '\0') follow_controller(m, p, path, listed ? pads : nullptr, count);
    }
}

void launcher_binds_hydrate_psx_pad_names(LauncherModel* model) {
    if (!psx_model(model)) return;
    LauncherModel& m = *model;
    const std::string path = psx_pad_file();
    for (int p = 0; p < LAUNCHER_MAX_PLAYERS; ++p) {
        const char* guid = m.settings.pad_guid[p];
        // Only unset names are filled in, so a name already loaded or typed is kept.
        if (!is_gamepad_player(m, p) || guid[0] == '\0' || !name_is_unset(m.pad_name[p])) continue;
        set_pad_name(m, p, stored_name(path, guid));
        // The stored name can itself be empty or "Gamepad", hence the second test before the
        // fallback.
        if (name_is_unset(m.pad_name[p])) set_pad_name(m, p, fallback_pad_name(guid));
    }
}

void launcher_binds_apply_psx_pad_profile(LauncherModel* model, int player_index) {
    if (!psx_model(model)) return;
    LauncherModel& m = *model;
    // This index counts from 0, unlike the player numbers of the save, rename and delete calls; -1
    // becomes 0 and 9 becomes 7.
    const int p = std::clamp(player_index, 0, LAUNCHER_MAX_PLAYERS - 1);
    const char* guid = m.settings.pad_guid[p];
    if (!is_gamepad_player(m, p) || guid[0] == '\0') return;
    const std::string path = psx_pad_file();
    const std::string name = stored_name(path, guid);
    if (usable_pad_name(name.c_str())) set_pad_name(m, p, name);
    // Taken from the store even when the stored name was not usable. The display is reloaded
    // afterwards with p + 1, because that call counts players from 1.
    m.settings.deadzone[p] = snt_psx_pad_binds_deadzone(path.c_str(), guid);
    reload_player_display(model, p + 1);
}

void launcher_binds_save_psx_gamepad(LauncherModel* model, int player) {
    const int p = gamepad_player_with_guid(model, player);
    if (p < 0 || !is_gamepad_player(*model, p)) return;
    LauncherModel& m = *model;
    const char* guid = m.settings.pad_guid[p];
    const std::string path = psx_pad_file();
    const std::string name =
        usable_pad_name(m.pad_name[p]) ? std::string(m.pad_name[p]) : fallback_pad_name(guid);
    // The flag is read from the store and written back as it was; only
    // launcher_binds_rename_psx_gamepad gives a controller a new user-chosen name.
    snt_psx_pad_binds_save_profile(path.c_str(), guid, name.c_str(),
                                   snt_psx_pad_binds_name_is_custom(path.c_str(), guid),
                                   clamp_percent(m.settings.deadzone[p]));
    // Shows the name that was saved, which matters when the fallback replaced an empty name or
    // "Gamepad".
    set_pad_name(m, p, name);
    reload_player_display(model, player);
}

void launcher_binds_rename_psx_gamepad(LauncherModel* model, int player, const char* name) {
    const int p = gamepad_player_with_guid(model, player);
    // An empty name is refused, so a rename cannot blank the stored name.
    if (p < 0 || name == nullptr || name[0] == '\0') return;
    snt_psx_pad_binds_rename(psx_pad_file().c_str(), model->settings.pad_guid[p], name);
    set_pad_name(*model, p, name);
}

void launcher_binds_delete_psx_gamepad(LauncherModel* model, int player) {
    const int p = gamepad_player_with_guid(model, player);
    if (p < 0) return;
    LauncherModel& m = *model;
    // Copied because the loop resets this player's own source too, while the GUID is still needed
    // to find the other players on the same controller.
    const std::string guid = m.settings.pad_guid[p];
    snt_psx_pad_binds_delete(psx_pad_file().c_str(), guid.c_str());
    for (int j = 0; j < LAUNCHER_MAX_PLAYERS; ++j)
        if (is_gamepad_player(m, j) && guid == m.settings.pad_guid[j])
            launcher_model_set_source(model, j, 1, 0, nullptr, nullptr);
    launcher_binds_refresh(model);
}

void launcher_binds_save_psx_keyboard(LauncherModel* model, int player) {
    if (!psx_model(model) || player < 1 || player > LAUNCHER_MAX_PLAYERS) return;
    // The save covers the keyboard bindings as a whole and goes to the binding file, not to the
    // pad store. The player number only selects whose display is reloaded.
    snt_psx_binds_save(binding_file("keybinds.ini").c_str());
    reload_player_display(model, player);
}

void launcher_binds_prepare_psx_launch(LauncherModel* model, const LauncherGamepad* pads, int count) {
    if (!psx_model(model)) return;
    LauncherModel& m = *model;
    const bool listed = pads != nullptr && count >= 1;
    const std::string path = psx_pad_file();
    if (is_gamepad_player(m, 0)) {
        // Player 1 takes the first listed controller without asking whether another player holds
        // it. The later players are then placed around that choice.
        if (m.settings.pad_guid[0][0] == '\0' && listed) take_pad(m, 0, pads[0]);
        save_launch_record(m, 0, path, listed ? pads : nullptr, count);
    }
    // Ascending order matters: used_before looks only at lower indexes, so each player must have
    // its controller before the next one chooses.
    for (int p = 1; p < LAUNCHER_MAX_PLAYERS; ++p) {
        if (!is_gamepad_player(m, p)) continue;
        if (m.settings.pad_guid[p][0] == '\0' && listed) {
            // The first controller is the default when all are taken. With A and B listed, player
            // 1 on A and players 2 and 3 without one, player 2 gets B and player 3 shares A.
            const LauncherGamepad* chosen = &pads[0];
            for (int i = 0; i < count; ++i) {
                if (!used_before(m, p, pad_guid(pads[i]))) {
                    chosen = &pads[i];
                    break;
                }
            }
            take_pad(m, p, *chosen);
        }
        // Also runs with nothing connected, so a player who already has a GUID still gets a
        // record, under the name known from the store or the model.
        save_launch_record(m, p, path, listed ? pads : nullptr, count);
    }
}

int launcher_binds_psx_known_count(void) {
    return snt_psx_pad_binds_known_count(psx_pad_file().c_str());
}

int launcher_binds_psx_known_at(int index, char* guid_out, int guid_size, char* name_out, int name_size) {
    // The path is worked out again on each call, so a changed binding file is followed at once.
    // Callers can count index up from 0 until the result is 0, as assign_remembered does.
    return snt_psx_pad_binds_known_at(psx_pad_file().c_str(), index, guid_out, guid_size, name_out,
                                      name_size);
}

int launcher_binds_psx_name_is_custom(const char* guid) {
    // Without a GUID there is no record to ask for, so the answer is 0 and the store is not read.
    if (guid == nullptr || guid[0] == '\0') return 0;
    return snt_psx_pad_binds_name_is_custom(psx_pad_file().c_str(), guid);
}

}  // extern "C"
