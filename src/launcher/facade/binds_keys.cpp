// Keyboard bindings, Nintendo 64 fields, resets and NES camera keys through
// the console's store, with the label rows they change.

#include "launcher/binds/gb_binds.h"
#include "launcher/binds/genesis_binds.h"
#include "launcher/binds/n64_binds.h"
#include "launcher/binds/nes_binds.h"
#include "launcher/binds/psx_binds.h"
#include "launcher/binds/two_player_keybinds.h"
#include "launcher/facade/binds_display.h"
#include "launcher/facade/binds_facade.h"
#include "launcher/facade/facade_common.h"

using namespace halvex::launcher;
using namespace halvex::launcher::facade;

namespace {

// Writes keyboard bindings and resets into the console's store, then brings the affected label
// rows up to date. Each entry point checks its arguments, selects the store by console_of and
// passes the path from binding_file. When a write can change just one row, that label is set
// straight from the code; when it can reach the other slot or other players, the rows are read
// back from the store. The store is written first in either case, because a read-back before it
// would show the old binding.
constexpr int kPsxButtons = 24;
constexpr int kN64Inputs = 18;
constexpr int kNesButtons = 8;
constexpr int kGenesisButtons = 12;
constexpr int kGbButtons = 8;
constexpr int kN64Keyboard = 0;
constexpr int kN64Gamepad = 1;
constexpr int kN64KindKey = 1;

// Both ends are included, which is why callers pass a count minus one.
bool in_range(int v, int lo, int hi) {
    return v >= lo && v <= hi;
}

// The generic two-player store: the whole file is rewritten at every change.
void set_generic(LauncherModel& m, int player, int button, std::int32_t code, const int* rows, int count) {
    // Guards two lookups at once: the entry in `rows` and the label row of the same number.
    if (!in_range(button, 0, count - 1)) return;
    // The store index comes from `rows`, while the label keeps the page's own index. On a SNES
    // page button 6 (X) is stored at index 2, yet its text goes to row 6.
    sornet_keybinds_set_button(player, static_cast<unsigned>(rows[button]), code);
    sornet_keybinds_save();
    set_key_label(m.key_label[player - 1][button], code);
}

}  // namespace

extern "C" {

void launcher_binds_set_button(LauncherModel* model, int player, int button, int32_t code) {
    // The check admits players up to LAUNCHER_MAX_PLAYERS, as the N64, PSX and NES cases need.
    // Consoles with fewer players are narrowed further down.
    if (model == nullptr || !in_range(player, 1, LAUNCHER_MAX_PLAYERS)) return;
    LauncherModel& m = *model;
    const int p = player - 1;
    const Console console = console_of(m);
    switch (console) {
        case Console::n64:
            if (!in_range(button, 0, kN64Inputs - 1)) return;
            // One keyboard device serves every player.
            snt_n64_binds_set(binding_file("input.cfg").c_str(), kN64Keyboard, static_cast<unsigned>(button),
                              0, kN64KindKey, code);
            // Since the device is shared, the new key shows in every player's rows, so all of them
            // are reloaded and not just this player's.
            launcher_binds_refresh(model);
            return;
        case Console::psx:
            // Handed on as slot 0 so that the range checks and the reload of both slots stay in
            // one place.
            launcher_binds_set_button_slot(model, player, button, 0, code);
            return;
        case Console::nes:
            if (!in_range(button, 0, kNesButtons - 1)) return;
            snt_nes_binds_set(binding_file("keybinds.ini").c_str(), static_cast<unsigned>(p),
                              static_cast<unsigned>(button), code);
            set_key_label(m.key_label[p][button], code);
            return;
        default:
            break;
    }
    // Consoles that reach this point keep bindings for at most two players. Without this line
    // player 3 would be passed to a two-player store.
    if (player > 2) return;
    switch (console) {
        case Console::genesis:
            if (!in_range(button, 0, kGenesisButtons - 1)) return;
            snt_genesis_binds_set_key(binding_file("settings.ini").c_str(), static_cast<unsigned>(p),
                                      static_cast<unsigned>(button), code);
            set_key_label(m.key_label[p][button], code);
            return;
        case Console::gb:
            launcher_binds_set_button_slot(model, player, button, 0, code);
            return;
        case Console::gba:
            set_generic(m, player, button, code, kGbaKbIndex, kGbaButtons);
            return;
        default:
            // SNES, unknown ids and a model without a profile all end here with the twelve-button
            // order.
            set_generic(m, player, button, code, kKbIndexSnes, kGenericButtons);
            return;
    }
}

void launcher_binds_set_button_slot(LauncherModel* model, int player, int button, int slot, int32_t code) {
    if (model == nullptr) return;
    LauncherModel& m = *model;
    switch (console_of(m)) {
        case Console::gb:
            // The player test sits inside each case because the limits differ: one player here,
            // LAUNCHER_MAX_PLAYERS for PSX.
            if (player != 1 || !in_range(button, 0, kGbButtons - 1)) return;
            snt_gb_binds_set_slot(binding_file("runtime_prefs.ini").c_str(), static_cast<unsigned>(button),
                                  static_cast<unsigned>(slot), static_cast<unsigned>(code));
            // Read back instead of labelled from `code`, so both slots show what the store holds
            // after the write.
            reload_player_display(model, 1);
            return;
        case Console::psx: {
            if (!in_range(player, 1, LAUNCHER_MAX_PLAYERS) || !in_range(button, 0, kPsxButtons - 1)) return;
            const std::string path = binding_file("keybinds.ini");
            const auto p = static_cast<unsigned>(player - 1);
            // This write goes to the keyboard file only, so the loop that follows redoes both
            // keyboard slots and leaves pad_label alone, unlike a full reload_player_display.
            snt_psx_binds_set_slot(path.c_str(), p, static_cast<unsigned>(button), slot, code);
            // The store takes the same key out of the button's other slot.
            for (int b = 0; b < kPsxButtons; ++b) {
                set_key_label(m.key_label[p][b],
                              snt_psx_binds_get_slot(path.c_str(), p, static_cast<unsigned>(b), 0));
                set_key_label(m.key_label_alt[p][b],
                              snt_psx_binds_get_slot(path.c_str(), p, static_cast<unsigned>(b), 1));
            }
            return;
        }
        default:
            return;
    }
}

void launcher_binds_set_field(LauncherModel* model, int player, int input, int slot, int kind, int code) {
    if (model == nullptr || console_of(*model) != Console::n64) return;
    if (!in_range(player, 1, LAUNCHER_MAX_PLAYERS) || !in_range(input, 0, kN64Inputs - 1)) return;
    // A player on a gamepad who sends kind 3 writes to device 1, and the same player sending kind
    // 1 writes to device 0. A player who is not on a gamepad always writes to device 0, whatever
    // the kind.
    const int device =
        kind != kN64KindKey && is_gamepad_player(*model, player - 1) ? kN64Gamepad : kN64Keyboard;
    snt_n64_binds_set(binding_file("input.cfg").c_str(), static_cast<unsigned>(device),
                      static_cast<unsigned>(input), static_cast<unsigned>(slot), kind, code);
    // Neither device is split by player, so a change made for one player can alter the rows of the
    // others.
    launcher_binds_refresh(model);
}

// Cases that end in `break` reach the single label reload at the bottom. Those that `return` have
// either reloaded already or changed nothing because the player is outside the store's limit.
void launcher_binds_reset_player(LauncherModel* model, int player) {
    if (model == nullptr || !in_range(player, 1, LAUNCHER_MAX_PLAYERS)) return;
    LauncherModel& m = *model;
    const int p = player - 1;
    // Points into the model, not to a copy. An empty string means the player has no controller
    // assigned.
    const char* guid = m.settings.pad_guid[p];
    switch (console_of(m)) {
        case Console::n64: {
            const std::string path = binding_file("input.cfg");
            // Both conditions are needed: the pad mapping is keyed by guid, so a gamepad player
            // without one falls back to resetting the keyboard device.
            if (is_gamepad_player(m, p) && guid[0] != '\0') {
                snt_n64_pad_binds_reset(n64_pad_file().c_str(), guid);
                // The mapping kept by guid and the gamepad device of the input config are reset
                // together, just as launcher_binds_set_pad_button writes both. Resetting only one
                // would leave them disagreeing.
                snt_n64_binds_reset_device(path.c_str(), kN64Gamepad);
            } else {
                snt_n64_binds_reset_device(path.c_str(), kN64Keyboard);
            }
            launcher_binds_refresh(model);
            return;
        }
        case Console::psx:
            // A player with a controller resets the controller's mapping, whatever its source.
            if (guid[0] != '\0')
                snt_psx_pad_binds_reset(psx_pad_file().c_str(), guid);
            else
                snt_psx_binds_reset(binding_file("keybinds.ini").c_str(), static_cast<unsigned>(p));
            break;
        case Console::nes:
            snt_nes_binds_reset(binding_file("keybinds.ini").c_str(), static_cast<unsigned>(p));
            break;
        case Console::genesis:
            if (player > 2) return;
            snt_genesis_binds_reset(binding_file("settings.ini").c_str(), static_cast<unsigned>(p));
            break;
        case Console::gb:
            if (player != 1) return;
            snt_gb_binds_reset(binding_file("runtime_prefs.ini").c_str());
            break;
        case Console::snes:
            if (player > 2) return;
            // The reset comes before the save, so the rewritten file holds the defaults.
            sornet_keybinds_reset_player(player);
            sornet_keybinds_save();
            // SNES pad bindings live apart from the generic keyboard store and need their own
            // reset. Note the index: this call counts players from 0, the keyboard store from 1.
            snes_gamepad_reset_player(p);
            break;
        case Console::gba:
        case Console::generic:
            if (player > 2) return;
            sornet_keybinds_reset_player(player);
            sornet_keybinds_save();
            break;
    }
    // The default codes are known only to the stores, so the labels have to be read back.
    reload_player_display(model, player);
}

void launcher_binds_set_camera(LauncherModel* model, int action, int32_t code) {
    // The action range also bounds the camera_label row written below.
    if (model == nullptr || console_of(*model) != Console::nes ||
        !in_range(action, 0, LAUNCHER_CAMERA_ACTIONS - 1))
        return;
    snt_nes_camera_bind_set(binding_file("keybinds.ini").c_str(), static_cast<unsigned>(action), code);
    set_key_label(model->camera_label[action], code);
}

void launcher_binds_reset_camera(LauncherModel* model) {
    if (model == nullptr || console_of(*model) != Console::nes) return;
    snt_nes_camera_bind_reset(binding_file("keybinds.ini").c_str());
    // A reset touches all camera actions at once, so every camera label is read again.
    launcher_binds_refresh_camera(model);
}

}  // extern "C"
