#pragma once
// A launcher model with every field zero but the console profile and the
// player count: the start of the window-less page and panel tests, which set
// the few fields they need themselves.

#include <cstring>
#include <memory>

#include "launcher/model/model_api.h"

namespace halvex::launcher_ui::test {

inline std::unique_ptr<LauncherModel> blank_model(const SystemProfile* profile, int players) {
    auto m = std::make_unique<LauncherModel>();
    std::memset(m.get(), 0, sizeof *m);
    m->profile = profile;
    m->player_count = players;
    return m;
}

}  // namespace halvex::launcher_ui::test
