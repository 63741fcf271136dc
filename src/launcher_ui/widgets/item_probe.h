#pragma once
// A record of the interactive items the last frame drew, for the test
// harness: each item's label, rectangle and enabled state, and the tooltip
// shown for it. Dear ImGui keeps no list of items, so the launcher's widget
// helpers note theirs here; the record is kept only while a harness has
// switched it on, and costs one test otherwise. User-interface thread only.

#include <imgui.h>

#include <string>
#include <vector>

namespace halvex::launcher_ui {

struct ProbeItem {
    std::string label;   // the text shown (without a "##" suffix)
    std::string id;      // the ImGui label the item was made with
    std::string window;  // the name of the window it is in
    ImVec2 min;          // rectangle in logical window coordinates
    ImVec2 max;
    bool enabled = true;  // not inside a disabled scope
    bool hovered = false;
    std::string tooltip;  // the tooltip shown for it in this frame
};

void probe_set_enabled(bool on);
bool probe_enabled();
// Start and end of a frame's record (the frame loop calls them around the
// frame's drawing).
void probe_begin_frame();
void probe_end_frame();
// Notes the last submitted item under `id` (its ImGui label).
void probe_last_item(const char* id);
// Notes the last submitted item with a display label other than its id.
void probe_last_item(const char* id, const char* label);
// Attaches a tooltip text to the item noted last.
void probe_tooltip(const char* text);
// The items of the last completed frame.
const std::vector<ProbeItem>& probe_items();
// Frames completed since the record was switched on.
int probe_frame_count();

}  // namespace halvex::launcher_ui
