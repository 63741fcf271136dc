// The panel registry, its lookups and availability tests, and the two pages
// composed from it, laid out in a window-less ImGui context.

#include "launcher_ui/panels/panel_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "launcher/model/model_api.h"
#include "launcher_ui/pages/pages.h"
#include "support/blank_model.h"
#include "support/imgui_frame.h"

using namespace halvex::launcher_ui;
using halvex::launcher_ui::test::HeadlessImGui;

namespace {

// Checks which panels a model may show and where the pages put them. The first tests look rows up
// by id, change one model field at a time and ask again whether the panel is available, alone and
// through a page's list. The Pages fixture then lays out whole pages in a headless ImGui context
// and reads window positions by name, along with the global flags that the layout leaves behind.
// The last test pins the panel lists of the profiles. The model starts from a blank one for the
// given profile, so a panel that depends on an option stays away until a test switches it on.
std::unique_ptr<LauncherModel> model_for(const SystemProfile* profile) {
    return halvex::launcher_ui::test::blank_model(profile, 1);
}

TEST(PanelRegistry, LookupsAndAvailability) {
    EXPECT_STREQ(launcher_backend_name(), "Dear ImGui");
    int rows = 0;
    // The registry ends with a row whose id is null, which is not counted. Adding or removing a
    // panel means changing the expected number below.
    for (const LauncherPanelRow* r = launcher_panels_all(); r->id != nullptr; ++r) ++rows;
    EXPECT_EQ(rows, 12);

    auto m = model_for(&kSystemProfileGba);
    EXPECT_EQ(launcher_panel_find(nullptr), nullptr);
    EXPECT_EQ(launcher_panel_find("nope"), nullptr);
    const LauncherPanelRow* save = launcher_panel_find("save");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->page, LAUNCHER_PAGE_DASHBOARD);
    EXPECT_EQ(save->slot, 2);
    // A failed lookup can be passed straight on: a null row counts as not available.
    EXPECT_EQ(launcher_panel_available(nullptr, m.get()), 0);
    EXPECT_EQ(launcher_panel_available(launcher_panel_find("game"), m.get()), 1);

    // Save panel: cartridge save only with a save path; never for a profile without one.
    EXPECT_EQ(launcher_panel_available(save, m.get()), 0);
    m->has_save_path = 1;
    EXPECT_EQ(launcher_panel_available(save, m.get()), 1);
    // The shared profile is left alone and a local copy is changed. The model keeps a pointer to
    // that copy, so the copy has to outlive the checks that use it.
    SystemProfile no_save = kSystemProfileGba;
    no_save.save_panel = 0;
    m->profile = &no_save;
    EXPECT_EQ(launcher_panel_available(save, m.get()), 0);
    m->profile = &kSystemProfilePsx;
    m->has_save_path = 0;
    // This profile offers the save panel without a save path, unlike the cartridge profile above.
    EXPECT_EQ(launcher_panel_available(save, m.get()), 1);

    m->profile = &kSystemProfileGba;
    // The system panel depends on the BIOS being required, not on the profile alone.
    EXPECT_EQ(launcher_panel_available(launcher_panel_find("system"), m.get()), 0);
    m->bios_required = 1;
    EXPECT_EQ(launcher_panel_available(launcher_panel_find("system"), m.get()), 1);
    EXPECT_EQ(launcher_panel_available(launcher_panel_find("solar"), m.get()), 0);
    EXPECT_EQ(launcher_panel_available(launcher_panel_find("tpak"), m.get()), 0);
    EXPECT_EQ(launcher_panel_available(launcher_panel_find("input"), m.get()), 0);
}

TEST(PanelRegistry, FindComposedNeedsTheListTheRegistryAndAvailability) {
    auto m = model_for(&kSystemProfileGba);
    const char* const list[] = {"game", "mystery", "solar", nullptr};
    // The result is the registry's own row, so comparing pointers is enough.
    EXPECT_EQ(find_composed(list, "game", m.get()), launcher_panel_find("game"));
    EXPECT_EQ(find_composed(list, "mystery", m.get()), nullptr);     // listed, not registered
    EXPECT_EQ(find_composed(list, "controller", m.get()), nullptr);  // registered, not listed
    EXPECT_EQ(find_composed(list, "solar", m.get()), nullptr);       // listed, not available
    m->solar_offered = 1;
    EXPECT_EQ(find_composed(list, "solar", m.get()), launcher_panel_find("solar"));
    EXPECT_EQ(find_composed(nullptr, "game", m.get()), nullptr);
}

TEST(PanelRegistry, TransferPakPanelFollowsThePaks) {
    auto m = model_for(&kSystemProfileN64);
    m->player_count = 2;
    m->settings.player_source[0] = 1;
    const LauncherPanelRow* tpak = launcher_panel_find("tpak");
    EXPECT_EQ(launcher_panel_available(tpak, m.get()), 0);
    // The pak is switched on at port index 1, so the model must have more than one pak port.
    // Checking that first keeps a missing port from looking like a fault in the panel's
    // availability.
    ASSERT_GT(launcher_model_pak_ports(m.get()), 1);
    m->settings.tpak_enabled[1] = 1;
    EXPECT_EQ(launcher_panel_available(tpak, m.get()), 1);
}

// Lays out a page at a chosen width for the tests to inspect. GoogleTest builds a new fixture for
// each test, so options set on the model do not carry over to the next one.
class Pages : public ::testing::Test {
protected:
    std::unique_ptr<HeadlessImGui> gui;
    std::unique_ptr<LauncherModel> m = model_for(&kSystemProfileGba);

    void layout_dashboard(float width) {
        // The old context has to go before the new one is made. Without this line the assignment
        // below would build the second while the first was still alive.
        gui.reset();
        gui = std::make_unique<HeadlessImGui>(width, 880.0f);
        for (int i = 0; i < 2; ++i) {
            gui->begin();
            draw_dashboard(m.get(), gui->theme, static_cast<int>(width));
            gui->end();
        }
    }
    void layout_settings(float width) {
        gui.reset();
        gui = std::make_unique<HeadlessImGui>(width, 880.0f);
        // ImGui sizes a window that fits its content from the frame before, so positions are read
        // after several frames, once panels stacked under one another have settled.
        for (int i = 0; i < 3; ++i) {
            gui->begin();
            draw_settings(m.get(), gui->theme);
            gui->end();
        }
    }
};

TEST_F(Pages, WideDashboardPutsTheGamePanelInAFullHeightLeftColumn) {
    layout_dashboard(1100.0f);
    ImGuiWindow* left = HeadlessImGui::window_named("dash_l");
    ImGuiWindow* right = HeadlessImGui::window_named("dash_r");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_FLOAT_EQ(left->Size.x, kDashboardLeftWidth);
    EXPECT_GT(left->Size.y, 700.0f);  // the available height of the page
    // The right column starts one theme pad after the left one ends, so the gap follows the theme
    // rather than a fixed number.
    EXPECT_FLOAT_EQ(right->Pos.x, left->Pos.x + kDashboardLeftWidth + gui->theme.pad);
    EXPECT_TRUE(g_game_fill_h);
}

TEST_F(Pages, NarrowDashboardStacksThePanels) {
    layout_dashboard(819.0f);
    EXPECT_EQ(HeadlessImGui::window_named("dash_l"), nullptr);
    EXPECT_EQ(HeadlessImGui::window_named("dash_r"), nullptr);
    // The flag holds the result of the latest layout, so it is read before the next one runs.
    EXPECT_FALSE(g_game_fill_h);
    // The two columns begin at exactly 820: 819 still stacks the panels and 820 splits them.
    layout_dashboard(820.0f);
    EXPECT_NE(HeadlessImGui::window_named("dash_l"), nullptr);
}

TEST_F(Pages, GbaSettingsPageColumns) {
    // Without this the system panel would not be available, and there would be no window for it
    // under audio.
    m->bios_required = 1;
    m->screen_kind_offered = 1;
    layout_settings(1100.0f);
    EXPECT_TRUE(g_settings_two_col);
    ImGuiWindow* video = HeadlessImGui::window_named("set_l");
    ImGuiWindow* audio = HeadlessImGui::window_named("set_r");
    ImGuiWindow* system = HeadlessImGui::window_named("set_r_system");
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    ASSERT_NE(system, nullptr);
    EXPECT_GT(audio->Pos.x, video->Pos.x + video->Size.x);  // audio right of video
    EXPECT_FLOAT_EQ(system->Pos.x, audio->Pos.x);           // system under audio
    EXPECT_GE(system->Pos.y, audio->Pos.y + audio->Size.y);
    EXPECT_EQ(HeadlessImGui::window_named("set_r_solar"), nullptr);    // no solar sensor
    EXPECT_EQ(HeadlessImGui::window_named("set_r_hotkeys"), nullptr);  // hotkeys below, full width

    m->solar_offered = 1;
    layout_settings(1100.0f);
    // The second layout replaced the context, so the window pointers taken above must not be used
    // any more. Both windows are looked up again.
    ImGuiWindow* solar = HeadlessImGui::window_named("set_r_solar");
    ASSERT_NE(solar, nullptr);
    EXPECT_FLOAT_EQ(solar->Pos.x, HeadlessImGui::window_named("set_r")->Pos.x);
}

TEST_F(Pages, NarrowSettingsPageUsesOneColumn) {
    layout_settings(600.0f);
    EXPECT_FALSE(g_settings_two_col);
    ImGuiWindow* video = HeadlessImGui::window_named("set_l");
    ImGuiWindow* audio = HeadlessImGui::window_named("set_r");
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    // In one column the panels share a left edge, and audio follows below video.
    EXPECT_FLOAT_EQ(audio->Pos.x, video->Pos.x);
    EXPECT_GT(audio->Pos.y, video->Pos.y);
}

TEST(PanelLists, ProfilesListTheirPanels) {
    struct Case {
        const SystemProfile* profile;
        std::string dashboard;
        std::string settings;
    };
    const Case cases[] = {
        {&kSystemProfileGba, "game,controller", "video,audio,system,solar,hotkeys"},
        {&kSystemProfilePsx, "game,controller,save", "video,audio,input,system,hotkeys"},
        {&kSystemProfileN64, "game,controller,tpak", "video,audio"},
        {&kSystemProfileNds, "game,controller,identity", "video,audio,input"},
        {&kSystemProfileSnes, "game,controller", "video,audio,hotkeys"},
        {&kSystemProfile_vb, "game,controller", "video,audio,hotkeys"},
        {&kSystemProfileGb, "game,controller", "video,audio"},
    };
    // Walks a null-terminated list and joins the ids with commas, so the comparison covers their
    // order as well as their presence. A null list gives an empty string.
    auto join = [](const char* const* list) {
        std::string s;
        for (; list != nullptr && *list != nullptr; ++list) s += (s.empty() ? "" : ",") + std::string(*list);
        return s;
    };
    for (const Case& c : cases) {
        EXPECT_EQ(join(c.profile->dashboard_panels), c.dashboard) << c.profile->id;
        EXPECT_EQ(join(c.profile->settings_panels), c.settings) << c.profile->id;
        EXPECT_EQ(join(c.profile->controller_panels), "controller_config") << c.profile->id;
    }
}

}  // namespace
