// The save panel of the memory-card consoles and the Transfer Pak panel,
// drawn with PlayStation and Nintendo 64 test descriptors in a window-less
// ImGui context; file questions reach the built-in browser (no desktop
// dialog) and are answered there.

#include "launcher_ui/panels/save_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "launcher/model/model_api.h"
#include "launcher_ui/pages/pages.h"
#include "launcher_ui/panels/panel_registry.h"
#include "launcher_ui/panels/tpak_panel.h"
#include "launcher_ui/widgets/widgets.h"
#include "support/blank_model.h"
#include "support/builtin_picks.h"
#include "support/panel_driver.h"
#include "support/scratch_folder.h"

using namespace halvex::launcher_ui;
using halvex::launcher_ui::test::BuiltinPicks;
using halvex::launcher_ui::test::blank_model;
using halvex::launcher_ui::test::HeadlessImGui;
using halvex::launcher_ui::test::PanelDriver;

namespace {

// Vertices of `window`'s draw list inside [a, b] drawn in colour `c`.
int vertices_in(const ImGuiWindow* window, ImVec2 a, ImVec2 b, ImU32 c) {
    // Both corners count as inside, and colours are compared as whole packed values, alpha
    // included. The accent at 40 % alpha is therefore a different colour from the full accent.
    int n = 0;
    for (const ImDrawVert& v : window->DrawList->VtxBuffer) {
        if (v.col == c && v.pos.x >= a.x && v.pos.x <= b.x && v.pos.y >= a.y && v.pos.y <= b.y) ++n;
    }
    return n;
}

TEST(SavePanel, PlayStationCardsShowBlocksAndNewWritesABlankCard) {
    BuiltinPicks pick;
    halvex::test::ScratchDir dir;
    auto m = blank_model(&kSystemProfilePsx, 2);
    // Both slots are switched on, because a disabled slot draws its strip faded and the search for
    // the full accent colour would miss it.
    m->settings.memcard_enabled[0] = 1;
    m->settings.memcard_enabled[1] = 1;
    PanelDriver d(640.0f, 600.0f);
    const LauncherTheme& th = d.ui.theme;
    // ImGui keeps no widgets between frames, so the panel is drawn again in each one; the driver
    // takes this function for its frames and clicks.
    auto draw = [&] { panel_save_draw(m.get(), &th); };
    d.frames(2, draw);

    // Without an inspector the model shows its illustration: blocks 0, 2, 5 on card 1.
    ASSERT_NE(PanelDriver::find("3 / 15"), nullptr);
    // The labels come back in drawing order, slot 1 before slot 2. The three lit blocks of the
    // first card give "3 / 15".
    EXPECT_EQ(PanelDriver::labels_of("##memcard_used"), (std::vector<std::string>{"3 / 15", "2 / 15"}));
    EXPECT_EQ(PanelDriver::labels_of("##memcard_name"),
              (std::vector<std::string>{"Memory Card 1", "Memory Card 2"}));
    const ProbeItem* strip = PanelDriver::find("memcard_strip");
    ASSERT_NE(strip, nullptr);
    ImGuiWindow* card = HeadlessImGui::window_named("mcp0");
    ASSERT_NE(card, nullptr);
    // Blocks are square, so the height of the strip is also the width of one block.
    const float b = strip->max.y - strip->min.y;
    // Fifteen blocks have 14 gaps of 4 pixels between them, which makes the 56. An inner width of
    // 326 gives (326 - 56) / 15 = 18, the upper limit; at 300 the blocks shrink to about 16.3.
    EXPECT_FLOAT_EQ(b, std::min(18.0f, (card->Size.x - 2.0f * card->WindowPadding.x - 56.0f) / 15.0f));
    const ImU32 accent = ImGui::ColorConvertFloat4ToU32(colour(th.accent));
    for (int i = 0; i < kMemcardBlocks; ++i) {
        // Blocks repeat every b + 4 pixels, and the area is drawn in by one pixel to leave the
        // block's border out. With b = 18, block 2 starts at 44 and is searched from 45 to 61.
        const ImVec2 a(strip->min.x + static_cast<float>(i) * (b + 4.0f) + 1.0f, strip->min.y + 1.0f);
        const ImVec2 z(a.x + b - 2.0f, a.y + b - 2.0f);
        const bool lit = i == 0 || i == 2 || i == 5;
        // Comparing with lit checks both ways: a used block must hold accent vertices and a free
        // one must hold none.
        EXPECT_EQ(vertices_in(card, a, z, accent) > 0, lit) << "block " << i;
    }

    // "New" asks for a file name to write and the model writes a blank card there.
    const std::string fresh = dir.file("fresh.mcd");
    ASSERT_TRUE(d.click("New", draw));
    pick.answer(fresh);
    // Stops the test here if no question was recorded, since the next lines index the first entry.
    ASSERT_EQ(pick.asked.size(), 1u);
    EXPECT_EQ(pick.asked[0].kind, kPickSaveFile);
    EXPECT_EQ(pick.asked[0].title, "Create new memory card");
    EXPECT_EQ(pick.asked[0].patterns, (std::vector<std::string>{"*.mcd", "*.mcr", "*.mc"}));
    ASSERT_TRUE(std::filesystem::exists(fresh));
    // A PlayStation card image is 128 KiB: 16 blocks of 8 KiB, of which the first holds the
    // directory. That leaves the 15 in the label, all free on a new card.
    EXPECT_EQ(std::filesystem::file_size(fresh), 131072u);
    EXPECT_STREQ(m->settings.memcard_path[0], fresh.c_str());
    // The path is already in the model, but the labels belong to the last drawn frame, so one more
    // is needed to show the new card.
    d.frame(draw);
    EXPECT_EQ(PanelDriver::labels_of("##memcard_name")[0], "fresh.mcd");
    EXPECT_EQ(PanelDriver::labels_of("##memcard_used")[0], "0 / 15");

    // A cancelled pick changes nothing; "Browse" takes an existing card.
    ASSERT_TRUE(d.click("Browse", draw, 1));
    pick.cancel();
    EXPECT_STREQ(m->settings.memcard_path[1], "");
    ASSERT_TRUE(d.click("Browse", draw, 1));
    // No such file is needed: the model takes the chosen path as it stands, space included.
    pick.answer("/cards/slot two.mcr");
    EXPECT_EQ(pick.asked.back().kind, kPickOpenFile);
    EXPECT_EQ(pick.asked.back().title, "Select memory card image");
    EXPECT_STREQ(m->settings.memcard_path[1], "/cards/slot two.mcr");

    // The switch goes through the model.
    ASSERT_TRUE(d.click("Enabled", draw));
    EXPECT_EQ(m->settings.memcard_enabled[0], 0);
}

TEST(SavePanel, CardsSideBySideFromSixHundredEightPixels) {
    struct Case {
        float width;
        int slots;
        bool side_by_side;
        float card_width;
    };
    // Two cards of 300 pixels and a gap of 8 need 608, so 607 already stacks them. Below 300 a
    // card shrinks to the panel, and a single card stays at 300 however wide the panel is.
    const Case cases[] = {{608.0f, 2, true, 300.0f},
                          {607.0f, 2, false, 300.0f},
                          {250.0f, 2, false, 250.0f},
                          {900.0f, 1, false, 300.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // Works on a copy, so that the number of slots can differ by case without touching the
        // shared profile.
        SystemProfile prof = kSystemProfilePsx;
        prof.save_slots = c.slots;
        auto m = blank_model(&prof, 2);
        PanelDriver d(c.width, 700.0f);
        auto draw = [&] { panel_save_draw(m.get(), &d.ui.theme); };
        d.frames(2, draw);
        ImGuiWindow* first = HeadlessImGui::window_named("mcc0");
        ImGuiWindow* second = HeadlessImGui::window_named("mcc1");
        ASSERT_NE(first, nullptr);
        EXPECT_FLOAT_EQ(first->Size.x, c.card_width);
        if (c.slots == 1) {
            EXPECT_EQ(second, nullptr);
            // With one slot there is no second window, and the checks below would dereference
            // null.
            continue;
        }
        ASSERT_NE(second, nullptr);
        EXPECT_FLOAT_EQ(second->Size.x, c.card_width);
        EXPECT_EQ(second->Pos.y == first->Pos.y, c.side_by_side);
        if (c.side_by_side) {
            EXPECT_FLOAT_EQ(second->Pos.x - first->Pos.x, 308.0f);
        }
    }
}

TEST(SavePanel, FillModeSetsTheButtonsAtTheCardBottomAndDisabledSlotsFade) {
    auto m = blank_model(&kSystemProfilePsx, 2);
    m->settings.memcard_enabled[0] = 1;
    PanelDriver d(640.0f, 600.0f);
    auto draw = [&] {
        // The flag lasts for one draw: the panel clears it, as the check after the frames shows,
        // so it has to be set again ahead of each call.
        g_save_fill_h = true;
        panel_save_draw(m.get(), &d.ui.theme);
    };
    d.frames(2, draw);
    EXPECT_FALSE(g_save_fill_h);
    ImGuiWindow* card = HeadlessImGui::window_named("mcp0");
    ASSERT_NE(card, nullptr);
    // The card takes the full 600 pixels the driver gave the panel, instead of the height of its
    // content.
    EXPECT_FLOAT_EQ(card->Size.y, 600.0f);
    const ProbeItem* button = PanelDriver::find("New");
    ASSERT_NE(button, nullptr);
    // The lower edge of the button should meet the inner edge of the card; 12 pixels of tolerance
    // allow for spacing.
    EXPECT_NEAR(button->max.y, card->Pos.y + card->Size.y - card->WindowPadding.y, 12.0f);

    // Slot 2 is off: its name is dim and its strip is drawn at 40 % alpha.
    ImGuiWindow* off = HeadlessImGui::window_named("mcp1");
    ASSERT_NE(off, nullptr);
    const ProbeItem* strip = PanelDriver::find("memcard_strip", 1);
    ASSERT_NE(strip, nullptr);
    const ImU32 faded = ImGui::ColorConvertFloat4ToU32(colour(d.ui.theme.accent, 0.4f));
    EXPECT_GT(vertices_in(off, strip->min, strip->max, faded), 0);
}

TEST(SavePanel, CartridgeConsolesShowTheSaveRows) {
    auto m = blank_model(&kSystemProfileGba, 1);
    m->has_save_path = 1;
    PanelDriver d;
    // Goes through the registry and the common panel frame, so the lookup by name and the
    // surrounding "save" window are tested along with the rows.
    d.frame([&] { draw_panel(launcher_panel_find("save"), m.get(), d.ui.theme); });
    // The battery-save row of the game panel, under the panel's heading.
    const ProbeItem* import = PanelDriver::find("Import");
    ASSERT_NE(import, nullptr);
    // The window name ties the row to this panel, as a row with the same label could also be drawn
    // elsewhere.
    EXPECT_NE(import->window.find("save"), std::string::npos) << import->window;
    EXPECT_NE(PanelDriver::find("Clear"), nullptr);
    EXPECT_NE(HeadlessImGui::window_named("save"), nullptr);
    EXPECT_EQ(HeadlessImGui::window_named("mcc0"), nullptr);
}

TEST(SavePanel, DashboardComposesTheRegistryPanels) {
    // The PlayStation dashboard lists "save"; the Nintendo 64 one "tpak".
    auto psx = blank_model(&kSystemProfilePsx, 2);
    auto n64 = blank_model(&kSystemProfileN64, 2);
    // Port 1 gets the pak, so its card is the window "pk1" looked for below.
    n64->settings.tpak_enabled[1] = 1;
    HeadlessImGui ui;
    // Both dashboards share one ImGui context, so the second pass also shows that the card window
    // of the first is no longer reported.
    for (LauncherModel* m : {psx.get(), n64.get()}) {
        for (int i = 0; i < 2; ++i) {
            ui.begin();
            halvex::launcher_ui::draw_dashboard(m, ui.theme, 1100);
            ui.end();
        }
        EXPECT_EQ(HeadlessImGui::window_named("mcc0") != nullptr, m == psx.get());
        EXPECT_EQ(HeadlessImGui::window_named("pk1") != nullptr, m == n64.get());
    }
}

// --- Transfer Pak -------------------------------------------------------------

void write_info(TpakInfo& record, const char* title, const char* summary, const char* id, int32_t kind) {
    // Clearing the record first supplies the terminators: strncpy adds none when a text fills its
    // limit, and each limit is one byte short of its field. The fields start at 0, 96, 128 and
    // 144.
    std::memset(&record, 0, sizeof record);
    std::strncpy(reinterpret_cast<char*>(record.bytes), title, 95);
    std::strncpy(reinterpret_cast<char*>(record.bytes + 96), summary, 31);
    std::strncpy(reinterpret_cast<char*>(record.bytes + 128), id, 15);
    // Copied byte by byte, as the kind lies inside a plain byte array and is not written through a
    // cast pointer.
    std::memcpy(record.bytes + 144, &kind, sizeof kind);
}

int fake_inspect(const char* rom, const char*, TpakInfo* out) {
    // The path alone decides the outcome: one containing "bad" fails and leaves the record
    // untouched, any other gives the same cartridge.
    if (std::strstr(rom, "bad") != nullptr) return 0;
    write_info(*out, "POCKET QUEST", "32 KiB SRAM", "PQST", 2);
    return 1;
}

TEST(TpakPanel, CardsFollowThePortsWithTransferPaks) {
    struct Case {
        float width;
        int paks;  // ports 0.. with a pak, skipping port 1
        float card_width;
        bool second_on_first_row;
        bool third_on_second_row;
    };
    // At 700 pixels two cards of 342 leave 16 between them, and a third card wraps to the next
    // row. At 615 there is one column, and a card takes the full width.
    const Case cases[] = {
        {700.0f, 2, 342.0f, true, false}, {700.0f, 3, 342.0f, true, true}, {615.0f, 2, 615.0f, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        SCOPED_TRACE(c.paks);
        auto m = blank_model(&kSystemProfileN64, 4);
        // Port 1 is left out on purpose: two paks sit in ports 0 and 2, and the cards must still
        // stand side by side.
        const int ports[] = {0, 2, 3};
        for (int k = 0; k < c.paks; ++k) m->settings.tpak_enabled[ports[k]] = 1;
        PanelDriver d(c.width, 800.0f);
        auto draw = [&] { panel_tpak_draw(m.get(), &d.ui.theme); };
        d.frames(2, draw);
        EXPECT_EQ(HeadlessImGui::window_named("pk1"), nullptr);  // no gap for port 1
        ImGuiWindow* a = HeadlessImGui::window_named("pk0");
        ImGuiWindow* b = HeadlessImGui::window_named("pk2");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_FLOAT_EQ(a->Size.x, c.card_width);
        EXPECT_FLOAT_EQ(b->Size.x, c.card_width);
        EXPECT_EQ(a->Pos.y == b->Pos.y, c.second_on_first_row);
        if (c.paks == 3) {
            ImGuiWindow* third = HeadlessImGui::window_named("pk3");
            ASSERT_NE(third, nullptr);
            EXPECT_EQ(third->Pos.y > b->Pos.y, c.third_on_second_row);
            // The wrapped card starts again at the left edge, under the first.
            EXPECT_FLOAT_EQ(third->Pos.x, a->Pos.x);
        }
    }
    // No Transfer Pak anywhere: nothing is drawn.
    auto m = blank_model(&kSystemProfileN64, 4);
    PanelDriver d;
    d.frame([&] { panel_tpak_draw(m.get(), &d.ui.theme); });
    // Not even a heading or a hint may appear, so the probe must have recorded no item.
    EXPECT_TRUE(probe_items().empty());
    EXPECT_EQ(HeadlessImGui::window_named("pk0"), nullptr);
}

TEST(TpakPanel, CartridgeInsertRemoveAndSave) {
    BuiltinPicks pick;
    auto m = blank_model(&kSystemProfileN64, 1);
    m->tpak_inspect_cb = fake_inspect;
    m->settings.tpak_enabled[0] = 1;
    PanelDriver d(700.0f, 600.0f);
    auto draw = [&] { panel_tpak_draw(m.get(), &d.ui.theme); };
    d.frames(2, draw);
    EXPECT_EQ(PanelDriver::labels_of("##pak_heading"), std::vector<std::string>{"PLAYER 1 - TRANSFER PAK"});
    EXPECT_EQ(PanelDriver::labels_of("##tpak_name"), std::vector<std::string>{"Empty"});
    EXPECT_EQ(PanelDriver::labels_of("##tpak_save_info"), std::vector<std::string>{"No cartridge"});
    // Without a cartridge there is nothing to take out, so the button is not offered.
    EXPECT_EQ(PanelDriver::find("Remove"), nullptr);

    ASSERT_TRUE(d.click("Insert cartridge...", draw));
    pick.answer("/carts/quest.gbc");
    EXPECT_EQ(pick.asked.back().title, "Select Game Boy cartridge");
    EXPECT_EQ(pick.asked.back().patterns, (std::vector<std::string>{"*.gb", "*.gbc"}));
    d.frame(draw);
    EXPECT_EQ(PanelDriver::labels_of("##tpak_name"), std::vector<std::string>{"POCKET QUEST"});
    // The save summary and the ID from the inspection are joined into one line.
    EXPECT_EQ(PanelDriver::labels_of("##tpak_save_info"),
              std::vector<std::string>{"32 KiB SRAM  \xC2\xB7  ID PQST"});
    EXPECT_EQ(PanelDriver::labels_of("##tpak_save"), std::vector<std::string>{"Default (runtime chooses)"});
    ASSERT_NE(PanelDriver::find("Change cartridge..."), nullptr);

    // A cartridge the inspection cannot read shows its file name.
    ASSERT_TRUE(d.click("Change cartridge...", draw));
    // The "bad" in the name makes the inspection fail. The backslashes check that the folder part
    // is cut off in a Windows path too, whatever system runs the test.
    pick.answer("C:\\carts\\bad dump.gb");
    d.frame(draw);
    EXPECT_EQ(PanelDriver::labels_of("##tpak_name"), std::vector<std::string>{"bad dump.gb"});
    EXPECT_EQ(PanelDriver::labels_of("##tpak_save_info"), std::vector<std::string>{"No save data"});

    ASSERT_TRUE(d.click("Browse save...", draw));
    pick.answer("/saves/quest.srm");
    d.frame(draw);
    EXPECT_EQ(PanelDriver::labels_of("##tpak_save"), std::vector<std::string>{"quest.srm"});
    ASSERT_TRUE(d.click("Use default", draw));
    // The default is stored as an empty path, the same state as before a save was chosen.
    EXPECT_STREQ(m->settings.tpak_save[0], "");

    // "Remove" empties the pak but keeps it in the port.
    ASSERT_TRUE(d.click("Remove", draw));
    d.frame(draw);
    // The port setting and the cartridge are separate: the pak stays enabled while the card goes
    // back to "Empty".
    EXPECT_EQ(launcher_model_tpak_enabled(m.get(), 0), 1);
    EXPECT_EQ(PanelDriver::labels_of("##tpak_name"), std::vector<std::string>{"Empty"});
    EXPECT_EQ(PanelDriver::labels_of("##tpak_save_info"), std::vector<std::string>{"No cartridge"});
}

TEST(TpakPanel, PakComboSwitchesOnlyOnAChange) {
    auto m = blank_model(&kSystemProfileN64, 2);
    m->settings.tpak_enabled[1] = 1;
    PanelDriver d;
    auto draw = [&] { pak_kind_picker(m.get(), 1, 200.0f); };
    d.frame(draw);
    ASSERT_NE(PanelDriver::find("Transfer Pak"), nullptr);
    // Choosing the current kind changes nothing.
    ASSERT_TRUE(d.click("Transfer Pak", draw));
    // With the list open the text appears twice, first as the current value of the combo and then
    // as the entry, so index 1 picks the entry.
    ASSERT_TRUE(d.click("Transfer Pak", draw, 1));
    EXPECT_EQ(launcher_model_tpak_enabled(m.get(), 1), 1);
    // The first click opens the list again, because choosing an entry has closed it; "None" can
    // then be found.
    ASSERT_TRUE(d.click("Transfer Pak", draw));
    ASSERT_TRUE(d.click("None", draw));
    EXPECT_EQ(launcher_model_tpak_enabled(m.get(), 1), 0);
    d.frame(draw);
    EXPECT_NE(PanelDriver::find("None"), nullptr);
}

}  // namespace
