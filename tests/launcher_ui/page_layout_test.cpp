// The dashboard and the settings page as the window sizes a user meets lay
// them out: every panel starts at its column's left edge and top, and ends
// inside the column, and the game panel's rows (down to the save row) fit
// without scrolling. Drawn by the real frame loop on a hidden window.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/ui_harness.h"

using halvex::launcher_ui::test::UiHarness;

namespace {

struct WindowSize {
    int w;
    int h;
};

void PrintTo(const WindowSize& s, std::ostream* os) {
    *os << s.w << "x" << s.h;
}

// The launcher's own size and a common laptop screen.
constexpr WindowSize kSizes[] = {{1100, 880}, {1366, 768}};

ImGuiWindow* named(const char* id) {
    ImGuiWindow* w = UiHarness::window_named(id);
    EXPECT_NE(w, nullptr) << "no window \"" << id << "\"";
    return w;
}

float right(const ImGuiWindow* w) {
    return w->Pos.x + w->Size.x;
}

float bottom(const ImGuiWindow* w) {
    return w->Pos.y + w->Size.y;
}

// The panel lies in the column and starts at its left edge (and its top for
// the column's first panel).
void expect_in_column(const char* panel_id, const char* column_id, bool first) {
    SCOPED_TRACE(std::string(panel_id) + " in " + column_id);
    const ImGuiWindow* panel = named(panel_id);
    const ImGuiWindow* column = named(column_id);
    if (panel == nullptr || column == nullptr) return;
    EXPECT_FLOAT_EQ(panel->Pos.x, column->Pos.x);
    if (first) {
        EXPECT_FLOAT_EQ(panel->Pos.y, column->Pos.y);
    }
    EXPECT_GE(panel->Pos.y, column->Pos.y);
    EXPECT_LE(right(panel), right(column));
    EXPECT_LE(bottom(panel), bottom(column));
}

class PageLayout : public ::testing::TestWithParam<WindowSize> {
protected:
    UiHarness ui;
    void SetUp() override {
        if (!ui.open(GetParam().w, GetParam().h))
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
        ui.init_gba(true, true);
        save_path = ui.dir.write("Tidewake.sav", std::string(32768, '\xFF'));
        ui.model->has_save_path = 1;
        ui.model->save_path = save_path.c_str();
        ui.start();
    }
    std::string save_path;
};

TEST_P(PageLayout, DashboardPanelsFitTheirColumns) {
    ui.frames(3);
    ASSERT_EQ(ui.platform.width, GetParam().w);
    expect_in_column("game", "dash_l", true);
    expect_in_column("dash_l", "body", true);
    expect_in_column("player0", "dash_r", true);
    const ImGuiWindow* game = named("game");
    const ImGuiWindow* card = named("player0");
    const ImGuiWindow* body = named("body");
    ASSERT_TRUE(game != nullptr && card != nullptr && body != nullptr);
    EXPECT_FLOAT_EQ(card->Pos.y, game->Pos.y) << "the two panels share their top";
    EXPECT_LE(right(card), right(body));

    // The game panel shows all of its rows: nothing to scroll, and the save
    // row's buttons inside its frame.
    EXPECT_EQ(game->ScrollMax.y, 0.0f);
    for (const char* label : {"Import", "Clear"}) {
        const halvex::launcher_ui::ProbeItem* item = ui.find(label);
        ASSERT_NE(item, nullptr) << label;
        EXPECT_LE(item->max.y, bottom(game) - game->WindowPadding.y + 1.0f) << label;
        EXPECT_LE(item->max.x, right(game)) << label;
    }
}

TEST_P(PageLayout, SettingsPanelsLineUpInTwoColumns) {
    launcher_model_set_view(ui.model.get(), LAUNCHER_VIEW_SETTINGS);
    ui.frames(3);
    expect_in_column("disp", "set_l", true);
    expect_in_column("audio", "set_r", true);
    expect_in_column("system", "set_r_system", true);
    const ImGuiWindow* left = named("set_l");
    const ImGuiWindow* column = named("set_r");
    const ImGuiWindow* system = named("system");
    const ImGuiWindow* hotkeys = named("hotkeys");
    ASSERT_TRUE(left != nullptr && column != nullptr && system != nullptr && hotkeys != nullptr);
    EXPECT_FLOAT_EQ(system->Pos.x, column->Pos.x) << "SYSTEM stands under AUDIO";
    EXPECT_LE(right(system), right(column));
    EXPECT_GT(system->Pos.y, bottom(column));
    EXPECT_FLOAT_EQ(hotkeys->Pos.x, left->Pos.x) << "HOTKEYS starts at the page's left edge";
    EXPECT_GT(hotkeys->Pos.y, bottom(system));
}

// The dashboard's questions open clear of the window's edges, their text
// wrapped rather than stretched across (or past) the whole window.
TEST_P(PageLayout, DialogsFitTheWindow) {
    struct Dialog {
        const char* title;
        uint8_t LauncherModel::*open;
    };
    const Dialog dialogs[] = {{"Skip the launcher on boot?", &LauncherModel::skip_confirm_open},
                              {"Restore default settings?", &LauncherModel::restore_confirm_open},
                              {"Delete the save?", &LauncherModel::save_clear_confirm_open}};
    for (const Dialog& d : dialogs) {
        SCOPED_TRACE(d.title);
        ui.model.get()->*d.open = 1;
        ui.frames(3);
        const ImGuiWindow* w = ImGui::FindWindowByName(d.title);
        EXPECT_TRUE(w != nullptr && w->Active) << "the dialog is not open";
        if (w != nullptr) {
            constexpr float kMargin = 24.0f;
            EXPECT_GE(w->Pos.x, kMargin);
            EXPECT_GE(w->Pos.y, kMargin);
            EXPECT_LE(right(w), static_cast<float>(GetParam().w) - kMargin);
            EXPECT_LE(bottom(w), static_cast<float>(GetParam().h) - kMargin);
        }
        ui.model.get()->*d.open = 0;
        ui.frames(2);
    }
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, PageLayout, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<WindowSize>& info) {
                             return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

}  // namespace
