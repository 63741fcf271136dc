// The mod option editors and the author line, in a window-less ImGui
// context driven with mouse clicks and typed characters.

#include "launcher_ui/mods/mod_option_editors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "launcher_ui/mods/mod_links.h"
#include "launcher_ui/widgets/desktop_open.h"
#include "support/fake_mod_table.h"
#include "support/headless_clicks.h"

using namespace halvex::launcher_ui;
using halvex::launcher_ui::test::FakeModTable;
using halvex::launcher_ui::test::HeadlessClicks;

namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

struct CommitCase {
    int64_t value, min, max, step, expected;
};

TEST(ModIntegerCommit, LimitsThenSnapsDownOntoTheStepGridFromMin) {
    const CommitCase cases[] = {
        {42, 0, 100, 5, 40},    // + from 37
        {250, 0, 100, 5, 100},  // typed past max
        {10, 3, 100, 4, 7},     // grid 3, 7, 11
        {-20, 3, 100, 4, 3},    // below min
        {13, 0, 100, 0, 13},    // step 0: no snapping
        {13, 0, 100, -7, 13},   // negative step: no snapping
        {-7, -10, 10, 4, -10},  // grid -10, -6, -2
        {5, 50, 10, 5, 50},     // min above max: min wins
        // Ranges so wide that signed arithmetic would overflow.
        {kMax, kMin, kMax, 3, kMax},  // 2^64 - 1 apart, a multiple of 3
        {0, kMin, kMax, kMax, -1},
        {kMax, kMin, kMax, kMax, kMax - 1},
        {kMin, kMin, kMax, 1000, kMin},
    };
    for (const CommitCase& c : cases) {
        EXPECT_EQ(mod_commit_integer(c.value, c.min, c.max, c.step), c.expected)
            << c.value << " in " << c.min << ".." << c.max << " step " << c.step;
    }
}

TEST(ModIntegerParse, NumbersOrMin) {
    EXPECT_EQ(mod_parse_integer("37", 5), 37);
    EXPECT_EQ(mod_parse_integer("-12", 5), -12);
    EXPECT_EQ(mod_parse_integer("", 5), 0);  // empty parses as 0
    EXPECT_EQ(mod_parse_integer("abc", 5), 5);
    EXPECT_EQ(mod_parse_integer("12ab", 5), 5);
    EXPECT_EQ(mod_parse_integer("99999999999999999999", 5), 5);  // out of range
    EXPECT_EQ(mod_parse_integer("-9223372036854775808", 5), kMin);
}

// One integer option drawn every frame; commits land in the option's value
// like a table that stores what it is given.
class IntegerEditor : public ::testing::Test {
protected:
    void SetUp() override {
        option = FakeModTable::option("volume", "Volume", 2, "37");
        option.min = 0;
        option.max = 100;
        option.step = 5;
        ui.draw = [this] {
            ImGui::PushID(option.key);
            char out[kModValueBytes];
            if (draw_mod_integer_option(option, out)) {
                commits.push_back(out);
                std::snprintf(option.value, sizeof option.value, "%s", out);
            }
            ImGui::PopID();
        };
        ui.frames(2);
    }
    // The field's rectangle holds the text field, then the - and + buttons.
    void click_plus() {
        const ProbeItem* f = ui.find("Volume");
        ASSERT_NE(f, nullptr);
        const float h = f->max.y - f->min.y;
        ui.click_at(ImVec2(f->max.x - h * 0.5f, (f->min.y + f->max.y) * 0.5f));
    }
    void type_value(const char* text) {
        const ProbeItem* f = ui.find("Volume");
        ASSERT_NE(f, nullptr);
        ui.click_at(ImVec2(f->min.x + 12.0f, (f->min.y + f->max.y) * 0.5f));
        ui.type(text);
        ui.frames(2);
        EXPECT_TRUE(commits.empty()) << "committed while typing";
        ui.click_away();
    }
    HeadlessClicks ui;
    VantryLauncherCModOption option{};
    std::vector<std::string> commits;
};

TEST_F(IntegerEditor, PlusFrom37Commits40) {
    click_plus();
    ASSERT_EQ(commits, std::vector<std::string>{"40"});
    ui.frames(2);
    EXPECT_EQ(commits.size(), 1u);
}

TEST_F(IntegerEditor, TypedValuesCommitWhenTheFieldIsLeft) {
    type_value("250");
    EXPECT_EQ(commits, std::vector<std::string>{"100"});

    commits.clear();
    option.min = 3;
    option.step = 4;
    std::snprintf(option.value, sizeof option.value, "%s", "3");
    ui.frames(2);
    type_value("10");
    EXPECT_EQ(commits, std::vector<std::string>{"7"});
}

TEST_F(IntegerEditor, LeavingWithoutAnEditCommitsNothing) {
    const ProbeItem* f = ui.find("Volume");
    ASSERT_NE(f, nullptr);
    ui.click_at(ImVec2(f->min.x + 12.0f, (f->min.y + f->max.y) * 0.5f));
    ui.click_away();
    EXPECT_TRUE(commits.empty());
}

TEST_F(IntegerEditor, ARefusedValueFallsBackToTheStoredOne) {
    // The table keeps "37": the editor shows the stored value again, and the
    // next + starts from it.
    ui.draw = [this] {
        ImGui::PushID(option.key);
        char out[kModValueBytes];
        if (draw_mod_integer_option(option, out)) commits.push_back(out);
        ImGui::PopID();
    };
    click_plus();
    click_plus();
    EXPECT_EQ(commits, (std::vector<std::string>{"40", "40"}));
}

class TextEditor : public ::testing::Test {
protected:
    void SetUp() override {
        option = FakeModTable::option("nick", "Nickname", 3, "Ada");
        ui.draw = [this] {
            ImGui::PushID(option.key);
            char out[kModValueBytes];
            if (draw_mod_text_option(option, out)) commits.push_back(out);
            ImGui::PopID();
        };
        ui.frames(2);
    }
    void click_field() {
        const ProbeItem* f = ui.find("Nickname");
        ASSERT_NE(f, nullptr);
        ui.click_at(ImVec2((f->min.x + f->max.x) * 0.5f, (f->min.y + f->max.y) * 0.5f));
    }
    HeadlessClicks ui;
    VantryLauncherCModOption option{};
    std::vector<std::string> commits;
};

TEST_F(TextEditor, KeepsTypingAcrossFramesAndCommitsOnLeaving) {
    click_field();
    ui.type("x");
    // The stored value changing under an edit in progress does not reset it.
    std::snprintf(option.value, sizeof option.value, "%s", "Other");
    ui.frames(3);
    ui.type("y");
    EXPECT_TRUE(commits.empty());
    ui.click_away();
    EXPECT_EQ(commits, std::vector<std::string>{"Adaxy"});
}

TEST_F(TextEditor, LeavingWithoutAnEditCommitsNothing) {
    click_field();
    ui.frames(2);
    ui.click_away();
    EXPECT_TRUE(commits.empty());
}

// The author line's pieces in drawing order: the probe notes texts and links.
std::vector<std::string> author_pieces(const char* author,
                                       const std::vector<VantryLauncherCModAuthorLink>& links) {
    HeadlessClicks ui;
    ui.draw = [&] {
        draw_linkified_mod_author(author, links.data(), static_cast<int>(links.size()), ui.gui.theme);
    };
    ui.frames(1);
    std::vector<std::string> pieces;
    for (const ProbeItem& item : probe_items()) pieces.push_back(item.label);
    return pieces;
}

VantryLauncherCModAuthorLink link(const char* name, const char* url) {
    VantryLauncherCModAuthorLink l{};
    std::snprintf(l.name, sizeof l.name, "%s", name);
    std::snprintf(l.url, sizeof l.url, "%s", url);
    return l;
}

TEST(ModAuthorLine, KnownNamesBecomeLinksInTextOrder) {
    const std::vector<std::string> both = {"by: ", "Ann", " and ", "Bob"};
    EXPECT_EQ(author_pieces("Ann and Bob", {link("Ann", "https://a"), link("Bob", "https://b")}), both);
    EXPECT_EQ(author_pieces("Ann and Bob", {link("Bob", "https://b"), link("Ann", "https://a")}), both);
    // A name not in the text is ignored; a link without URL stays text.
    EXPECT_EQ(author_pieces("Ann and Bob", {link("Cy", "https://c"), link("Bob", "")}),
              (std::vector<std::string>{"by: ", "Ann and Bob"}));
    EXPECT_EQ(author_pieces("Ann and Bob", {}), (std::vector<std::string>{"by: ", "Ann and Bob"}));
    EXPECT_TRUE(author_pieces("", {link("Ann", "https://a")}).empty());
    // A name that fills its array without a terminator is cut there.
    VantryLauncherCModAuthorLink full = link("", "https://f");
    std::memset(full.name, 'Z', sizeof full.name);
    const std::string author = "by " + std::string(64, 'Z');
    EXPECT_EQ(author_pieces(author.c_str(), {full}),
              (std::vector<std::string>{"by: ", "by ", std::string(64, 'Z')}));
}

std::vector<std::vector<std::string>> s_launched;

void record_launch(const std::vector<std::string>& argv) {
    s_launched.push_back(argv);
}

TEST(ModLinks, ALinkShowsItsUrlAndAClickOpensOnlyWebAddresses) {
    set_desktop_open_runner(record_launch);
    for (const char* url : {"https://example.org/p", "javascript:alert(1)"}) {
        s_launched.clear();
        HeadlessClicks ui;
        ui.draw = [&] { mod_text_link("Project page", url); };
        ui.frames(1);
        ui.hover("Project page");
        ASSERT_NE(ui.find("Project page"), nullptr);
        EXPECT_EQ(ui.find("Project page")->tooltip, url);
        ASSERT_TRUE(ui.click("Project page"));
        EXPECT_EQ(s_launched.size(), std::string(url).rfind("https", 0) == 0 ? 1u : 0u) << url;
    }
    set_desktop_open_runner(nullptr);
}

}  // namespace
