// The controller page's console sections, drawn for PlayStation, Nintendo
// 64, SNES and mod-carrying test descriptors in a window-less ImGui context.

#include "launcher_ui/controller/console_sections.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "launcher/binds/store_reset.h"
#include "launcher/facade/binds_facade.h"
#include "launcher/model/model_api.h"
#include "launcher_ui/frame/ui_state.h"
#include "launcher_ui/widgets/widgets.h"
#include "support/blank_model.h"
#include "support/panel_driver.h"
#include "support/scratch_folder.h"

using namespace halvex::launcher_ui;
using halvex::launcher_ui::test::HeadlessImGui;
using halvex::launcher_ui::test::PanelDriver;

namespace {

// Draws the console-specific sections of the controller page one at a time and checks both what
// appeared and what a click changed in the model. A test builds a model for one system profile,
// with player 1 on the keyboard, and wraps the section's draw call in a lambda; PanelDriver runs
// that lambda for plain frames, hovers and clicks. Results are read from the probe items, which
// describe the last frame, and from model fields. The pad list and the binding stores are shared
// by the whole process, so tests that change them put them back. Tests whose store writes
// "keybinds.ini" first move into a scratch folder.
std::unique_ptr<LauncherModel> model_for(const SystemProfile* profile, int players) {
    auto m = halvex::launcher_ui::test::blank_model(profile, players);
    m->settings.player_source[0] = LAUNCHER_SOURCE_KEYBOARD;
    return m;
}

// Reads in binary mode, so two results compare byte for byte. A file that can't be opened gives an
// empty string.
std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Shows whether an item was painted in a given colour: counts the vertices that have exactly this
// packed colour and lie inside the item's rectangle. The bounds are inclusive because corner
// vertices can sit right on the edge.
int vertices_in(const ProbeItem& item, ImU32 c) {
    int n = 0;
    for (const ImGuiWindow* w : GImGui->Windows) {
        // A window not submitted in this frame keeps its old draw list, whose vertices would be
        // counted as if still on screen.
        if (w->LastFrameActive != GImGui->FrameCount) continue;
        for (const ImDrawVert& v : w->DrawList->VtxBuffer) {
            if (v.col == c && v.pos.x >= item.min.x && v.pos.x <= item.max.x && v.pos.y >= item.min.y &&
                v.pos.y <= item.max.y)
                ++n;
        }
    }
    return n;
}

class PsxKeyGrid : public ::testing::Test {
protected:
    // The folder changes before the bindings load, so that "keybinds.ini" belongs to the scratch
    // folder, and the stores are reset in between so that nothing bound by an earlier test is
    // carried in.
    void SetUp() override {
        std::filesystem::current_path(dir.path());
        halvex::launcher::binds::reset_binding_stores();
        m = model_for(&kSystemProfilePsx, 2);
        launcher_binds_load(m.get(), nullptr, nullptr);
    }
    void TearDown() override { halvex::launcher::binds::reset_binding_stores(); }

    halvex::test::ScratchDir dir;
    // Declared after dir and so destroyed before it: the working directory is restored before the
    // scratch folder goes.
    halvex::test::CwdGuard cwd;
    std::unique_ptr<LauncherModel> m;
};

TEST_F(PsxKeyGrid, DuplicateKeyWarnsOnBothCellsAndRightClickClearsOnlyBoundSlots) {
    // Cross (6) primary and Circle (5) alternate on the same key.
    launcher_binds_set_button_slot(m.get(), 1, 6, 0, SDL_SCANCODE_X);
    // Players count from 1 in this call but from 0 in the label arrays: player 1, button 5, slot 1
    // is read back as key_label_alt[0][5].
    launcher_binds_set_button_slot(m.get(), 1, 5, 1, SDL_SCANCODE_X);
    ASSERT_STREQ(m->key_label[0][6], "X");
    ASSERT_STREQ(m->key_label_alt[0][5], "X");

    PanelDriver d(1200.0f, 700.0f);
    auto draw = [&] { EXPECT_TRUE(draw_psx_binding_grids(m.get(), d.ui.theme)); };
    d.frames(2, draw);
    // Packed the same way as the vertex colours, since vertices_in compares for equality.
    const ImU32 warn = ImGui::ColorConvertFloat4ToU32(colour(d.ui.theme.warn));
    // The id ends in the button and the slot, "k6_0" being Cross primary. ImGui hides the part
    // from "##" on, so both cells read "X" and yet stay distinct items.
    const ProbeItem* cross = PanelDriver::find_id("X##k6_0");
    const ProbeItem* circle = PanelDriver::find_id("X##k5_1");
    ASSERT_NE(cross, nullptr);
    ASSERT_NE(circle, nullptr);
    EXPECT_GT(vertices_in(*cross, warn), 0);
    EXPECT_GT(vertices_in(*circle, warn), 0);
    // A key bound once is drawn in the normal button colour.
    const std::string l1 = std::string(m->key_label[0][8]) + "##k8_0";
    ASSERT_NE(PanelDriver::find_id(l1), nullptr);
    EXPECT_EQ(vertices_in(*PanelDriver::find_id(l1), warn), 0);

    ASSERT_TRUE(d.hover_id("X##k6_0", draw));
    EXPECT_EQ(PanelDriver::find_id("X##k6_0")->tooltip,
              "Primary bind: X\nAlso bound to: Circle\nClick to rebind (key or mouse button), right-click to "
              "clear");
    ASSERT_TRUE(d.hover_id("X##k5_1", draw));
    EXPECT_EQ(PanelDriver::find_id("X##k5_1")->tooltip,
              "Alternate bind: X\nAlso bound to: Cross\nClick to rebind (key or mouse button), right-click "
              "to clear");

    // Right-click on an unbound slot writes nothing; on a bound one it clears the slot.
    ASSERT_STREQ(m->key_label_alt[0][6], "(unbound)");
    const std::string before = file_text("keybinds.ini");
    // The text alone would not reveal a rewrite with identical contents, so the time of the last
    // write is compared too.
    const auto stamp = std::filesystem::last_write_time("keybinds.ini");
    // An unbound alternate is drawn as "-", although its model label is "(unbound)". The last
    // argument picks the right mouse button.
    ASSERT_TRUE(d.click_id("-##k6_1", draw, 1));
    EXPECT_EQ(m->capture_active, 0);
    EXPECT_EQ(std::filesystem::last_write_time("keybinds.ini"), stamp);
    EXPECT_EQ(file_text("keybinds.ini"), before);
    ASSERT_TRUE(d.click_id("X##k6_0", draw, 1));
    EXPECT_STREQ(m->key_label[0][6], "(unbound)");
    EXPECT_EQ(m->capture_active, 0);
    // The click changed the binding; this frame draws the grid from the new state, in which only
    // Circle still uses X.
    d.frame(draw);
    // Circle's key is now bound once: no warning colour.
    ASSERT_NE(PanelDriver::find_id("X##k5_1"), nullptr);
    EXPECT_EQ(vertices_in(*PanelDriver::find_id("X##k5_1"), warn), 0);

    // A left click starts the capture of that slot.
    ASSERT_TRUE(d.click_id("X##k5_1", draw));
    EXPECT_EQ(m->capture_active, 1);
    EXPECT_EQ(m->capture_button, 5);
    EXPECT_EQ(m->capture_slot, 1);
    // The capture prompt replaces the key text only once the grid is drawn with the capture
    // active.
    d.frame(draw);
    EXPECT_NE(PanelDriver::find("[ press... ]"), nullptr);
    EXPECT_EQ(PanelDriver::labels_of("##section_warning"),
              std::vector<std::string>{
                  "Map an alternate key / mouse button to Circle (Esc cancels, Backspace unbinds)"});
}

TEST(PsxGrids, GamepadGridForAPadPlayerAndOtherProfilesDrawNothing) {
    auto m = model_for(&kSystemProfilePsx, 2);
    m->settings.player_source[0] = LAUNCHER_SOURCE_GAMEPAD;
    std::strcpy(m->settings.pad_guid[0], "03000000aaaabbbbccccddddeeee0001");
    // Only Cross is given a pad label, written straight into the model without loading a store;
    // the other cells looked up below read "(unbound)".
    std::strcpy(m->pad_label[0][6], "A");
    PanelDriver d(1200.0f, 700.0f);
    auto draw = [&] { draw_psx_binding_grids(m.get(), d.ui.theme); };
    d.frames(2, draw);
    EXPECT_EQ(PanelDriver::labels_of("##section_heading"),
              std::vector<std::string>{"GAMEPAD BINDINGS - PLAYER 1"});
    ASSERT_NE(PanelDriver::find_id("A##pad6"), nullptr);
    ASSERT_NE(PanelDriver::find_id("(unbound)##pad5"), nullptr);
    // Grid order: row 1 shows Up, Cross, L1.
    const ProbeItem* up = PanelDriver::find_id("(unbound)##pad0");
    const ProbeItem* cross = PanelDriver::find_id("A##pad6");
    const ProbeItem* l1 = PanelDriver::find_id("(unbound)##pad8");
    ASSERT_TRUE(up && cross && l1);
    // Equal tops mean the same row, so the layout is checked by position on screen, not by the
    // order in which the cells were drawn.
    EXPECT_EQ(up->min.y, cross->min.y);
    EXPECT_EQ(cross->min.y, l1->min.y);
    EXPECT_LT(up->min.x, cross->min.x);

    ASSERT_TRUE(d.click_id("A##pad6", draw));
    EXPECT_EQ(m->capture_active, 1);
    EXPECT_EQ(m->capture_pad, 1);
    d.frame(draw);
    EXPECT_NE(PanelDriver::find("[ press a button... ]"), nullptr);
    EXPECT_EQ(PanelDriver::labels_of("##section_warning"),
              std::vector<std::string>{"Map an input to Cross (Esc cancels, Backspace unbinds)"});

    auto snes = model_for(&kSystemProfileSnes, 2);
    // With another profile the function returns false and submits nothing, which leaves the probe
    // list of this frame empty.
    d.frame([&] { EXPECT_FALSE(draw_psx_binding_grids(snes.get(), d.ui.theme)); });
    EXPECT_TRUE(probe_items().empty());
}

TEST(MotionSection, PadWithoutGyroRestsInTheWarningColour) {
    struct Case {
        const char* what;
        bool pad_listed;
        bool gyro;
        float rate;
        const char* source;
        const char* needle;
    };
    // The first two cases differ only in whether the pad is listed, and must name different
    // reasons while both leave the needle at rest in the warning colour.
    const Case cases[] = {
        {"no pad", false, false, 0.0f, "No gyro controller detected", "needle +0.0 warn"},
        {"pad without gyro", true, false, 0.0f, "Selected controller has no gyro sensor", "needle +0.0 warn"},
        {"gyro pad", true, true, -3.0f, "Motion Pad", "needle +45.0 ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = model_for(&kSystemProfileGba, 1);
        m->gyro_offered = 1;
        m->settings.gyro_sensitivity = 1.0f;
        m->settings.player_source[0] = LAUNCHER_SOURCE_GAMEPAD;
        m->pad_instance[0] = 7;
        // The entry below is filled in for every case and its instance id matches the player's.
        // With a count of 0 it must still be ignored.
        g_pad_count = c.pad_listed ? 1 : 0;
        g_pads[0] = LauncherGamepad{};
        g_pads[0].instance_id = 7;
        std::strcpy(g_pads[0].name, "Motion Pad");
        g_pads[0].gyro_valid = c.gyro ? 1 : 0;
        g_pads[0].gyro_rate = c.rate;
        PanelDriver d(600.0f, 400.0f);
        d.frames(2, [&] { draw_motion_section(m.get(), d.ui.theme); });
        EXPECT_EQ(PanelDriver::labels_of("##gyro_source"), std::vector<std::string>{c.source});
        // An output of 384 of 1536 moves the needle a quarter of the meter's half width (360 / 2 / 4).
        EXPECT_EQ(PanelDriver::labels_of("##gyro_meter"), std::vector<std::string>{c.needle});
    }
    // The pad list is global, so it is emptied again for the tests that follow.
    g_pad_count = 0;
    // The expected values fit -128 * rate * sensitivity: -1 * 0.5 gives 64, and the -3 * 1 of the
    // gyro pad above gives 384. Here 20 * 4 would give -10240, which is held at -1536.
    EXPECT_FLOAT_EQ(gyro_meter_output(20.0f, 4.0f), -1536.0f);
    EXPECT_FLOAT_EQ(gyro_meter_output(-1.0f, 0.5f), 64.0f);
}

TEST(MouseSection, KeyboardPlayerMapsMouseButtonsToPadButtons) {
    auto m = model_for(&kSystemProfileNes, 1);
    m->mouse_offered = 1;
    m->settings.mouse_bind[0] = -1;
    m->settings.mouse_bind[1] = 99;  // beyond the profile's buttons
    m->settings.mouse_bind[2] = 1;
    PanelDriver d(700.0f, 600.0f);
    auto draw = [&] { draw_mouse_section(m.get(), d.ui.theme); };
    d.frames(2, draw);
    const std::string second = kSystemProfileNes.buttons[1].name;
    // An unset button (-1) and an index past the profile's buttons (99) both read "None"; only the
    // valid index 1 shows a name.
    EXPECT_EQ(PanelDriver::labels_of("##mbtn"), (std::vector<std::string>{"None", "None", second}));
    // Two combos read "None"; the click lands on the first, which is why mouse_bind[0] is the one
    // that changes.
    ASSERT_TRUE(d.click("None", draw));
    ASSERT_TRUE(d.click(second, draw));  // the open list follows its own combo
    EXPECT_EQ(m->settings.mouse_bind[0], 1);
    // A gamepad player has no mouse section.
    m->settings.player_source[0] = LAUNCHER_SOURCE_GAMEPAD;
    d.frame(draw);
    EXPECT_EQ(HeadlessImGui::window_named("cfg_mouse"), nullptr);
}

// Mod callbacks that offer three camera features, of which index 0 is disabled and 1 and 2 are
// enabled. The callbacks are plain functions and ignore their context pointer, so the call count
// is a static member.
struct FakeMods {
    static inline int gets = 0;
    static int count(void*) { return 3; }
    static int get(void*, int index, VantryLauncherCModFeature* out) {
        ++gets;
        std::snprintf(out->id, sizeof out->id, "feature%d", index);
        out->enabled = index > 0 ? 1 : 0;
        out->camera_controls = 1;
        return 1;
    }
};

TEST(CameraSection, DrawnOnceForTheFirstEnabledCameraFeature) {
    halvex::test::ScratchDir dir;
    halvex::test::CwdGuard cwd;
    std::filesystem::current_path(dir.path());  // the NES store writes its "keybinds.ini" here
    LauncherModCallbacks mods{};
    mods.feature_count = FakeMods::count;
    mods.feature_get = FakeMods::get;
    auto m = model_for(&kSystemProfileNes, 1);
    // The model holds only a pointer, so mods is declared before the model and outlives it.
    m->mod_callbacks = &mods;
    PanelDriver d(700.0f, 800.0f);
    auto draw = [&] { draw_camera_section(m.get(), d.ui.theme); };
    // The counter is static and has to be cleared right before the one draw it measures. Feature 0
    // is asked and skipped, feature 1 matches, and feature 2 is not asked.
    FakeMods::gets = 0;
    d.frame(draw);
    EXPECT_EQ(FakeMods::gets, 2);  // stops at the first enabled camera feature
    d.frame(draw);
    // The section refreshes the camera key texts from the store.
    const std::string first = std::string(m->camera_label[0]) + "##cam";
    EXPECT_NE(PanelDriver::find_id(first), nullptr);
    int buttons = 0;
    // Features 1 and 2 both qualify, so a section for each would double the number of "##cam"
    // buttons. One button per camera action proves a single section.
    for (const ProbeItem& item : probe_items()) buttons += item.id.find("##cam") != std::string::npos ? 1 : 0;
    EXPECT_EQ(buttons, LAUNCHER_CAMERA_ACTIONS);
    ASSERT_TRUE(d.click_id(first, draw));
    EXPECT_EQ(m->camera_capture_active, 1);
    EXPECT_EQ(m->camera_capture_index, 0);
    d.frame(draw);
    EXPECT_NE(PanelDriver::find("[ press a key... ]"), nullptr);
    EXPECT_EQ(PanelDriver::labels_of("##section_warning"),
              std::vector<std::string>{"Listening... (Esc cancels, Backspace unbinds)"});

    // A title reading motion sensors has no camera section.
    m->gyro_offered = 1;
    // The callbacks still offer enabled camera features here; gyro_offered alone removes the
    // section.
    d.frame(draw);
    EXPECT_EQ(HeadlessImGui::window_named("cfg_camera"), nullptr);
}

TEST(PadProfiles, ButtonsNeedAPadWithGuidAndRenameGoesThroughTheDialog) {
    halvex::test::ScratchDir dir;
    halvex::test::CwdGuard cwd;
    std::filesystem::current_path(dir.path());
    halvex::launcher::binds::reset_binding_stores();
    auto m = model_for(&kSystemProfilePsx, 2);
    launcher_binds_load(m.get(), nullptr, nullptr);
    PanelDriver d(800.0f, 600.0f);
    auto draw = [&] { draw_pad_profile_buttons(m.get(), d.ui.theme); };
    d.frames(2, draw);
    ASSERT_NE(PanelDriver::find("Rename Gamepad"), nullptr);
    // Player 1 is still on the keyboard, so both buttons are drawn but disabled.
    EXPECT_FALSE(PanelDriver::find("Rename Gamepad")->enabled);
    EXPECT_FALSE(PanelDriver::find("Delete Gamepad")->enabled);

    const char* guid = "03000000aaaabbbbccccddddeeee0001";
    // The player index counts from 0 here. The call supplies the GUID that the two buttons need
    // before they can be clicked.
    launcher_model_set_source(m.get(), 0, LAUNCHER_SOURCE_GAMEPAD, 3, "Old Name", guid);
    ASSERT_TRUE(d.click("Rename Gamepad", draw));
    ASSERT_NE(PanelDriver::find_id("##rename_pad"), nullptr);
    EXPECT_TRUE(PanelDriver::find("OK")->enabled);
    ASSERT_TRUE(d.click("Cancel", draw));
    // One more frame after Cancel, so that the probe list describes a frame in which the dialog is
    // closed.
    d.frame(draw);
    EXPECT_EQ(PanelDriver::find_id("##rename_pad"), nullptr);
    halvex::launcher::binds::reset_binding_stores();
}

TEST(ControllerPak, PakSectionForPortsOnlyAndZapperSwitches) {
    halvex::test::ScratchDir dir;
    halvex::test::CwdGuard cwd;
    std::filesystem::current_path(dir.path());  // the NES store writes its "keybinds.ini" here
    auto m = model_for(&kSystemProfileN64, 2);
    // Counts from 0, so this is the second player, and the pak section reads that player's entry:
    // setting tpak_enabled[1] below brings up the cartridge button.
    m->config_player = 1;
    PanelDriver d(700.0f, 600.0f);
    auto draw = [&] {
        draw_controller_pak_section(m.get(), d.ui.theme);
        draw_zapper_section(m.get(), d.ui.theme);
    };
    d.frames(2, draw);
    ASSERT_NE(HeadlessImGui::window_named("cfg_pak"), nullptr);
    EXPECT_EQ(PanelDriver::labels_of("##pakkind"), std::vector<std::string>{"None"});
    EXPECT_EQ(PanelDriver::find("Insert cartridge..."), nullptr);
    m->settings.tpak_enabled[1] = 1;
    d.frame(draw);
    EXPECT_NE(PanelDriver::find("Insert cartridge..."), nullptr);
    // The zapper section was drawn in the same frames, but this model does not offer a zapper, so
    // no window was opened.
    EXPECT_EQ(HeadlessImGui::window_named("cfg_zapper"), nullptr);

    // A player beyond the pak ports has no pak section.
    auto gba = model_for(&kSystemProfileGba, 1);
    gba->zapper_offered = 1;
    d.frame([&] {
        draw_controller_pak_section(gba.get(), d.ui.theme);
        draw_zapper_section(gba.get(), d.ui.theme);
    });
    EXPECT_EQ(HeadlessImGui::window_named("cfg_pak"), nullptr);
    // Draws only the zapper section. Ticking the box sets the flag on the model itself, which
    // starts out blank.
    ASSERT_TRUE(d.click("Mouse acts as the Zapper", [&] { draw_zapper_section(gba.get(), d.ui.theme); }));
    EXPECT_EQ(gba->zapper_mouse, 1);
}

}  // namespace
