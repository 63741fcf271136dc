#pragma once
// Drives one drawing function in the window-less ImGui context frame by
// frame, with the item record on: finds the items of the last frame by
// label and clicks them with the mouse state a real click leaves (hover,
// press, release over three frames). The drawing runs inside a borderless
// child of a chosen size, so the panel gets exactly that width.

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

#include "launcher_ui/widgets/item_probe.h"
#include "support/imgui_frame.h"

namespace halvex::launcher_ui::test {

class PanelDriver {
public:
    explicit PanelDriver(float width = 1100.0f, float height = 880.0f) : ui(width + 64.0f, height + 64.0f) {
        probe_set_enabled(true);
        host_ = ImVec2(width, height);
    }
    ~PanelDriver() { probe_set_enabled(false); }

    void set_host_size(float width, float height) { host_ = ImVec2(width, height); }

    void frame(const std::function<void()>& draw) {
        probe_begin_frame();
        ui.begin();
        ImGui::BeginChild("host", host_, false);
        draw();
        ImGui::EndChild();
        ui.end();
        probe_end_frame();
    }
    void frames(int n, const std::function<void()>& draw) {
        for (int i = 0; i < n; ++i) frame(draw);
    }

    // The n-th item (0-based) of the last frame with that label, or null.
    static const ProbeItem* find(const std::string& label, int n = 0) {
        for (const ProbeItem& item : probe_items()) {
            if (item.label == label && n-- == 0) return &item;
        }
        return nullptr;
    }
    // The item of the last frame made with that ImGui label (id), or null.
    static const ProbeItem* find_id(const std::string& id) {
        for (const ProbeItem& item : probe_items()) {
            if (item.id == id) return &item;
        }
        return nullptr;
    }
    static std::vector<std::string> labels_of(const std::string& id) {
        std::vector<std::string> out;
        for (const ProbeItem& item : probe_items())
            if (item.id == id) out.push_back(item.label);
        return out;
    }

    // Clicks the n-th item with that label (mouse button 0, or 1 for a
    // right click); false when it is not there.
    bool click(const std::string& label, const std::function<void()>& draw, int n = 0, int button = 0) {
        settle(draw);
        return press(find(label, n), draw, button);
    }
    // The same for the item made with that ImGui label.
    bool click_id(const std::string& id, const std::function<void()>& draw, int button = 0) {
        settle(draw);
        return press(find_id(id), draw, button);
    }
    bool press(const ProbeItem* item, const std::function<void()>& draw, int button) {
        if (item == nullptr) return false;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2((item->min.x + item->max.x) * 0.5f, (item->min.y + item->max.y) * 0.5f);
        frame(draw);
        io.MouseDown[button] = true;
        frame(draw);
        io.MouseDown[button] = false;
        frame(draw);
        // A popup opened by the click is laid out in the frame after it appears.
        frame(draw);
        return true;
    }
    // Moves the mouse over an item and draws `n` frames.
    bool hover(const std::string& label, const std::function<void()>& draw, int n = 2) {
        settle(draw);
        return hover_item(find(label), draw, n);
    }
    bool hover_id(const std::string& id, const std::function<void()>& draw, int n = 2) {
        settle(draw);
        return hover_item(find_id(id), draw, n);
    }
    bool hover_item(const ProbeItem* item, const std::function<void()>& draw, int n) {
        if (item == nullptr) return false;
        ImGui::GetIO().MousePos =
            ImVec2((item->min.x + item->max.x) * 0.5f, (item->min.y + item->max.y) * 0.5f);
        frames(n, draw);
        return true;
    }

    HeadlessImGui ui;

private:
    // Windows that fit their contents (and are centred by their size) take
    // their place a frame after their contents change.
    void settle(const std::function<void()>& draw) { frames(2, draw); }

    ImVec2 host_;
};

}  // namespace halvex::launcher_ui::test
