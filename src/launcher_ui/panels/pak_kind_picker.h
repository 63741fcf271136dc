#pragma once
// The pak combo of one controller port ("None" or "Transfer Pak"), placed on
// the player cards and the controller page of profiles with controller paks.

#include "launcher/model/launcher_model.h"

namespace halvex::launcher_ui {

void pak_kind_picker(LauncherModel* model, int port, float width);

}  // namespace halvex::launcher_ui
