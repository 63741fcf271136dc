// Gamepad bindings through the console's pad store, with the label row they change.

#include "launcher/binds/genesis_binds.h"
#include "launcher/binds/n64_binds.h"
#include "launcher/binds/psx_binds.h"
#include "launcher/facade/binds_facade.h"
#include "launcher/facade/facade_common.h"

using namespace halvex::launcher;
using namespace halvex::launcher::facade;

namespace {

// Stores one gamepad binding and updates the one label row it belongs to, with no wider refresh.
// PSX and N64 mappings are keyed by the controller's guid, Genesis ones by player, and SNES ones
// are handed to snes_gamepad_set_button. An N64 binding is written twice, once to the pad's own
// mapping and once, translated by n64_device_binding, to the input config.
constexpr int kPsxButtons = 24;
constexpr int kN64Inputs = 18;
constexpr int kGenesisButtons = 12;
constexpr int kKindButton = 1;
constexpr int kKindAxis = 2;

// The Nintendo 64 input config's gamepad-device form of a pad binding:
// kind 2 a controller button, 3 / 4 an axis pushed positive / negative.
void n64_device_binding(int kind, int code, int value, int& kind_out, int& code_out) {
    // Button 5 (kind 1, code 5) becomes kind 2, code 5. Axis 1 pushed to -32768 (kind 2, code 1)
    // becomes kind 4, code 1. The two numberings overlap, so a kind must not be passed on
    // untranslated.
    if (kind == kKindButton) {
        kind_out = 2;
        code_out = code;
    } else if (kind == kKindAxis) {
        // A value of 0 counts as the positive direction.
        kind_out = value >= 0 ? 3 : 4;
        code_out = code;
    } else {
        // Every other kind, the clearing kind 0 included, yields the unbound pair.
        kind_out = 0;
        code_out = -1;
    }
}

}  // namespace

extern "C" void launcher_binds_set_pad_button(LauncherModel* model, int player, int button, int kind,
                                              int code, int value) {
    // Negative buttons are refused once for all consoles, before the casts to unsigned; the upper
    // bounds differ and are tested in the cases.
    if (model == nullptr || player < 1 || player > LAUNCHER_MAX_PLAYERS || button < 0) return;
    LauncherModel& m = *model;
    const int p = player - 1;
    const char* guid = m.settings.pad_guid[p];
    switch (console_of(m)) {
        case Console::psx: {
            // Without a guid there is nothing to key the mapping on, so the request is dropped.
            if (button >= kPsxButtons || guid[0] == '\0') return;
            const std::string pads = psx_pad_file();
            snt_psx_pad_binds_set(pads.c_str(), guid, button, kind, code, value);
            // Remembered under its current name; -1 keeps its dead zone.
            snt_psx_pad_binds_remember(pads.c_str(), guid, m.pad_name[p], -1);
            // The label is read after the write, so the row shows the binding as the store now
            // holds it.
            snt_psx_pad_binds_label(pads.c_str(), guid, button, m.pad_label[p][button], LAUNCHER_LABEL_CHARS);
            return;
        }
        case Console::n64: {
            if (button >= kN64Inputs || guid[0] == '\0') return;
            const std::string pads = n64_pad_file();
            snt_n64_pad_binds_set(pads.c_str(), guid, button, kind, code, value);
            snt_n64_pad_binds_remember(pads.c_str(), guid, m.pad_name[p], -1);
            // The runner reads the pad device of "input.cfg"; it follows the pad's mapping.
            int device_kind = 0, device_code = -1;
            n64_device_binding(kind, code, value, device_kind, device_code);
            // Device 1, slot 0 is the gamepad device's first slot. The call takes no player, so a
            // binding set for any player lands in the same entry.
            snt_n64_binds_set(binding_file("input.cfg").c_str(), 1, static_cast<unsigned>(button), 0,
                              device_kind, device_code);
            snt_n64_pad_binds_source(pads.c_str(), guid, button, m.pad_label[p][button],
                                     LAUNCHER_LABEL_CHARS);
            return;
        }
        case Console::snes:
            if (player <= 2)
                snes_gamepad_set_button(model, p, static_cast<unsigned>(button), kind, code, value);
            return;
        case Console::genesis:
            if (player > 2 || button >= kGenesisButtons) return;
            snt_genesis_binds_set_pad(binding_file("settings.ini").c_str(), static_cast<unsigned>(p),
                                      static_cast<unsigned>(button), kind, code, value);
            // The text is built from the arguments, without reading the store again.
            set_genesis_pad_label(m.pad_label[p][button], kind, code, value);
            return;
        default:
            return;
    }
}
