#pragma once
// Frames of a window-less ImGui context with the item probe on: a test's
// drawing function runs inside one full-size window each frame, and the
// mouse and typed characters are fed to ImGui's input state by hand.

#include <imgui.h>

#include <functional>
#include <string>

#include "launcher_ui/widgets/item_probe.h"
#include "support/imgui_frame.h"

namespace halvex::launcher_ui::test {

class HeadlessClicks {
public:
    explicit HeadlessClicks(float width = 1100.0f, float height = 800.0f) : gui(width, height) {
        probe_set_enabled(true);
    }
    ~HeadlessClicks() { probe_set_enabled(false); }

    void frame() {
        probe_begin_frame();
        gui.begin();
        if (draw) draw();
        gui.end();
        probe_end_frame();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }

    // The first item of the last frame whose label (or, with `by_id`, ImGui
    // label) is `label`; null when none.
    const ProbeItem* find(const std::string& label, bool by_id = false) const {
        for (const ProbeItem& item : probe_items()) {
            if ((by_id ? item.id : item.label) == label) return &item;
        }
        return nullptr;
    }
    // Whether some item's shown text contains `text`.
    bool shows(const std::string& text) const {
        for (const ProbeItem& item : probe_items()) {
            if (item.label.find(text) != std::string::npos) return true;
        }
        return false;
    }

    // Mouse down and up at a point, a frame for each step.
    void click_at(ImVec2 p) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = p;
        frame();
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
    }
    // Clicks the centre of the item labelled `label` (found in a fresh
    // frame, so what the last click changed is laid out); false when none.
    bool click(const std::string& label, bool by_id = false) {
        frame();
        const ProbeItem* item = find(label, by_id);
        if (item == nullptr) return false;
        click_at(ImVec2((item->min.x + item->max.x) * 0.5f, (item->min.y + item->max.y) * 0.5f));
        return true;
    }
    void hover(const std::string& label) {
        const ProbeItem* item = find(label);
        if (item == nullptr) return;
        ImGui::GetIO().MousePos =
            ImVec2((item->min.x + item->max.x) * 0.5f, (item->min.y + item->max.y) * 0.5f);
        frames(2);
    }
    // Characters typed into the active field, in one frame.
    void type(const char* text) {
        for (const char* c = text; *c != '\0'; ++c)
            ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(*c));
        frame();
    }
    // A click on an empty spot: the active field loses focus.
    void click_away() {
        click_at(ImVec2(ImGui::GetIO().DisplaySize.x - 4.0f, ImGui::GetIO().DisplaySize.y - 4.0f));
    }

    HeadlessImGui gui;
    std::function<void()> draw;
};

}  // namespace halvex::launcher_ui::test
