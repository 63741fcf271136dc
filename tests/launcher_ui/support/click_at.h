#pragma once
// A click at an item's centre by its ImGui id, for items whose shown label
// repeats or is empty (combos, sliders, text fields): mouse motion, press and
// release as SDL events, one frame after each.

#include <SDL.h>

#include <string>

#include "support/ui_harness.h"

namespace halvex::launcher_ui::test {

// The item of the last frame whose ImGui id is `id`, or null.
inline const ProbeItem* item_by_id(const std::string& id) {
    for (const ProbeItem& item : probe_items()) {
        if (item.id == id) return &item;
    }
    return nullptr;
}

// Clicks at `fx` of the item's width (0.5: the centre). False when no item
// has that id.
inline bool click_id(UiHarness& ui, const std::string& id, float fx = 0.5f) {
    const ProbeItem* item = item_by_id(id);
    if (item == nullptr) return false;
    const float s = ui.platform.mouse_scale > 0.0f ? ui.platform.mouse_scale : 1.0f;
    const int x = static_cast<int>((item->min.x + (item->max.x - item->min.x) * fx) * s);
    const int y = static_cast<int>((item->min.y + item->max.y) * 0.5f * s);
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = SDL_GetWindowID(ui.platform.window);
    move.motion.x = x;
    move.motion.y = y;
    SDL_PushEvent(&move);
    ui.frames(1);
    for (const Uint32 type : {Uint32{SDL_MOUSEBUTTONDOWN}, Uint32{SDL_MOUSEBUTTONUP}}) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = SDL_GetWindowID(ui.platform.window);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
        ui.frames(1);
    }
    return true;
}

}  // namespace halvex::launcher_ui::test
