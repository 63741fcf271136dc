// The first-run setup window, the setup progress window and the disc
// verdict block, drawn for PlayStation, Super Nintendo and other test
// descriptors in a window-less ImGui context.

#include "launcher_ui/setup/setup_windows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "launcher/model/model_api.h"
#include "launcher_ui/widgets/desktop_open.h"
#include "launcher_ui/widgets/widgets.h"
#include "support/blank_model.h"
#include "support/builtin_picks.h"
#include "support/model_folder.h"
#include "support/panel_driver.h"
#include "support/scratch_folder.h"

using namespace halvex::launcher_ui;
using halvex::launcher_ui::test::BuiltinPicks;
using halvex::launcher_ui::test::HeadlessImGui;
using halvex::launcher_ui::test::PanelDriver;

namespace {

// Draws the setup window, its progress window and the disc verdict block frame by frame, and
// compares the recorded labels, enabled states and tooltips with what the model's fields call for.
// Most tests fill a model by hand through setup_model and draw it through Wizard, whose driver
// supplies the frames, hovers and clicks; one builds its model from a descriptor and runs a real
// job. Controls write straight into the model, so a test changes a field or clicks, draws again
// and reads both sides. The expected BIOS digest and the desktop opener are shared between tests
// and are reset after use.
constexpr const char* kEllipsis = "\xE2\x80\xA6";
// Stands in the windows for a value that is not known, such as the latest toolchain version or the
// disc details when no disc is chosen.
constexpr const char* kDash = "\xE2\x80\x94";

// Builds nothing and leaves both output buffers untouched. The test that installs it only draws
// the steps and never starts a build.
int fake_prepare(const char*, char*, int, char*, int) {
    return 0;
}

// A title offering setup, on the setup window's media page.
std::unique_ptr<LauncherModel> setup_model(const SystemProfile* profile, const char* console,
                                           bool needs_bios) {
    // The profile must not be null, since its media noun is read below. The caller owns the model.
    auto m = halvex::launcher_ui::test::blank_model(profile, 1);
    m->title = "Test Title";
    m->console_name = console;
    m->media_noun = profile->media_noun;
    m->setup_offered = 1;
    m->setup_open = 1;
    // Step 1 is the media page; the toolchain tests set step 0 instead.
    m->setup_step = 1;
    m->bios_required = needs_bios ? 1 : 0;
    // A negative value means that no progress has been measured; the progress bar then follows
    // job_anim.
    m->job_progress = -1.0f;
    std::strcpy(m->rom_size_text, "--");
    return m;
}

// Only marks the model as loaded. No file is opened, so the path need not exist and the size text
// is just something to show.
void load_rom(LauncherModel& m, const char* path) {
    m.rom_loaded = 1;
    std::strcpy(m.rom_path, path);
    std::strcpy(m.rom_size_text, "1.00 MB (8 Mbit)");
}

// Joins one driver with one borrowed model. The model must outlive the wizard, because each frame
// reads it again through the pointer.
struct Wizard {
    PanelDriver d{900.0f, 1300.0f};  // tall enough for the whole window
    LauncherModel* m;
    explicit Wizard(LauncherModel* model) : m(model) {}
    void frame() {
        d.frame([&] { draw_setup_wizard_modal(m, d.ui.theme); });
    }
    // For hover and click, which draw their own frames. The returned function holds this pointer,
    // so it must not be used after the wizard is gone.
    std::function<void()> draw() {
        return [this] { draw_setup_wizard_modal(m, d.ui.theme); };
    }
};

TEST(SetupWindow, ConsoleClassFromTheName) {
    struct Case {
        const char* name;
        SetupConsoleClass want;
    };
    // The name is searched for a fragment in any letter case, so "xGbAx" counts as Game Boy
    // Advance. The order of the tests decides when two fragments fit: "SUPER NINTENDO gba" is Game
    // Boy Advance, not Super Nintendo. "NINTENDO 64" shows that "nintendo" alone is not enough,
    // and empty and null names fall through to the last class.
    const Case cases[] = {
        {"PLAYSTATION", kSetupPlayStation},
        {"Sony psx", kSetupPlayStation},
        {"PS1 with a gba link", kSetupPlayStation},  // "ps1" is tested before every other class
        {"game boy ADVANCE", kSetupGameBoyAdvance},
        {"xGbAx", kSetupGameBoyAdvance},
        {"SUPER NINTENDO gba", kSetupGameBoyAdvance},
        {"Super Nintendo", kSetupSuperNintendo},
        {"SNES", kSetupSuperNintendo},
        {"NINTENDO 64", kSetupOther},
        {"", kSetupOther},
        {nullptr, kSetupOther},
    };
    // A null name is replaced in the message, because a null C string must not be streamed.
    for (const Case& c : cases) EXPECT_EQ(setup_console_class(c.name), c.want) << (c.name ? c.name : "null");
}

TEST(SetupWindow, StepsAreNumberedFromTheBiosStep) {
    struct Case {
        const SystemProfile* profile;
        const char* console;
        bool needs_bios;
        std::vector<std::string> steps;
        const char* body;
    };
    // The numbers are given to the steps that are shown, not fixed to a kind: without a BIOS step
    // "ROM image" moves from 2 to 1. The BIOS wording depends on the console: required for Game
    // Boy Advance, optional for PlayStation even with bios_required set, and a plain "BIOS" for
    // the Nintendo 64.
    const Case cases[] = {
        {&kSystemProfileGba,
         "GAME BOY ADVANCE",
         true,
         {"1. GBA BIOS (required)", "2. ROM image", "3. Convert raw dump (optional)"},
         "Test Title needs a Game Boy Advance BIOS dump and a playable ROM before you can launch. Pick both "
         "below "
         "(you must legally own these dumps)."},
        {&kSystemProfileGba,
         "GAME BOY ADVANCE",
         false,
         {"1. ROM image", "2. Convert raw dump (optional)"},
         "Test Title needs a playable ROM before you can launch. Pick your file below (you must legally own "
         "this "
         "dump)."},
        {&kSystemProfilePsx,
         "PLAYSTATION",
         true,
         {"1. PlayStation BIOS (optional)", "2. Disc image", "3. Generate from disc"},
         "Test Title needs a Disc to launch. You must legally own the dumps."},
        {&kSystemProfileSnes,
         "SUPER NINTENDO",
         false,
         {"1. ROM image", "2. Convert raw dump (optional)"},
         "Test Title needs a playable Super Nintendo ROM before you can launch. Pick your file below (you "
         "must "
         "legally own this dump)."},
        {&kSystemProfileN64,
         "NINTENDO 64",
         true,
         {"1. BIOS", "2. ROM image", "3. Convert raw dump (optional)"},
         "Test Title needs a BIOS image and a playable ROM before you can launch. Pick both below (you must "
         "legally own these dumps)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.console) + (c.needs_bios ? " with BIOS" : ""));
        auto m = setup_model(c.profile, c.console, c.needs_bios);
        m->prepare_cb = fake_prepare;
        m->setup_auto_finish = 1;  // a generate step, not a confirmation
        Wizard w(m.get());
        w.frame();
        // The labels are read after a second frame, since ImGui may still be sizing a new popup
        // during its first.
        w.frame();
        EXPECT_EQ(PanelDriver::labels_of("##setup_step"), c.steps);
        EXPECT_EQ(PanelDriver::labels_of("##setup_heading"), std::vector<std::string>{"Setup required"});
        EXPECT_EQ(PanelDriver::labels_of("##setup_body"), std::vector<std::string>{c.body});
    }

    // Two discs: the disc-set step replaces the single game-file row.
    halvex::test::ScratchDir dir;
    // The model keeps only a pointer to this array. It is declared before the model so that it is
    // destroyed after it.
    const LauncherDisc discs[2] = {{1, "Disc 1", nullptr}, {2, "Disc 2", nullptr}};
    auto m = setup_model(&kSystemProfilePsx, "PLAYSTATION", false);
    m->discs = discs;
    m->disc_count = 2;
    Wizard w(m.get());
    w.frame();
    w.frame();
    // The number in brackets is the disc count. No BIOS is needed and this test sets no prepare
    // callback, so this is the only step left.
    EXPECT_EQ(PanelDriver::labels_of("##setup_step"), std::vector<std::string>{"1. Disc images (2)"});
    EXPECT_EQ(PanelDriver::find("Browse Disc"), nullptr);
}

TEST(SetupWindow, GbaBiosHintQuotesTheExpectedDigest) {
    auto m = setup_model(&kSystemProfileGba, "GAME BOY ADVANCE", true);
    Wizard w(m.get());
    // Given in upper case and in full to show that the hint prints it in lower case and cut to its
    // first eight digits, 300c20df, followed by an ellipsis.
    set_setup_gba_bios_digest("300C20DF6731A33952DED8C436F7F186D25D3492");
    w.frame();
    w.frame();
    const std::vector<std::string> hints = PanelDriver::labels_of("##setup_hint");
    ASSERT_FALSE(hints.empty());
    EXPECT_NE(
        hints[0].find("(16 KB, SHA-1 300c20df\xE2\x80\xA6 \xE2\x80\x94 dumped from a Game Boy Advance)"),
        std::string::npos)
        << hints[0];
    // The setter takes no model, so the digest would stay set for later tests. Without one the
    // hint must leave out the SHA-1 part entirely.
    set_setup_gba_bios_digest(nullptr);
    w.frame();
    EXPECT_EQ(PanelDriver::labels_of("##setup_hint")[0].find("SHA-1"), std::string::npos);
}

// A BIOS that needs a rebuild puts "Generate & rebuild" in the finish
// button's place, so the reasons after a missing file start at the BIOS check.
TEST(SetupWindow, FinishTooltipTakesTheFirstReason) {
    struct Case {
        const char* what;
        bool rom;
        bool bios_valid;
        bool netplay_tracks_bad;
        const char* tooltip;  // null: enabled
    };
    // Each row removes one more obstacle and leaves the later ones in place, so the tooltip proves
    // the order of the checks. With no file, a bad BIOS and bad tracks the file is named; once a
    // file is loaded the BIOS is named, then the track layout, and at last the button is enabled.
    const Case cases[] = {
        {"no file wins over every other reason", false, false, true, "Select a Disc first"},
        {"BIOS check", true, false, true, "BIOS check required"},
        {"track layout", true, true, true, "Disc mount / track layout not accepted"},
        {"ready", true, true, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = setup_model(&kSystemProfilePsx, "PLAYSTATION", true);
        // The track layout only counts as a reason when netplay is offered. The disc itself is
        // accepted in each row, so it never supplies the reason.
        m->netplay_offered = 1;
        if (c.rom) load_rom(*m, "/discs/game.cue");
        m->disc_info.accepted = 1;
        m->disc_info.netplay_ok = c.netplay_tracks_bad ? 0 : 1;
        m->bios_valid = c.bios_valid ? 1 : 0;
        // This test creates no such file; whether the BIOS passes is decided by bios_valid alone.
        std::strcpy(m->settings.bios_path, "/bios/scph1001.bin");
        Wizard w(m.get());

        w.frame();
        w.frame();
        // The tooltip is recorded while the pointer is over the button, so the hover has to come
        // before the lookup. It must also work on a disabled button.
        ASSERT_TRUE(w.d.hover("Continue to launcher", w.draw()));
        const ProbeItem* finish = PanelDriver::find("Continue to launcher");
        ASSERT_NE(finish, nullptr);
        EXPECT_EQ(finish->enabled, c.tooltip == nullptr);
        EXPECT_EQ(finish->tooltip, c.tooltip != nullptr ? c.tooltip : "");
    }
}

TEST(SetupWindow, FindOtherDiscsNeedsOneButNotEveryDisc) {
    halvex::test::ScratchDir dir;
    const std::string one = dir.file("Quest (Disc 1).cue");
    const std::string two = dir.file("Quest (Disc 2).cue");
    // The search looks for files on disk, so both must exist.
    std::ofstream(one) << "FILE";
    std::ofstream(two) << "FILE";
    // The third field is the file name expected for the disc. Disc 2 shows that name before it has
    // been located, while disc 1, which has none, shows "(not selected)".
    const LauncherDisc discs[2] = {{1, "Disc 1", nullptr}, {2, "Disc 2", "Quest (Disc 2).cue"}};
    auto m = setup_model(&kSystemProfilePsx, "PLAYSTATION", false);
    m->discs = discs;
    m->disc_count = 2;
    Wizard w(m.get());
    w.frame();
    w.frame();
    ASSERT_TRUE(w.d.hover("Find other discs", w.draw()));
    const ProbeItem* find = PanelDriver::find("Find other discs");
    ASSERT_NE(find, nullptr);
    EXPECT_FALSE(find->enabled);
    EXPECT_EQ(find->tooltip, "Pick one disc first, then this looks for the rest.");
    EXPECT_EQ(PanelDriver::labels_of("##setup_discs_located"), std::vector<std::string>{"0 of 2 located"});
    EXPECT_EQ(PanelDriver::labels_of("##setup_disc_value"),
              (std::vector<std::string>{"(not selected)", "Quest (Disc 2).cue"}));

    // Written directly in place of a pick through the file browser. With one of two discs located
    // the search has a folder to look in and the button becomes usable.
    std::strcpy(m->disc_path[0], one.c_str());
    w.frame();
    ASSERT_TRUE(w.d.click("Find other discs", w.draw()));
    EXPECT_STREQ(m->job_status, "Located 1 more disc image(s).");
    // The index counts from zero, so 1 is disc 2, filled in by the search from the folder of disc
    // 1.
    EXPECT_STREQ(launcher_model_disc_path(m.get(), 1), two.c_str());
    ASSERT_TRUE(w.d.hover("Find other discs", w.draw()));
    find = PanelDriver::find("Find other discs");
    // Disabled again, this time because nothing is left to find, so there is no hint about picking
    // a disc first.
    EXPECT_FALSE(find->enabled);
    EXPECT_EQ(find->tooltip, "");
    EXPECT_EQ(PanelDriver::labels_of("##setup_discs_located"), std::vector<std::string>{"2 of 2 located"});

    // A located disc without siblings on disk.
    std::filesystem::remove(two);
    m->disc_path[1][0] = '\0';
    w.frame();
    ASSERT_TRUE(w.d.click("Find other discs", w.draw()));
    EXPECT_STREQ(m->job_status,
                 "No sibling disc images found next to the one you picked -- browse for them.");
}

TEST(SetupWindow, TrackImageWarningOnlyForBinAndImg) {
    struct Case {
        const char* path;
        bool warns;
    };
    // Only the extension after the last dot of the file name counts, in any letter case.
    // "game.bins" merely begins like .bin, and in "/d.bin/game" the dot belongs to the folder, so
    // neither warns.
    const Case cases[] = {{"/d/GAME.BIN", true},
                          {"C:\\d\\game.img", true},
                          {"/d/game.bins", false},
                          {"/d/game.cue", false},
                          {"/d.bin/game", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto m = setup_model(&kSystemProfilePsx, "PLAYSTATION", false);
        load_rom(*m, c.path);
        Wizard w(m.get());
        w.frame();
        w.frame();
        const std::vector<std::string> warning = PanelDriver::labels_of("##setup_track_warning");
        ASSERT_EQ(warning.size(), c.warns ? 1u : 0u);
        if (c.warns) {
            EXPECT_NE(warning[0].find("You picked a track image (."), std::string::npos);
        }
    }
}

TEST(SetupWindow, ToolchainPageNeedsDownloadOrZip) {
    // Must exist before the page asks for a file, and stays until the question has been answered.
    BuiltinPicks pick;
    auto m = setup_model(&kSystemProfilePsx, "PLAYSTATION", false);
    m->toolchain_offered = 1;
    m->setup_step = 0;
    // A leftover message, put here to show that choosing a zip clears it.
    std::strcpy(m->setup_error, "old error");
    Wizard w(m.get());
    w.frame();
    w.frame();
    EXPECT_EQ(PanelDriver::labels_of("##setup_heading"), std::vector<std::string>{"Build tools"});
    ASSERT_TRUE(w.d.hover("Next", w.draw()));
    const ProbeItem* next = PanelDriver::find("Next");
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(next->enabled);
    EXPECT_EQ(next->tooltip, "Enable automatic download or select a toolchain zip");
    ASSERT_TRUE(w.d.click("Browse zip\xE2\x80\xA6", w.draw()));
    // No desktop dialog: the built-in browser takes the page's place inside
    // the setup window, which widens for it, until it is answered.
    w.d.frames(2, w.draw());
    const ProbeItem* folder = PanelDriver::find_id("##builtin_picker_directory");
    ASSERT_NE(folder, nullptr);
    // rfind with position 0 tests for a prefix: the browser is drawn inside the setup popup and
    // not as a window of its own.
    EXPECT_EQ(folder->window.rfind(kSetupPopup, 0), 0u) << folder->window;
    EXPECT_EQ(PanelDriver::find("Next"), nullptr);
    ImGuiWindow* window = HeadlessImGui::window_named(kSetupPopup);
    ASSERT_NE(window, nullptr);
    // The window is 720 wide while the browser is open and returns to 640 once it has been
    // answered.
    EXPECT_FLOAT_EQ(window->Size.x, 720.0f);
    pick.answer("/downloads/cmake-clang-v1-linux.zip");
    ASSERT_EQ(pick.asked.size(), 1u);
    EXPECT_TRUE(pick.asked[0].in_setup);
    EXPECT_EQ(pick.asked[0].patterns, std::vector<std::string>{"*.zip"});
    w.d.frames(2, w.draw());
    EXPECT_EQ(PanelDriver::find_id("##builtin_picker_directory"), nullptr);
    EXPECT_FLOAT_EQ(HeadlessImGui::window_named(kSetupPopup)->Size.x, 640.0f);
    // The path is taken as answered, although no such file was created. A chosen zip is enough to
    // enable Next without the automatic download.
    EXPECT_STREQ(m->toolchain_zip, "/downloads/cmake-clang-v1-linux.zip");
    EXPECT_STREQ(m->setup_error, "");
    EXPECT_TRUE(PanelDriver::find("Next")->enabled);

    // An update waiting for a decision.
    m->toolchain_update_available = 1;
    m->toolchain_ready = 1;
    // Only the installed version is filled in, so the latest one is shown as a dash.
    std::strcpy(m->toolchain_installed_version, "v1.2");
    w.frame();
    EXPECT_EQ(PanelDriver::labels_of("##setup_heading"), std::vector<std::string>{"Toolchain update"});
    EXPECT_EQ(PanelDriver::labels_of("##setup_versions"),
              std::vector<std::string>{std::string("Installed: v1.2   Latest: ") + kDash});
    ASSERT_TRUE(w.d.click("Skip for now", w.draw()));
    // Skipping leads on to the media page without installing the update.
    EXPECT_EQ(m->setup_step, 1);
    ASSERT_TRUE(w.d.click("Back", w.draw()));
    EXPECT_EQ(m->setup_step, 0);
    // Coming back asks again: no decision to keep the old toolchain is in force and no status text
    // is left behind.
    EXPECT_EQ(m->toolchain_update_kept, 0);
    EXPECT_STREQ(m->job_status, "");
    ASSERT_TRUE(w.d.click("Quit", w.draw()));
    // Quit only records the action in the model; nothing in the window ends the process.
    EXPECT_EQ(m->action, LAUNCHER_ACTION_QUIT);
}

// At file level because the recording lambda has no captures. It gathers each command, so an
// opener called twice would show up as two entries.
std::vector<std::vector<std::string>> s_opened;

TEST(SetupWindow, LinksOpenThroughTheDesktopOpener) {
    set_desktop_open_runner([](const std::vector<std::string>& argv) { s_opened.push_back(argv); });
    auto m = setup_model(&kSystemProfilePsx, "PLAYSTATION", false);
    m->toolchain_offered = 1;
    m->setup_step = 0;
    Wizard w(m.get());
    w.frame();
    w.frame();
    EXPECT_TRUE(w.d.click("Quorvik/moravel-toolchains", w.draw()));
    // Put back before the comparison, so that later tests do not record into this list.
    set_desktop_open_runner(nullptr);
    EXPECT_EQ(s_opened, (std::vector<std::vector<std::string>>{
                            {"xdg-open", "https://github.com/Quorvik/moravel-toolchains"}}));
}

// The build of a title that finishes setup by itself: the prepared file
// is the dump it was given.
int build_from_dump(const char* path, char* result, int result_size, char*, int) {
    // The given path itself is returned as the result, cut to the size of the caller's buffer if
    // it is too long.
    std::snprintf(result, static_cast<std::size_t>(result_size), "%s", path);
    // Reports success, in contrast to the 0 from fake_prepare.
    return 1;
}

// A title whose descriptor says setup ends with its build: the window has no
// finish button, stays while nothing is built, and closes by itself once
// the build has succeeded.
TEST(SetupWindow, TitleThatFinishesByItselfClosesAfterItsBuild) {
    halvex::launcher_ui::test::ModelFolder folder;
    const halvex::test::ScratchDir& dir = folder.dir;
    // A real file of 512 KB, because launcher_model_init is handed its path and has to load it.
    const std::string rom = dir.write("dump.sfc", std::string(512 * 1024, 'r'));

    // This model comes from a descriptor rather than from setup_model, so that the rule for
    // closing by itself is derived by launcher_model_init and not set by hand.
    LauncherDescriptor desc{};
    desc.title = "Test Title";
    desc.console_name = "SUPER NINTENDO";
    desc.setup_flag = 1;
    desc.setup_force_flag = 1;
    desc.generation_required = 1;
    desc.generate_from_disc = 1;  // the build takes the chosen dump
    desc.generate_label = "Build from dump";
    desc.prepare_cb = build_from_dump;
    LauncherSettings settings{};
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), &settings, &desc, rom.c_str());
    // Setup must be open although the dump is already loaded. Otherwise the closing checked below
    // would prove nothing.
    ASSERT_EQ(m->setup_open, 1);
    ASSERT_EQ(m->rom_loaded, 1);

    Wizard w(m.get());
    w.d.frames(3, w.draw());
    EXPECT_NE(PanelDriver::find("Build from dump"), nullptr);
    EXPECT_EQ(PanelDriver::find("Continue to launcher"), nullptr);
    EXPECT_EQ(m->setup_open, 1) << "a loaded dump is not enough before the build";

    ASSERT_TRUE(w.d.click("Build from dump", w.draw()));
    // The build runs beside the drawing, and its end is taken up while frames are drawn, so
    // waiting without drawing would not close the window. The loop stops as soon as setup closes
    // and gives up after 500 turns of at least 10 ms, about five seconds.
    for (int i = 0; i < 500 && m->setup_open; ++i) {
        w.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(m->job_running, 0);
    EXPECT_EQ(m->generation_done, 1);
    EXPECT_EQ(m->setup_open, 0);
    EXPECT_STREQ(m->setup_error, "");
    // One more frame lets ImGui drop the popup before the window is looked up.
    w.frame();
    EXPECT_EQ(HeadlessImGui::window_named(kSetupPopup), nullptr);
}

// --- Setup progress -------------------------------------------------------------------

TEST(SetupProgress, LongStatusIsCutOnACharacterBoundary) {
    auto m = setup_model(&kSystemProfilePsx, "PLAYSTATION", false);
    m->job_running = 1;
    std::string status = "Extracting ";
    // Mixes characters of one, two and three bytes so that a cut at a fixed byte count could fall
    // inside one. Each piece is 11 bytes, so the loop ends at 242. The literal is split because
    // the "c" is a hex digit and would otherwise be read as part of the escape before it.
    while (status.size() < 240)
        status +=
            "tr\xC3\xA4"
            "ck \xE2\x9C\x93 ";
    std::snprintf(m->job_status, sizeof m->job_status, "%s", status.c_str());
    // Read back from the model, since snprintf may have shortened the text to the field's size.
    // The comparison has to use what the window was given.
    status = m->job_status;
    PanelDriver d;
    d.frames(3, [&] { draw_setup_wizard_modal(m.get(), d.ui.theme); });
    const std::vector<std::string> shown = PanelDriver::labels_of("##progress_status");
    ASSERT_EQ(shown.size(), 1u);
    const std::string& s = shown[0];
    ASSERT_GT(s.size(), 3u);
    EXPECT_EQ(s.substr(s.size() - 3), kEllipsis);
    const std::string prefix = s.substr(0, s.size() - 3);
    // Shows that something was cut, and keeps the index used below inside the string.
    ASSERT_LT(prefix.size(), status.size());
    EXPECT_EQ(status.compare(0, prefix.size(), prefix), 0);
    // In UTF-8 the bytes that continue a character have the form 10xxxxxx. The first byte left out
    // must not be one of them, or the cut would have split a character.
    EXPECT_NE(static_cast<unsigned char>(status[prefix.size()]) & 0xC0, 0x80) << "cut inside a character";
    ImGuiWindow* popup = ImGui::FindWindowByName("Setup progress");
    ASSERT_NE(popup, nullptr);
    EXPECT_FLOAT_EQ(popup->Size.x, 480.0f);

    // fit_status_text: the longest such prefix, for a run of 3-byte characters.
    d.frame([&] {
        // Room for two lines, plus one pixel so that rounding does not reject text that just fits.
        // Measuring needs ImGui's current font, which is why this runs inside a frame.
        const float area = 2.0f * ImGui::GetTextLineHeight() + 1.0f;
        std::string euros;
        // 80 characters of 3 bytes make 240 bytes, so even the uncut text with an ellipsis would
        // fit into the 260-byte buffer. Only the area can force the cut.
        for (int i = 0; i < 80; ++i) euros += "\xE2\x82\xAC";
        char out[260];
        fit_status_text(euros.c_str(), 100.0f, area, out, sizeof out);
        const std::string cut = out;
        ASSERT_GT(cut.size(), 3u);
        // What remains without the ellipsis must be a whole number of 3-byte characters.
        EXPECT_EQ((cut.size() - 3) % 3, 0u);
        EXPECT_LE(ImGui::CalcTextSize(out, nullptr, false, 100.0f).y, area);
        const std::string longer = cut.substr(0, cut.size() - 3) + "\xE2\x82\xAC" + kEllipsis;
        // One character more would no longer fit into the area, which proves that the result is
        // the longest possible and not just short enough.
        EXPECT_GT(ImGui::CalcTextSize(longer.c_str(), nullptr, false, 100.0f).y, area);
    });
}

TEST(SetupProgress, WarningStatusAndBarValue) {
    auto m = setup_model(&kSystemProfilePsx, "PLAYSTATION", false);
    m->job_running = 1;
    std::strcpy(m->job_status, "WARNING: keep the disc inserted");
    m->job_progress = -1.0f;
    m->job_anim = 0.5f;
    std::strcpy(m->setup_error, "");
    PanelDriver d;
    // Calls the progress window directly, without going through the setup window.
    auto draw = [&] { draw_setup_progress_modal(m.get(), d.ui.theme); };
    d.frames(2, draw);
    EXPECT_EQ(PanelDriver::labels_of("##progress_warning"),
              std::vector<std::string>{"WARNING: keep the disc inserted"});
    // With job_progress below zero the bar shows job_anim, here 0.5. Once job_progress is set to
    // 0.25, that value replaces the animation.
    EXPECT_EQ(PanelDriver::labels_of("##progress_bar"), std::vector<std::string>{"0.500"});
    m->job_progress = 0.25f;
    std::strcpy(m->job_status, "");
    d.frame(draw);
    EXPECT_EQ(PanelDriver::labels_of("##progress_bar"), std::vector<std::string>{"0.250"});
    // An empty status is replaced by a general text, so the window does not stand there without a
    // message.
    EXPECT_EQ(PanelDriver::labels_of("##progress_status"), std::vector<std::string>{"Working\xE2\x80\xA6"});
}

TEST(SetupProgress, WindowLeavesWithTheJob) {
    // A job started outside the setup window: once it ends nothing of the
    // progress window may stay open to take the clicks.
    auto m = setup_model(&kSystemProfilePsx, "PLAYSTATION", false);
    m->setup_open = 0;
    m->job_running = 1;
    PanelDriver d;
    auto draw = [&] { draw_setup_wizard_modal(m.get(), d.ui.theme); };
    d.frames(2, draw);
    // With this flag ImGui ignores the name and answers whether any popup is open, so the call
    // does not depend on a current window between frames.
    EXPECT_TRUE(ImGui::IsPopupOpen(kSetupProgressPopup, ImGuiPopupFlags_AnyPopupId));
    m->job_running = 0;
    d.frames(2, draw);
    // Reads ImGui's internal stack of open popups: a size of 0 means that none is left to block
    // the input.
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);

    // Setup closed behind the window's back (a BIOS switch) closes it too.
    m->setup_open = 1;
    d.frames(2, draw);
    // Exactly one popup, the setup window; the progress window must not have stayed beneath it.
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 1);
    m->setup_open = 0;
    d.frames(2, draw);
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);
}

// --- Disc verdict -------------------------------------------------------------------------

TEST(DiscVerdict, ChecklistFollowsTheDiscRecord) {
    // One disc record and the texts and marks expected for it. The verdict, sbi and tracks fields
    // are copied unchanged into the record's accepted, info_aux and aux fields.
    struct Case {
        const char* what;
        bool chosen;
        int verdict;
        int sbi;
        bool netplay;
        int tracks;
        const char* headline;
        std::vector<std::string> values;
        std::vector<std::string> marks;
    };
    // An sbi value of 0 shows "N/A" without a mark, 1 shows "Missing" with a cross and 2 shows
    // "OK" with a tick. The fifth row needs both netplay and a track count other than zero: 4
    // tracks add it, while the last case offers netplay with 0 tracks and has four rows. Verdict 7
    // lies outside the known values and gets the headline for an unrecognized disc.
    const Case cases[] = {
        {"no disc", false, 1, 2, true, 3, "No disc selected", {kDash, kDash, kDash, kDash}, {}},
        {"verified, SBI not needed",
         true,
         1,
         0,
         false,
         0,
         "Disc verified",
         {"SLUS-00001", "NTSC-U", "OK", "N/A"},
         {"tick", "tick", "tick"}},
        {"failed, SBI missing",
         true,
         3,
         1,
         false,
         0,
         "Disc verification failed",
         {"SLUS-00001", "NTSC-U", "OK", "Missing"},
         {"tick", "tick", "tick", "cross"}},
        {"netplay tracks",
         true,
         2,
         2,
         true,
         4,
         "Disc verified (warnings)",
         {"SLUS-00001", "NTSC-U", "OK", "OK", "4"},
         {"tick", "tick", "tick", "tick", "cross"}},
        {"unknown verdict",
         true,
         7,
         0,
         true,
         0,
         "Disc not recognized",
         {"SLUS-00001", "NTSC-U", "OK", "N/A"},
         {"tick", "tick", "tick"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = setup_model(&kSystemProfilePsx, "PLAYSTATION", false);
        m->rom_loaded = c.chosen ? 1 : 0;
        m->netplay_offered = c.netplay ? 1 : 0;
        // Filled in even when no disc is chosen. The dashes in the first case therefore show that
        // the block goes by rom_loaded and does not print details left from an earlier disc.
        std::strcpy(m->disc_info.serial, "SLUS-00001");
        std::strcpy(m->disc_info.region, "NTSC-U");
        m->disc_info.identified = 1;
        m->disc_info.accepted = c.verdict;
        m->disc_info.info_aux = c.sbi;
        m->disc_info.aux = c.tracks;
        PanelDriver d;
        d.frames(2, [&] { draw_verdict_block(m.get(), d.ui.theme, 400.0f); });
        EXPECT_EQ(PanelDriver::labels_of("##verdict_headline"), std::vector<std::string>{c.headline});
        EXPECT_EQ(PanelDriver::labels_of("##verdict_value"), c.values);
        EXPECT_EQ(PanelDriver::labels_of("##verdict_mark"), c.marks);
        // Without icon textures a chosen disc shows the mark of verdict 1.
        EXPECT_EQ(PanelDriver::labels_of("##verdict_headline_mark"),
                  c.chosen ? std::vector<std::string>{c.verdict == 1 ? "tick" : "cross"}
                           : std::vector<std::string>{});
    }
}

}  // namespace
