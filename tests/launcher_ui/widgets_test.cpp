// The shared drawing helpers and the asset path rule, in a window-less
// ImGui context.

#include "launcher_ui/widgets/widgets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher_ui/widgets/item_probe.h"
#include "support/imgui_frame.h"

using namespace halvex::launcher_ui;
using halvex::launcher_ui::test::HeadlessImGui;

namespace {

struct AssetCase {
    const char* base;  // null: SDL's own base path is not used here
    const char* path;
    const char* expected;
};

TEST(Asset, AbsoluteRelativeAndBasePaths) {
    const AssetCase cases[] = {
        {"D:\\Games\\", "C:\\Games\\Tidewake\\rom.gba", "C:/Games/Tidewake/rom.gba"},
        {"D:\\Games\\", "assets/img/flags.png", "D:/Games/assets/img/flags.png"},
        {"/opt/tidewake", "assets\\img\\pad.tga", "/opt/tidewake/assets/img/pad.tga"},
        {"/opt/tidewake/", "/etc/x", "/etc/x"},
        {"/opt/tidewake/", "\\share\\x", "/share/x"},
        {"", "assets/img/flags.png", "assets/img/flags.png"},  // no base path: unchanged
        {"/opt/tidewake/", "", "/opt/tidewake/"},              // the folder itself
        {"/opt/tidewake/", nullptr, "/opt/tidewake/"},
        {"/opt/t", "c:", "/opt/t/c:"},  // too short for a drive path
    };
    for (const AssetCase& c : cases) {
        set_asset_base(c.base);
        EXPECT_EQ(asset(c.path), c.expected) << (c.path != nullptr ? c.path : "(null)");
    }
    set_asset_base(nullptr);
}

class Widgets : public ::testing::Test {
protected:
    HeadlessImGui gui;
    char out[64]{};
};

TEST_F(Widgets, ElideLeftKeepsTheLongestFittingTail) {
    gui.begin();
    const std::string path = "/home/player/games/handheld/collection/Tidewake (USA, Europe).gba";
    const float tail_width = ImGui::CalcTextSize(
                                 "\xE2\x80\xA6"
                                 "Europe).gba")
                                 .x;
    elide_left(path.c_str(), tail_width + 0.5f, out, sizeof out);
    EXPECT_STREQ(out,
                 "\xE2\x80\xA6"
                 "Europe).gba");

    elide_left("short", 500.0f, out, sizeof out);  // fits: unchanged
    EXPECT_STREQ(out, "short");
    elide_left(path.c_str(), 1.0f, out, sizeof out);  // nothing fits but the ellipsis
    EXPECT_STREQ(out, "\xE2\x80\xA6");
    elide_left(nullptr, 10.0f, out, sizeof out);
    EXPECT_STREQ(out, "");
    gui.end();
}

TEST_F(Widgets, ElideLeftStepsByWholeCharacters) {
    gui.begin();
    // Two-byte characters: every candidate starts on a character, never
    // inside one.
    const std::string text = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";  // 8 x é
    for (float w = 1.0f; w < ImGui::CalcTextSize(text.c_str()).x; w += 1.0f) {
        elide_left(text.c_str(), w, out, sizeof out);
        const std::string got = out;
        ASSERT_EQ(got.rfind("\xE2\x80\xA6", 0), 0u) << w;
        const std::string tail = got.substr(3);
        ASSERT_EQ(tail.size() % 2, 0u) << "cut inside a character at width " << w;
    }
    // A small output buffer cuts on a character boundary too.
    char small[6];
    elide_left(text.c_str(), 1000.0f, small, sizeof small);
    EXPECT_STREQ(small, "\xC3\xA9\xC3\xA9");
    gui.end();
}

TEST_F(Widgets, ElideLeftOnATailLongerThanItsBuffer) {
    gui.begin();
    // 400 bytes: the first candidates do not fit the 320-byte buffer and are
    // skipped, never cut into something that is not a tail.
    std::string text(400, 'a');
    text += "END";
    char big[512];
    elide_left(text.c_str(),
               ImGui::CalcTextSize("\xE2\x80\xA6"
                                   "aaEND")
                       .x +
                   0.5f,
               big, sizeof big);
    EXPECT_STREQ(big,
                 "\xE2\x80\xA6"
                 "aaEND");
    gui.end();
}

TEST_F(Widgets, ImageFitKeepsTheAspect) {
    gui.begin();
    image_fit(LauncherTexture{7, 200, 100}, 240.0f, 20.0f);
    EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, 40.0f);
    EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, 20.0f);
    image_fit(LauncherTexture{0, 200, 100}, 240.0f, 20.0f);  // not loaded: the box is kept
    EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, 240.0f);
    EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, 20.0f);
    gui.end();
}

TEST_F(Widgets, DisabledCallToActionIsNeverPressedOrHovered) {
    probe_set_enabled(true);
    ImGuiIO& io = ImGui::GetIO();
    // Frame 1 places the buttons; then the mouse presses and releases on each.
    bool pressed[2] = {false, false};
    for (int frame = 0; frame < 6; ++frame) {
        const bool over_on = frame >= 1 && frame <= 2;
        const bool over_off = frame >= 3;
        io.MousePos = over_on ? ImVec2(100, 60) : over_off ? ImVec2(100, 160) : ImVec2(-1, -1);
        io.MouseDown[0] = frame == 1 || frame == 3;
        gui.begin();
        probe_begin_frame();
        ImGui::SetCursorPos(ImVec2(20, 40));
        pressed[0] |= neon_cta("##on", "PLAY", ImVec2(210, 46), true, true);
        ImGui::SetCursorPos(ImVec2(20, 140));
        pressed[1] |= neon_cta("##off", "PLAY", ImVec2(210, 46), false, true);
        probe_end_frame();
        gui.end();
        if (frame == 4) {
            ASSERT_EQ(probe_items().size(), 2u);
            EXPECT_EQ(probe_items()[0].label, "PLAY");
            EXPECT_TRUE(probe_items()[0].enabled);
            EXPECT_FALSE(probe_items()[1].enabled);
            EXPECT_FALSE(probe_items()[1].hovered && probe_items()[1].enabled);
        }
    }
    EXPECT_TRUE(pressed[0]);
    EXPECT_FALSE(pressed[1]);
    probe_set_enabled(false);
}

}  // namespace
