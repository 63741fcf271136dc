// The game, save and player panels' pieces that need no window: ROM pick
// requests, the browse label, the art height, the disc title's verdict,
// save-name elision, card layout, the gamepad source list and pad-code
// texts.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/model_api.h"
#include "launcher_ui/input/pad_labels.h"
#include "launcher_ui/panels/game_panel.h"
#include "launcher_ui/panels/player_cards.h"
#include "launcher_ui/panels/save_row.h"
#include "support/model_folder.h"
#include "support/panel_driver.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"

using namespace halvex::launcher_ui;
using halvex::launcher_ui::test::PanelDriver;

namespace {

// Calls the panels' helper functions directly on small hand-filled models and compares the
// returned text, sizes and lists with exact values. The model is zeroed first and given just a
// profile, a noun and a player count, so a test adds the fields it depends on. The disc verdict
// test is the exception: it sets up a model from a descriptor, draws the game panel for a few
// frames and reads back the labels under given ids. Paths that must exist are created in scratch
// folders, and the one environment variable involved is held by a guard.
LauncherModel gba_model() {
    LauncherModel m{};
    m.profile = &kSystemProfileGba;
    m.media_noun = "ROM";
    m.player_count = 1;
    return m;
}

TEST(GamePanel, RomRequestStartsAtAFileNeverAFolder) {
    halvex::test::ScratchDir dir;
    EnvGuard env{{"VANTRY_DISC_HINT"}};
    env.unset_all();
    const std::string rom = dir.write("game.gba", std::string("x"));
    const std::string hint = dir.write("hint/disc.cue", std::string("x"));
    LauncherModel m = gba_model();
    const char* patterns[] = {"*.gba", nullptr, "*.agb"};

    // The count of 3 includes the null in the middle, which is skipped rather than ending the
    // list. An empty title falls back to the default one.
    PickRequest r = rom_pick_request(&m, "", patterns, 3, "GBA ROM", true);
    EXPECT_EQ(r.kind, kPickOpenFile);
    EXPECT_EQ(r.title, "Select game file");
    EXPECT_EQ(r.patterns, (std::vector<std::string>{"*.gba", "*.agb"}));
    EXPECT_EQ(r.description, "GBA ROM");
    EXPECT_TRUE(r.in_setup);
    EXPECT_EQ(r.start_path, "");
    // The request comes back without a callback, so whoever asks for it has to set on_pick before
    // it can deliver a path.
    EXPECT_FALSE(r.on_pick);

    env.set("VANTRY_DISC_HINT", dir.file("hint").c_str());  // a folder does not qualify
    // A null pattern array must be accepted even with a count of 5, so the array is tested before
    // the count is used.
    EXPECT_EQ(rom_pick_request(&m, "T", nullptr, 5, nullptr, false).start_path, "");
    env.set("VANTRY_DISC_HINT", hint.c_str());
    EXPECT_EQ(rom_pick_request(&m, "T", nullptr, 5, nullptr, false).start_path, hint);
    // The hint is still set here, which shows that the model's own ROM path outranks it.
    std::snprintf(m.rom_path, sizeof m.rom_path, "%s", rom.c_str());
    EXPECT_EQ(rom_pick_request(&m, "T", nullptr, 0, nullptr, false).start_path, rom);
    // A ROM path that names a folder is passed over, and the choice falls through to the hint
    // instead of ending empty.
    std::snprintf(m.rom_path, sizeof m.rom_path, "%s", dir.path().c_str());
    EXPECT_EQ(rom_pick_request(&m, "T", nullptr, 0, nullptr, false).start_path, hint);
}

// Stands in for the model's SBI callback. Having one set is what adds " / SBI" to the browse
// label.
int sbi_stand_in(const char*, const char*, char*, int, char*, int) {
    return 0;
}

TEST(GamePanel, BrowseLabelAndArtHeight) {
    LauncherModel m = gba_model();
    char label[64];
    game_browse_label(&m, label, sizeof label);
    EXPECT_STREQ(label, "Browse For ROM");
    // An empty noun gives the same label as "ROM", so the button never reads "Browse For " with
    // nothing after it.
    m.media_noun = "";
    game_browse_label(&m, label, sizeof label);
    EXPECT_STREQ(label, "Browse For ROM");

    // " / SBI" keeps only what fits in 47 characters.
    m.media_noun = "Compact Disc image of the first volume";
    m.sbi_cb = sbi_stand_in;
    game_browse_label(&m, label, sizeof label);
    // The full text has 11 + 38 + 6 = 55 characters. Cut at 47 it loses the whole suffix and the
    // last two letters of the noun, although the 64-byte buffer has room for all of it.
    const std::string full = std::string("Browse For ") + m.media_noun + " / SBI";
    ASSERT_GT(full.size(), 47u);
    EXPECT_EQ(std::string(label), full.substr(0, 47));

    // The second argument is subtracted from the first and the result is clamped: 2000 - 198 =
    // 1802 is held to the maximum, 100 - 198 = -98 is raised to the minimum, and 500 - 198 = 302
    // passes unchanged.
    EXPECT_EQ(game_art_height(2000.0f, 198.0f), kGameArtMaxHeight);
    EXPECT_EQ(game_art_height(100.0f, 198.0f), kGameArtMinHeight);
    EXPECT_EQ(game_art_height(500.0f, 198.0f), 302.0f);
}

// The title's disc check, as a disc title's descriptor supplies it.
int inspect_test_disc(const char* path, DiscInfo* out) {
    std::snprintf(out->serial, sizeof out->serial, "%s", "SLUS-00001");
    std::snprintf(out->region, sizeof out->region, "%s", "NTSC-U");
    out->identified = 1;
    // The path alone decides the verdict: 1 leads to the verified headline and 3 to the failed
    // one. Serial and region are filled in either way, so both discs show the same checklist.
    out->accepted = std::strstr(path, "good") != nullptr ? 1 : 3;
    return 1;
}

// A disc title's game panel shows the verdict block of the chosen disc (its
// headline and checklist) and a metadata table with the file alone.
TEST(GamePanel, DiscTitleShowsTheVerdictOfTheChosenDisc) {
    halvex::launcher_ui::test::ModelFolder folder;
    const halvex::test::ScratchDir& dir = folder.dir;
    const std::string good = dir.write("good.cue", std::string("FILE"));
    const std::string bad = dir.write("bad.cue", std::string("FILE"));
    LauncherDescriptor desc{};
    desc.console_name = "PLAYSTATION";
    desc.subtitle = "NTSC-U";
    desc.disc_inspect_cb = inspect_test_disc;
    LauncherSettings settings{};
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), &settings, &desc, nullptr);
    PanelDriver d(420.0f, 880.0f);
    // The lambda reads the model afresh on each frame, so a ROM set between cases shows up in the
    // next drawing.
    auto draw = [&] { draw_game_panel(m.get(), d.ui.theme, false); };
    struct Case {
        std::string path;
        const char* headline;
        std::vector<std::string> checklist;
        const char* file;
    };
    const std::string dash = "\xE2\x80\x94";
    const Case cases[] = {
        {"", "No disc selected", {dash, dash, dash, dash}, "(none)"},
        {good, "Disc verified", {"SLUS-00001", "NTSC-U", "OK", "N/A"}, "good.cue"},
        {bad, "Disc verification failed", {"SLUS-00001", "NTSC-U", "OK", "N/A"}, "bad.cue"},
    };
    // The cases share one model and their order matters: the empty path sets nothing, so it has to
    // come first, while no disc has been chosen yet.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headline);
        if (!c.path.empty()) launcher_model_set_rom(m.get(), c.path.c_str());
        d.frames(2, draw);
        EXPECT_EQ(PanelDriver::labels_of("##verdict_headline"), std::vector<std::string>{c.headline});
        EXPECT_EQ(PanelDriver::labels_of("##verdict_value"), c.checklist);
        EXPECT_EQ(PanelDriver::labels_of("##meta_File"), std::vector<std::string>{c.file});
        EXPECT_TRUE(PanelDriver::labels_of("##meta_Region").empty()) << "the region is the checklist's";
        EXPECT_TRUE(PanelDriver::labels_of("##game_status").empty()) << "no ROM status line";
    }
}

TEST(SaveRow, ElisionDropsWholeCharactersFromTheEnd) {
    // Ten pixels a byte: a stand-in for the font that makes widths exact.
    auto bytes10 = [](const char* t) { return 10.0f * static_cast<float>(std::strlen(t)); };
    // 9 bytes take 90 of the 200 pixels, so the name comes back whole.
    EXPECT_EQ(elide_end("short.sav", 200.0f, bytes10), "short.sav");
    // The name needs 120 pixels. The three-byte ellipsis takes 30 of the 60, which leaves room for
    // three letters.
    EXPECT_EQ(elide_end("abcdefgh.sav", 60.0f, bytes10), "abc\xE2\x80\xA6");
    // "é" is two bytes: never cut in half.
    const std::string accents = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.sav";
    // After the ellipsis 50 pixels remain, enough for five bytes. The fifth would be the first
    // half of the third "é", so the cut moves back to four.
    const std::string cut = elide_end(accents, 80.0f, bytes10);
    EXPECT_EQ(cut, "\xC3\xA9\xC3\xA9\xE2\x80\xA6");
    // The ellipsis needs 30 pixels and is returned even though 20 are available, so a long name
    // never turns into an empty text.
    EXPECT_EQ(elide_end(accents, 20.0f, bytes10), "\xE2\x80\xA6");
}

TEST(SaveRow, SaveFileViewCountsAnEmptyFileAsPresent) {
    halvex::test::ScratchDir dir;
    const std::string empty = dir.write("saves/Tidewake.sav", std::string());
    EXPECT_EQ(save_file_view(empty.c_str()).name, "Tidewake.sav");
    EXPECT_TRUE(save_file_view(empty.c_str()).present);
    EXPECT_FALSE(save_file_view(dir.file("none.sav").c_str()).present);
    // Backslashes separate folders too, whatever system the test runs on.
    EXPECT_EQ(save_file_view("C:\\games\\x.sav").name, "x.sav");
    EXPECT_FALSE(save_file_view(nullptr).present);
}

TEST(PlayerCards, LayoutPerRow) {
    struct Case {
        float available;
        int count;
        int columns;
        float width;
    };
    const Case cases[] = {
        {640.0f, 4, 2, 312.0f},    // floor(656 / 316) = 2
        {2000.0f, 1, 1, 2000.0f},  // one player: one card, whatever the width
        {980.0f, 2, 2, 482.0f},
        {200.0f, 3, 1, 200.0f},  // too narrow for one column: the full width
    };
    for (const Case& c : cases) {
        // Columns are floor((available + 16) / 316), kept between 1 and the player count, and the
        // width is what the gaps leave, divided by the columns. For 980 and two players, floor(996
        // / 316) = 3 is capped to 2, and (980 - 16) / 2 = 482.
        const PlayerCardLayout l = player_card_layout(c.available, 16.0f, c.count);
        EXPECT_EQ(l.columns, c.columns) << c.available << " / " << c.count;
        EXPECT_FLOAT_EQ(l.width, c.width) << c.available << " / " << c.count;
    }
}

LauncherGamepad pad(int id, const char* name, const char* guid) {
    LauncherGamepad p{};
    p.instance_id = id;
    std::snprintf(p.name, sizeof p.name, "%s", name);
    std::snprintf(p.guid, sizeof p.guid, "%s", guid);
    return p;
}

TEST(PlayerCards, SourceListDropsRepeatsAndNamesNamelessPads) {
    LauncherModel m = gba_model();
    m.player_count = 2;
    std::vector<LauncherGamepad> pads = {pad(3, "Gamepad", "aa"), pad(4, "Reef Pad", "bb"),
                                         pad(5, "Twin", "aa"), pad(6, "No GUID", "")};
    // Four pads give two entries: pad 5 repeats the GUID of pad 3, and pad 6 has none to be known
    // by. The first pad with a GUID keeps its place, and the bare name "Gamepad" is shown as
    // "Controller".
    std::vector<SourceEntry> list = build_source_entries(&m, 0, pads.data(), static_cast<int>(pads.size()));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0].name, "Controller");
    EXPECT_EQ(list[0].instance_id, 3);
    EXPECT_TRUE(list[0].connected);
    EXPECT_STREQ(list[1].name, "Reef Pad");

    // Forty more distinct GUIDs make 42 candidates, so the list has to stop at its limit.
    for (int i = 0; i < 40; ++i) {
        char guid[8];
        std::snprintf(guid, sizeof guid, "g%02d", i);
        pads.push_back(pad(10 + i, "Pad", guid));
    }
    EXPECT_EQ(build_source_entries(&m, 0, pads.data(), static_cast<int>(pads.size())).size(),
              static_cast<std::size_t>(kMaxSourceEntries));

    // Player 2 plays with "bb": for player 1 it is taken, for player 2 not.
    launcher_model_set_source(&m, 1, 2, 4, "Reef Pad", "bb");
    // Players are counted from zero here, so index 1 is player 2. A player's own source never
    // counts as taken for that player.
    EXPECT_TRUE(source_taken_by_other(&m, 0, "bb"));
    EXPECT_FALSE(source_taken_by_other(&m, 1, "bb"));
    EXPECT_FALSE(source_taken_by_other(&m, 0, "aa"));
    // A player beyond the visible ones does not count.
    m.player_count = 1;
    EXPECT_FALSE(source_taken_by_other(&m, 0, "bb"));
}

TEST(PadLabels, CodesReadAsButtonsAxesAndChords) {
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {0, "(unbound)"},    {-5, "(unbound)"}, {1, "a"},
        {5, "select"},  // button 4 is "back"
        {100, "leftx-"},     {101, "leftx+"},   {103, "lefty+"},
        {1000, "(unbound)"}, {1003, "a + b"},   {1000 + (1 << 9) + (1 << 10), "l1 + r1"},
        {998, "axis-"},  // no such axis
    };
    char out[96];
    for (const Case& c : cases) {
        // Codes from 1 are a button index plus one. From 100 they are 100 + 2 * axis, plus one for
        // the positive direction, so 103 is axis 1 upwards. From 1000 the rest is a bit mask of
        // buttons: 1003 has bits 0 and 1, "a + b", and 1000 itself has none, so it reads as
        // unbound.
        settings_pad_label(c.code, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.code;
    }
    // All 21 buttons: the chord stops within 95 characters, at a whole label.
    settings_pad_label(1000 + 0x1FFFFF, out, sizeof out);
    const std::string chord = out;
    EXPECT_LE(chord.size(), 95u);
    EXPECT_EQ(chord.rfind("a + b + x + y + select", 0), 0u);
    EXPECT_NE(chord.back(), ' ');
    EXPECT_NE(chord.back(), '+');
    char small[6];
    // Six bytes hold the five characters and the terminator exactly, so the last label must not be
    // dropped.
    settings_pad_label(1003, small, sizeof small);
    EXPECT_STREQ(small, "a + b");
}

}  // namespace
