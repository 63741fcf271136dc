#pragma once
// A zero-filled launcher model on the heap, for the settings operations that
// touch no file: the state a page sees before any capability is offered.

#include <cstring>
#include <memory>

#include "launcher/model/model_api.h"

namespace halvex::launcher::test {

inline std::unique_ptr<LauncherModel> plain_model() {
    auto model = std::make_unique<LauncherModel>();
    std::memset(model.get(), 0, sizeof *model);
    return model;
}

}  // namespace halvex::launcher::test
