/*
 * Draws a two-item combo whose current item follows the model's Transfer Pak flag for the port,
 * and flips that flag when the other item is picked.
 */
#include "launcher_ui/panels/pak_kind_picker.h"

#include <imgui.h>

#include "launcher/model/model_api.h"
#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/text.h"

namespace halvex::launcher_ui {

namespace {

constexpr const char* kPakKindLabels[] = {"None", "Transfer Pak"};

}  // namespace

void pak_kind_picker(LauncherModel* model, int port, float width) {
    if (model == nullptr) return;
    const int current = launcher_model_tpak_enabled(model, port) ? 1 : 0;
    // This scope is the same for every port, so two pickers in one window need a further ID from
    // the caller; each player card has its own child window.
    ImGui::PushID("pak");
    ImGui::SetNextItemWidth(width);
    // An open combo's popup window replaces the last item, so the closed
    // combo alone is noted.
    if (!ImGui::BeginCombo("##pakkind", i18n(kPakKindLabels[current]))) {
        probe_last_item("##pakkind", "Pak combo");
    } else {
        for (int kind = 0; kind < 2; ++kind) {
            // The model offers a toggle here, not a setter: without the last test, picking the
            // item already chosen would switch it off or on.
            if (ImGui::Selectable(i18n(kPakKindLabels[kind]), kind == current) && kind != current)
                launcher_model_toggle_tpak(model, port);
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
}

}  // namespace halvex::launcher_ui
