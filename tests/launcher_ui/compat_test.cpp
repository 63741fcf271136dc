// The helpers that stand in for later Dear ImGui releases, in a window-less
// 1.86 context.

#include <gtest/gtest.h>

#include <cstring>

#include "launcher_ui/compat/imgui_compat.h"
#include "support/imgui_frame.h"

using namespace halvex::launcher_ui;
using halvex::launcher_ui::test::HeadlessImGui;

namespace {

// Drives each compat helper through whole ImGui frames, with one HeadlessImGui object per test.
// Input goes into ImGuiIO around gui.begin(), the helper is called between begin() and end(), and
// the result is kept from several frames, because focus, hover time and child heights depend on
// earlier frames. The font test draws nothing: it checks return values and the global font scale
// directly.
class Compat : public ::testing::Test {
protected:
    HeadlessImGui gui;
};

TEST_F(Compat, AutoHeightChildTakesItsContentsHeightFromTheLastFrame) {
    float heights[3] = {};
    for (int frame = 0; frame < 3; ++frame) {
        gui.begin();
        compat::begin_auto_height_child("box", 300.0f, true);
        for (int i = 0; i < 5; ++i) ImGui::TextUnformatted("line");
        compat::end_auto_height_child();
        heights[frame] = ImGui::GetItemRectSize().y;
        gui.end();
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    // Five lines have four gaps between them, and the window padding counts twice, above and
    // below.
    const float content =
        5 * ImGui::GetTextLineHeight() + 4 * style.ItemSpacing.y + 2 * style.WindowPadding.y;
    EXPECT_LT(heights[0], content);  // first frame: one line's height
    EXPECT_FLOAT_EQ(heights[1], content);
    EXPECT_FLOAT_EQ(heights[2], content);
}

TEST_F(Compat, DigitsOnlyField) {
    char port[16] = "";
    ImGuiIO& io = ImGui::GetIO();
    for (int frame = 0; frame < 6; ++frame) {
        // The text is queued three frames after the focus request, when the field is active. Of
        // "7a7.7-8+" only 7, 7, 7 and 8 may stay, so the filter is stricter than a decimal one,
        // which would let ".", "-" and "+" through.
        if (frame == 4) io.AddInputCharactersUTF8("7a7.7-8+");
        gui.begin();
        // Focus goes to the next widget submitted, so this has to come before the field.
        if (frame == 1) ImGui::SetKeyboardFocusHere();
        compat::input_text_digits("Port", port, sizeof port);
        gui.end();
    }
    EXPECT_STREQ(port, "7778");
}

TEST_F(Compat, TooltipWaitsForTheNormalHoverDelay) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(40.0f, 40.0f);
    io.DeltaTime = 0.1f;
    int first_due = -1;
    for (int frame = 0; frame < 10; ++frame) {
        if (frame == 6) io.MousePos = ImVec2(500.0f, 500.0f);  // leaves: the timer starts again
        if (frame == 7) io.MousePos = ImVec2(40.0f, 40.0f);
        gui.begin();
        ImGui::SetCursorScreenPos(ImVec2(20.0f, 20.0f));
        ImGui::Button("target", ImVec2(100.0f, 40.0f));
        const bool due = compat::item_hovered_for(compat::kHoverDelayNormal);
        // Keeps the first due frame only; later hovered frames must not overwrite it.
        if (due && first_due < 0) first_due = frame;
        if (frame == 8) {
            EXPECT_FALSE(due) << "only 0.1 s since the mouse came back";
        }
        gui.end();
    }
    // Hovered from frame 1 (the frame after the mouse arrives): 0.4 s later.
    EXPECT_GE(first_due, 4);
    EXPECT_LE(first_due, 5);
}

TEST_F(Compat, TextLinkClicks) {
    ImGuiIO& io = ImGui::GetIO();
    bool clicked = false;
    for (int frame = 0; frame < 5; ++frame) {
        io.MousePos = ImVec2(30.0f, 30.0f);
        // Down in frame 2 alone, so the press falls in frame 2 and the release in frame 3.
        io.MouseDown[0] = frame == 2;
        gui.begin();
        ImGui::SetCursorScreenPos(ImVec2(20.0f, 20.0f));
        // Accumulated over the frames, since a click is not reported again in the later ones.
        clicked |= compat::text_link("https://example.org");
        gui.end();
    }
    EXPECT_TRUE(clicked);
}

TEST_F(Compat, FontsAtDensity) {
    EXPECT_FLOAT_EQ(compat::raster_px(18.0f, 2.0f), 36.0f);
    // A density of 0 counts as 1, so 18 stays 18.
    EXPECT_FLOAT_EQ(compat::raster_px(18.0f, 0.0f), 18.0f);
    compat::set_font_density(2.0f);
    // The inverse of the density: a font rasterized at 36 px is still laid out at 18.
    EXPECT_FLOAT_EQ(ImGui::GetIO().FontGlobalScale, 0.5f);
    compat::set_font_density(-1.0f);
    EXPECT_FLOAT_EQ(ImGui::GetIO().FontGlobalScale, 1.0f);
}

}  // namespace
