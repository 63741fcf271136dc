// The display step: a player's label rows mirrored from the console's stores.

#include "launcher/facade/binds_display.h"

#include "launcher/binds/gb_binds.h"
#include "launcher/binds/genesis_binds.h"
#include "launcher/binds/n64_binds.h"
#include "launcher/binds/nes_binds.h"
#include "launcher/binds/psx_binds.h"
#include "launcher/binds/two_player_keybinds.h"
#include "launcher/facade/binds_facade.h"
#include "launcher/facade/facade_common.h"

using namespace halvex::launcher;
using namespace halvex::launcher::facade;

namespace {

// Fills the model's label rows with what the console's binding store holds. reload_player_display
// picks a show function through console_of; that function works out its file path anew, asks the
// store row by row and writes key_label, key_label_alt or pad_label in place.
// launcher_binds_refresh repeats this for every player, and setters in the sibling facade files
// call one of the two when a change may reach beyond a single row. The NES camera keys belong to
// no player, so they have a refresh of their own.
constexpr int kPsxButtons = 24;
constexpr int kN64Inputs = 18;
constexpr int kNesButtons = 8;
constexpr int kGenesisButtons = 12;
constexpr int kGbButtons = 8;

// Both keyboard slots are looked up by player number, but the pad row is looked up by the player's
// pad_guid in a separate file. Two players holding the same guid therefore show the same pad
// labels.
void show_psx(LauncherModel& m, int p) {
    const std::string path = binding_file("keybinds.ini");
    const std::string pads = psx_pad_file();
    for (int b = 0; b < kPsxButtons; ++b) {
        const auto button = static_cast<unsigned>(b);
        set_key_label(m.key_label[p][b],
                      snt_psx_binds_get_slot(path.c_str(), static_cast<unsigned>(p), button, 0));
        set_key_label(m.key_label_alt[p][b],
                      snt_psx_binds_get_slot(path.c_str(), static_cast<unsigned>(p), button, 1));
        snt_psx_pad_binds_label(pads.c_str(), m.settings.pad_guid[p], b, m.pad_label[p][b],
                                LAUNCHER_LABEL_CHARS);
    }
}

// The keyboard half reads device 0, slot 0, whatever the player, so every player's key_label rows
// come out alike. Only pad_label differs, since it follows the player's guid.
void show_n64(LauncherModel& m, int p) {
    const std::string path = binding_file("input.cfg");
    const std::string pads = n64_pad_file();
    for (int i = 0; i < kN64Inputs; ++i) {
        int kind = 0;
        // Kind 0 with code -1 is the unbound pair, the same one n64_device_binding writes.
        // Presetting it gives the label call defined values even if the getter leaves them alone.
        int code = -1;
        snt_n64_binds_get(path.c_str(), 0, static_cast<unsigned>(i), 0, &kind, &code);
        snt_n64_binds_label(static_cast<unsigned>(kind), code, m.key_label[p][i], LAUNCHER_LABEL_CHARS);
        snt_n64_pad_binds_source(pads.c_str(), m.settings.pad_guid[p], i, m.pad_label[p][i],
                                 LAUNCHER_LABEL_CHARS);
    }
}

void show_nes(LauncherModel& m, int p) {
    const std::string path = binding_file("keybinds.ini");
    for (int b = 0; b < kNesButtons; ++b)
        set_key_label(m.key_label[p][b],
                      snt_nes_binds_get(path.c_str(), static_cast<unsigned>(p), static_cast<unsigned>(b)));
}

void show_genesis(LauncherModel& m, int p) {
    const std::string path = binding_file("settings.ini");
    for (int b = 0; b < kGenesisButtons; ++b) {
        const auto player = static_cast<unsigned>(p);
        const auto button = static_cast<unsigned>(b);
        set_key_label(m.key_label[p][b], snt_genesis_binds_get_key(path.c_str(), player, button));
        // Genesis pad bindings are kept by player and button in the same file as the keys, not by
        // guid. The store hands back the raw triple and the text is built by
        // set_genesis_pad_label, where kind 0 reads as unbound.
        int kind = 0, code = 0, value = 0;
        snt_genesis_binds_get_pad(path.c_str(), player, button, &kind, &code, &value);
        set_genesis_pad_label(m.pad_label[p][b], kind, code, value);
    }
}

// The store calls take no player, so only row 0 of the model is ever filled.
void show_gb(LauncherModel& m) {
    const std::string path = binding_file("runtime_prefs.ini");
    for (int b = 0; b < kGbButtons; ++b) {
        set_key_label(m.key_label[0][b], snt_gb_binds_get_slot(path.c_str(), static_cast<unsigned>(b), 0));
        set_key_label(m.key_label_alt[0][b],
                      snt_gb_binds_get_slot(path.c_str(), static_cast<unsigned>(b), 1));
    }
}

// Turns page order into store order: with kGbaKbIndex, row 4 (A) reads store index 0 and row 6 (L)
// reads index 4. The store counts players from 1, the label rows from 0. `count` must not exceed
// the length of `rows`.
void show_generic(LauncherModel& m, int player, const int* rows, int count) {
    for (int b = 0; b < count; ++b)
        set_key_label(m.key_label[player - 1][b],
                      sornet_keybinds_get_button(player, static_cast<unsigned>(rows[b])));
}

}  // namespace

extern "C" {

void reload_player_display(LauncherModel* model, int player) {
    // The range test has to come before `p` is used as an index into the model's per-player
    // arrays.
    if (model == nullptr || player < 1 || player > LAUNCHER_MAX_PLAYERS) return;
    LauncherModel& m = *model;
    const int p = player - 1;
    switch (console_of(m)) {
        case Console::psx:
            show_psx(m, p);
            break;
        case Console::n64:
            show_n64(m, p);
            break;
        case Console::nes:
            show_nes(m, p);
            break;
        case Console::genesis:
            show_genesis(m, p);
            break;
        case Console::gb:
            // Players beyond a store's limit, one here and two for the generic keyboard store,
            // keep whatever labels they had; nothing is cleared.
            if (player == 1) show_gb(m);
            break;
        case Console::gba:
            if (player <= 2) show_generic(m, player, kGbaKbIndex, kGbaButtons);
            break;
        case Console::snes:
            if (player <= 2) {
                show_generic(m, player, kKbIndexSnes, kGenericButtons);
                refresh_snes_pad_labels(m, p);
            }
            break;
        case Console::generic:
            if (player <= 2) show_generic(m, player, kKbIndexSnes, kGenericButtons);
            break;
    }
}

void launcher_binds_refresh(LauncherModel* model) {
    for (int player = 1; player <= LAUNCHER_MAX_PLAYERS; ++player) reload_player_display(model, player);
}

void launcher_binds_refresh_camera(LauncherModel* model) {
    // The console test lets launcher_binds_load call this for any console without checking first.
    if (model == nullptr || console_of(*model) != Console::nes) return;
    const std::string path = binding_file("keybinds.ini");
    for (int i = 0; i < LAUNCHER_CAMERA_ACTIONS; ++i)
        set_key_label(model->camera_label[i],
                      snt_nes_camera_bind_get(path.c_str(), static_cast<unsigned>(i)));
}

}  // extern "C"
