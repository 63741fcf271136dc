/*
 * Collects widget records in one list while a frame is drawn and publishes them by swapping that
 * list with the finished one at frame end. Readers therefore see a whole frame, never a half-built
 * one.
 */
#include "launcher_ui/widgets/item_probe.h"

#include <imgui_internal.h>

#include <cstring>

namespace halvex::launcher_ui {

namespace {

bool s_on = false;
std::vector<ProbeItem> s_building;
std::vector<ProbeItem> s_last;
int s_frames = 0;

std::string shown_text(const char* id) {
    const char* end = std::strstr(id, "##");
    return end != nullptr ? std::string(id, end) : std::string(id);
}

}  // namespace

// Switching either way drops both lists and restarts the count, so no record from an earlier
// session survives.
void probe_set_enabled(bool on) {
    s_on = on;
    s_building.clear();
    s_last.clear();
    s_frames = 0;
}

bool probe_enabled() {
    return s_on;
}

void probe_begin_frame() {
    s_building.clear();
}

void probe_end_frame() {
    if (s_on) {
        // After the swap s_building holds the older frame, which the clear below discards.
        s_last.swap(s_building);
        ++s_frames;
    }
    s_building.clear();
}

void probe_last_item(const char* id) {
    // Keeps the part before "##" as the label: "Save##slot1" is recorded as "Save".
    if (s_on && id != nullptr) probe_last_item(id, shown_text(id).c_str());
}

// Must run straight after the widget, because ImGui's last-item data is overwritten by the next
// one submitted.
void probe_last_item(const char* id, const char* label) {
    if (!s_on || id == nullptr) return;
    const ImGuiContext& g = *GImGui;
    ProbeItem item;
    item.id = id;
    item.label = label != nullptr ? label : "";
    item.window = g.CurrentWindow != nullptr ? g.CurrentWindow->Name : "";
    item.min = g.LastItemData.Rect.Min;
    item.max = g.LastItemData.Rect.Max;
    item.enabled = (g.LastItemData.InFlags & ImGuiItemFlags_Disabled) == 0;
    item.hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    s_building.push_back(std::move(item));
}

void probe_tooltip(const char* text) {
    if (s_on && text != nullptr && !s_building.empty()) s_building.back().tooltip = text;
}

const std::vector<ProbeItem>& probe_items() {
    return s_last;
}

int probe_frame_count() {
    return s_frames;
}

}  // namespace halvex::launcher_ui
