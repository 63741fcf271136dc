// The settings page's panels on the hidden launcher window: video (screen
// model, window scale), audio (volume, rate, devices), hotkeys (the Game Boy
// Advance rows, columns, a captured chord in [KeyMap]) and the solar sensor;
// every change is read back from the model's live settings, which is what
// the launcher hands to the game.

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/binds/store_reset.h"
#include "launcher/facade/binds_facade.h"
#include "launcher_ui/panels/hotkeys_panel.h"
#include "launcher_ui/panels/shader_presets.h"
#include "launcher_ui/widgets/desktop_open.h"
#include "launcher_ui/widgets/widgets.h"
#include "support/builtin_picks.h"
#include "support/click_at.h"
#include "support/scratch_folder.h"
#include "support/ui_harness.h"

using namespace halvex::launcher_ui;
using halvex::launcher_ui::test::BuiltinPicks;
using halvex::launcher_ui::test::UiHarness;

namespace {

// Drives the settings page through a harness window: a test prepares a model, draws frames, clicks
// items by label or id, and checks both the drawn labels and the model fields. open_settings has
// to run before a test looks for anything on the page, and after a click a further frame is drawn
// before a changed label is read. The hotkey mask and the shader preset scan are tested as plain
// functions without the window. Binding stores, the preset list, the asset base and the desktop
// opener live outside the fixture, so the tests put back what they replace.
class SettingsPanels : public ::testing::Test {
protected:
    UiHarness ui;
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once and googletest then leaves out the test body, but
        // TearDown still runs. The reset there must therefore work even when no window was opened.
        if (!ui.open()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
        halvex::launcher::binds::reset_binding_stores();
    }
    void TearDown() override { halvex::launcher::binds::reset_binding_stores(); }

    // The Game Boy Advance title, optionally with a solar sensor, on the
    // settings page; `tweak` changes the model before the first frame.
    template <typename Tweak>
    void open_settings(bool solar, Tweak tweak) {
        // The title's files and descriptor are prepared first because the model is initialised
        // from both. solar_flag has to be set before launcher_model_init receives the descriptor.
        ui.title.prepare(ui.dir);
        ui.title.desc.solar_flag = solar ? 1 : 0;
        LauncherSettings settings{};
        launcher_model_init(ui.model.get(), &settings, &ui.title.desc, ui.title.rom_path.c_str());
        // Both binding files sit in the scratch folder, so a captured chord is written there and
        // can be read back from config.ini.
        launcher_binds_load(ui.model.get(), ui.dir.file("config.ini").c_str(),
                            ui.dir.file("keybinds.ini").c_str());
        // Runs after the model and bindings are loaded, so a test's values are not overwritten by
        // the defaults, and before the first frame, so the page is first drawn with them.
        tweak(*ui.model);
        launcher_model_set_view(ui.model.get(), LAUNCHER_VIEW_SETTINGS);
        ui.start();
        // Bordered children take their height from the frame before, and the
        // system panel sits two children deep: the page settles by frame 4.
        ui.frames(4);
    }
    void open_settings(bool solar = false) {
        open_settings(solar, [](LauncherModel&) {});
    }
    // Returns null when no item with this id was drawn, which the tests also use to prove that a
    // row is absent.
    const ProbeItem* by_id(const std::string& id) const { return halvex::launcher_ui::test::item_by_id(id); }
    // A failed ASSERT_TRUE returns from this helper only. The calling test goes on, with the
    // failure recorded.
    void click_id(const std::string& id) { ASSERT_TRUE(halvex::launcher_ui::test::click_id(ui, id)) << id; }
    // The text goes to whichever field has the focus, so click the field first. snprintf cuts text
    // that does not fit the event's fixed buffer, and SDL copies the pushed event, so the local
    // one may go out of scope.
    void type_text(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
        SDL_PushEvent(&e);
        ui.frames(1);
    }
};

TEST_F(SettingsPanels, ScreenModelCyclesThroughTheFiveKindsBackToRaw) {
    open_settings();
    // The index of a label is also the expected screen_kind, from Raw at 0 to Classic at 4. Raw is
    // repeated at the end as the label after the wrap; the loop stops one short of it and so makes
    // five clicks.
    const std::vector<std::string> kinds = {"Raw", "Unlit", "Frontlit", "Backlit", "Classic", "Raw"};
    for (std::size_t i = 0; i + 1 < kinds.size(); ++i) {
        ASSERT_NE(ui.find(kinds[i]), nullptr) << kinds[i];
        EXPECT_EQ(ui.model->settings.screen_kind, static_cast<int>(i));
        ui.click(kinds[i]);
        // The button carries the name of the current kind, so the next label can only be found
        // once a frame has drawn it.
        ui.frames(1);
    }
    EXPECT_EQ(ui.model->settings.screen_kind, 0);
    EXPECT_NE(ui.find("Raw"), nullptr);
}

TEST_F(SettingsPanels, StoredScaleZeroShowsOneTimesAndIsWrittenBackThenFourIsChosen) {
    open_settings(false, [](LauncherModel& m) { m.settings.window_scale = 0; });
    const ProbeItem* scale = by_id("##window_scale");
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->label, "1x");
    // Drawing the row is enough to replace the stored 0 with 1; nothing has been clicked yet.
    EXPECT_EQ(ui.model->settings.window_scale, 1);

    ui.click("1x");  // opens the combo
    ui.frames(1);
    ui.click("4x");
    ui.frames(1);
    EXPECT_EQ(ui.model->settings.window_scale, 4);
    // Looked up again rather than through the earlier pointer, because frames have been drawn
    // since then.
    EXPECT_EQ(by_id("##window_scale")->label, "4x");
    // With Backlit, the settings the launcher hands to the game read
    // --screen backlit --scale 4.
    ui.click("Raw");
    ui.frames(1);
    ui.click("Unlit");
    ui.frames(1);
    ui.click("Frontlit");
    ui.frames(1);
    EXPECT_EQ(std::string(launcher_model_screen_kind_label(ui.model.get())), "Backlit");
    // Three clicks from Raw (0) lead through 1 and 2 to 3, and the scale chosen before them is
    // still 4.
    EXPECT_EQ(ui.model->settings.screen_kind, 3);
    EXPECT_EQ(ui.model->settings.window_scale, 4);
}

TEST_F(SettingsPanels, VolumeStaysInRangeAndRateCyclesInOrder) {
    open_settings(false, [](LauncherModel& m) {
        m.settings.volume = 100;
        m.settings.audio_freq = 32000;
    });
    // The volume starts at its upper limit, so one more step up must leave it at 100.
    ui.click("+");
    EXPECT_EQ(ui.model->settings.volume, 100);
    // Set directly, close to the lower limit: one press takes 3 to exactly 0 and not to a negative
    // value.
    ui.model->settings.volume = 3;
    ui.frames(1);
    ui.click("-");
    EXPECT_EQ(ui.model->settings.volume, 0);
    ui.frames(1);
    EXPECT_EQ(by_id("volume_value")->label, "0%");

    // The order is a fixed cycle, not a sorted one: 32040 comes after 48000 and leads back to the
    // starting 32000. The button shows the current rate, so its label is built from the model
    // before each click.
    for (const int next : {32768, 44100, 48000, 32040, 32000}) {
        ui.click(std::to_string(ui.model->settings.audio_freq) + " Hz");
        ui.frames(1);
        EXPECT_EQ(ui.model->settings.audio_freq, next);
    }
    // No device list: no device row at all.
    EXPECT_EQ(ui.find("Output device"), nullptr);
    EXPECT_EQ(by_id("##audiodev"), nullptr);
}

TEST_F(SettingsPanels, DeviceListAddsTheDeviceComboWithTheSystemDefault) {
    // The array is static so that the lambda can use it without a capture and the model's pointer
    // stays valid while the page is drawn. The empty name in the middle must not stop the entry
    // after it from being offered.
    static const char* const kDevices[] = {"Speakers", "", "HDMI"};
    open_settings(false, [](LauncherModel& m) {
        m.audio_device_names = kDevices;
        m.audio_device_count = 3;
    });
    ASSERT_NE(ui.find("Output device"), nullptr);
    click_id("##audiodev");
    ui.frames(1);
    EXPECT_NE(ui.find("(system default)"), nullptr);
    ui.click("HDMI");
    // The click itself stores the choice, so no further frame is needed before the model is read.
    EXPECT_STREQ(ui.model->settings.audio_device, "HDMI");
}

TEST_F(SettingsPanels, GameBoyAdvanceHotkeysAreEightRowsAndACapturedChordGoesToKeyMap) {
    open_settings();
    const std::vector<std::string> shown = {"Fullscreen",     "Pause",     "Fast-forward", "Window bigger",
                                            "Window smaller", "Volume up", "Volume down",  "FPS readout"};
    std::vector<std::string> rows;
    // Collects the labels in the hotkeys panel that are hotkey names, in probe order; chord labels
    // match no name and drop out. Every known hotkey is tried, not just the expected eight, so a
    // surplus row would make the comparison fail.
    for (const ProbeItem& item : probe_items()) {
        if (item.window.find("/hotkeys") == std::string::npos) continue;
        for (int i = 0; i < LAUNCHER_HOTKEYS; ++i) {
            if (item.label == launcher_hotkey_name(i)) rows.push_back(item.label);
        }
    }
    EXPECT_EQ(rows, shown);

    ui.click("Shift+P");  // Pause's default chord
    ui.frames(1);
    // Clicking a chord only arms the capture. The next key press becomes the new chord, so F5 is
    // sent after the prompt has been seen.
    EXPECT_TRUE(ui.model->hk_capture_active);
    EXPECT_NE(ui.find("[ press... ]"), nullptr);
    ui.key(SDL_SCANCODE_F5);
    ui.frames(2);
    EXPECT_FALSE(ui.model->hk_capture_active);
    EXPECT_NE(ui.find("F5"), nullptr);
    // Read from the file on disk, which shows that the capture was saved and not just kept in the
    // model.
    EXPECT_NE(ui.dir.read("config.ini").find("Pause = F5"), std::string::npos);
}

TEST(HotkeysPanel, MaskAndColumns) {
    LauncherModel m{};
    // Without a profile bits 0 to 10 are set.
    EXPECT_EQ(hotkey_mask(&m), 0x7FFu);
    m.profile = &kSystemProfileGba;
    // 0x3F5 has bits 0, 2 and 4 to 9 set, which makes eight, the number of rows the page test
    // expects for this profile. The solar offer adds bits 11 to 13 and the open-launcher offer
    // adds bit 16, each without disturbing the others.
    EXPECT_EQ(hotkey_mask(&m), 0x3F5u);
    m.solar_offered = 1;
    EXPECT_EQ(hotkey_mask(&m), 0x3F5u | 0x3800u);
    m.open_launcher_hotkey_offered = 1;
    EXPECT_EQ(hotkey_mask(&m), 0x3F5u | 0x3800u | 0x10000u);

    struct Case {
        float width;
        int columns;
    };
    // The column count changes at multiples of 280: 559 gives one column, 560 gives two and 840
    // gives three. It stays at three for 2000 and does not drop below one for a width of 0.
    for (const Case c : {Case{559.0f, 1}, Case{560.0f, 2}, Case{839.0f, 2}, Case{840.0f, 3}, Case{2000.0f, 3},
                         Case{0.0f, 1}}) {
        EXPECT_EQ(hotkey_columns(c.width), c.columns) << c.width;
    }
}

TEST_F(SettingsPanels, SolarEditSaveTrimsCancelKeepsAndFixedHidesTheLiveRows) {
    open_settings(true, [](LauncherModel& m) {
        m.settings.solar_source = 0;
        m.settings.solar_full_sun = 0;
    });
    ASSERT_NE(ui.find("Light source"), nullptr);
    EXPECT_NE(ui.find("(not set \xe2\x80\x94 sensor stays dark)"), nullptr);
    EXPECT_NE(ui.find("Live \xe2\x9c\x93"), nullptr);
    // A stored full sun of 0 is shown as 900 without being stored.
    EXPECT_EQ(ui.model->settings.solar_full_sun, 0);

    ui.click("Edit");
    ui.frames(1);
    ASSERT_NE(by_id("##solarzip"), nullptr);
    // Gives the field the focus, without which the typed text would not reach it.
    click_id("##solarzip");
    // The spaces on both sides are there to be trimmed: the saved code must be exactly 94103.
    type_text("  94103 ");
    ui.click("Save");
    ui.frames(1);
    EXPECT_STREQ(ui.model->settings.solar_zip, "94103");
    EXPECT_NE(ui.find("94103"), nullptr);

    // Cancel after typing keeps the stored code.
    ui.click("Edit");
    ui.frames(1);
    click_id("##solarzip");
    type_text("1");
    ui.click("Cancel");
    ui.frames(1);
    EXPECT_STREQ(ui.model->settings.solar_zip, "94103");
    EXPECT_NE(ui.find("94103"), nullptr);

    ui.click("Fixed");
    ui.frames(1);
    // Fixed is stored as source 1. The level row appears and the rows that belong to the live
    // source go away.
    EXPECT_EQ(ui.model->settings.solar_source, 1);
    EXPECT_NE(ui.find("Level"), nullptr);
    EXPECT_EQ(ui.find("Postal code"), nullptr);
    EXPECT_EQ(ui.find("Country"), nullptr);
    EXPECT_EQ(ui.find("Full sun"), nullptr);
    // Still 0 after the edits and the change of source, so the 900 on display was never written
    // back.
    EXPECT_EQ(ui.model->settings.solar_full_sun, 0);
}

TEST_F(SettingsPanels, ATitleOfferingNothingOptionalGetsTheSimpleRows) {
    // Only the screen model needs switching off here; the other optional rows stay away with the
    // model as open_settings prepares it.
    open_settings(false, [](LauncherModel& m) { m.screen_kind_offered = 0; });
    EXPECT_NE(ui.find("Window scale"), nullptr);
    EXPECT_NE(ui.find("Fullscreen"), nullptr);
    EXPECT_NE(ui.find("Linear filtering"), nullptr);
    for (const char* absent : {"Screen model", "Shader", "VSync", "Run-ahead", "Aspect ratio", "Rewind"})
        EXPECT_EQ(ui.find(absent), nullptr) << absent;
    click_id("##filter");
    EXPECT_EQ(ui.model->settings.linear_filter, 1);
}

// A presets folder with files that must stay out of the list.
void write_shader_fixture(const halvex::test::ScratchDir& dir) {
    // Three of these files make the list: X.GLSLP despite its upper-case extension,
    // royale_fast.glslp one folder down, and lcd-grid.glsl. The folders _hidden and .git and the
    // file _draft.glslp are left out for their leading character, notes.txt for its extension.
    for (const char* f :
         {"assets/shaders/_hidden/x.glsl", "assets/shaders/.git/y.glsl",
          "assets/shaders/shaders/_draft.glslp", "assets/shaders/X.GLSLP",
          "assets/shaders/crt/royale_fast.glslp", "assets/shaders/notes.txt", "assets/shaders/lcd-grid.glsl"})
        dir.write(f, std::string("// shader\n"));
}

TEST(ShaderPresets, ScanSkipsHiddenAndDraftFilesAndNamesTheRest) {
    halvex::test::ScratchDir dir;
    halvex::test::CwdGuard cwd;
    // The working folder belongs to the whole process. It is moved here because the stored preset
    // text is worked out relative to it.
    std::filesystem::current_path(dir.path());
    set_asset_base(dir.path().c_str());
    refresh_shader_presets();
    EXPECT_TRUE(g_shader_presets.empty());  // no folder: nothing, no error

    write_shader_fixture(dir);
    refresh_shader_presets();
    std::vector<std::string> names;
    for (const ShaderPresetEntry& p : g_shader_presets) names.push_back(p.name);
    // The folder is part of the name, so crt/royale_fast.glslp becomes "Crt Royale Fast". The
    // entries come in order of these names, which the indexes 0 and 1 below rely on.
    EXPECT_EQ(names, (std::vector<std::string>{"Crt Royale Fast", "Lcd Grid", "X"}));
    const std::string crt = g_shader_presets[0].path;
    EXPECT_EQ(crt, dir.path().generic_string() + "/assets/shaders/crt/royale_fast.glslp");

    // The stored text is relative to the working folder; absolute and
    // relative forms of the same file both match.
    LauncherModel m{};
    const std::string stored = shader_preset_setting(&m, g_shader_presets[0]);
    EXPECT_EQ(stored, "assets/shaders/crt/royale_fast.glslp");
    EXPECT_TRUE(shader_path_matches(crt, stored.c_str()));
    EXPECT_TRUE(shader_path_matches(crt, crt.c_str()));
    // Another preset, an empty text, a null text and a file that does not exist must all fail to
    // match.
    EXPECT_FALSE(shader_path_matches(crt, g_shader_presets[1].path.c_str()));
    EXPECT_FALSE(shader_path_matches(crt, ""));
    EXPECT_FALSE(shader_path_matches(crt, nullptr));
    EXPECT_FALSE(shader_path_matches(crt, "assets/shaders/missing.glsl"));
    // The SNES base is the presets root, written below "assets/shaders".
    m.console_name = "SUPER NINTENDO";
    EXPECT_EQ(shader_preset_setting(&m, g_shader_presets[0]), "assets/shaders/crt/royale_fast.glslp");

    // Dash, underscore and slash each become a space, each word gets a capital and the extension
    // is dropped.
    EXPECT_EQ(shader_preset_name("a-b_c/d.glsl"), "A B C D");

    // A link to a shader file counts as the file; a folder link that loops
    // back is not walked.
    std::filesystem::create_symlink(dir.file("assets/shaders/X.GLSLP"),
                                    dir.file("assets/shaders/zlink.glsl"));
    std::filesystem::create_directory_symlink(dir.file("assets/shaders"), dir.file("assets/shaders/loop"));
    refresh_shader_presets();
    names.clear();
    for (const ShaderPresetEntry& p : g_shader_presets) names.push_back(p.name);
    // Walking the loop would have added entries such as "Loop X". The file link is listed under
    // its own name, not that of its target.
    EXPECT_EQ(names, (std::vector<std::string>{"Crt Royale Fast", "Lcd Grid", "X", "Zlink"}));
    // The asset base is shared by the whole process, so it is cleared before the scratch folder
    // goes away.
    set_asset_base(nullptr);
}

std::vector<std::string> s_shell_argv;
void record_shell(const std::vector<std::string>& argv) {
    // Keeps the last command only, in place of running it.
    s_shell_argv = argv;
}

TEST_F(SettingsPanels, ShaderBrowseWithoutADesktopDialogAsksInTheBuiltInBrowser) {
    // Set up before the page opens, so that it is there when Browse asks its question.
    BuiltinPicks picks;
    open_settings(false, [](LauncherModel& m) { m.shader_offered = 1; });
    ui.click("Browse");
    ui.frames(2);
    // The root page hosts the browser as its modal, with the row's question.
    ASSERT_NE(by_id("##builtin_picker_directory"), nullptr);
    ASSERT_TRUE(picks.pending());
    const std::string shader = ui.dir.write("mine.glsl", std::string("void main() {}"));
    // The answer is given from outside the page; the frames after it let the browser close and the
    // row take the path.
    picks.answer(shader);
    ui.frames(2);
    EXPECT_EQ(by_id("##builtin_picker_directory"), nullptr);
    ASSERT_EQ(picks.asked.size(), 1u);
    EXPECT_EQ(picks.asked[0].title, "Select GLSL shader");
    EXPECT_EQ(picks.asked[0].patterns, (std::vector<std::string>{"*.glsl", "*.glslp"}));
    EXPECT_STREQ(ui.model->settings.shader_path, shader.c_str());
    // mine.glsl lies outside the presets folder, so no preset name fits it.
    EXPECT_EQ(by_id("##shader_preset")->label, "Custom");
}

TEST_F(SettingsPanels, ShaderRowChoosesAPresetMatchesAnyFormAndOpensTheFolder) {
    // The files have to be on disk before the page is opened, because the combo's entries come
    // from this folder.
    write_shader_fixture(ui.dir);
    open_settings(false, [](LauncherModel& m) { m.shader_offered = 1; });
    const ProbeItem* combo = by_id("##shader_preset");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->label, "None");
    // With no shader stored there is nothing to clear, so the button is disabled.
    EXPECT_FALSE(ui.find("Clear")->enabled);

    click_id("##shader_preset");
    ui.frames(1);
    ASSERT_NE(ui.find("X"), nullptr);
    EXPECT_EQ(ui.find("notes"), nullptr);
    ui.click("Crt Royale Fast");
    ui.frames(1);
    // Choosing a preset stores the form relative to the working folder, not the absolute path.
    EXPECT_STREQ(ui.model->settings.shader_path, "assets/shaders/crt/royale_fast.glslp");
    EXPECT_EQ(ui.model->settings.renderer_index, 1);  // shaders need the hardware renderer
    EXPECT_EQ(by_id("##shader_preset")->label, "Crt Royale Fast");

    // The same file named by its absolute path still selects the preset.
    const std::string absolute = ui.dir.file("assets/shaders/crt/royale_fast.glslp");
    launcher_model_set_shader_path(ui.model.get(), absolute.c_str());
    ui.frames(1);
    EXPECT_EQ(by_id("##shader_preset")->label, "Crt Royale Fast");
    // A file outside the presets is "Custom".
    launcher_model_set_shader_path(ui.model.get(), ui.dir.file("mine.glsl").c_str());
    ui.frames(1);
    EXPECT_EQ(by_id("##shader_preset")->label, "Custom");

    // Replaced just for this one click, so that no file manager starts; null puts the normal
    // opener back.
    set_desktop_open_runner(record_shell);
    ui.click("Folder");
    set_desktop_open_runner(nullptr);
    EXPECT_EQ(s_shell_argv,
              (std::vector<std::string>{"xdg-open", ui.dir.path().generic_string() + "/assets/shaders"}));

    ui.click("Clear");
    EXPECT_STREQ(ui.model->settings.shader_path, "");
}

}  // namespace
