// The ROM patch and mods page against a fake mod table: the packages page,
// the features page and "Enable all" / "Disable all", resources, and the
// ROM-patch block, in a window-less ImGui context driven with clicks.

#include "launcher_ui/mods/mod_pages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "launcher_ui/mods/mod_links.h"
#include "launcher_ui/root/root_page.h"
#include "launcher_ui/widgets/desktop_open.h"
#include "support/builtin_picks.h"
#include "support/fake_mod_table.h"
#include "support/headless_clicks.h"

using namespace halvex::launcher_ui;
using halvex::launcher_ui::test::AskedPick;
using halvex::launcher_ui::test::BuiltinPicks;
using halvex::launcher_ui::test::FakeModTable;
using halvex::launcher_ui::test::HeadlessClicks;

namespace {

using Calls = std::vector<std::string>;

// Taking the array by reference lets N follow the field's size, so text that is too long is cut
// and still terminated. A plain char pointer does not match this template.
template <std::size_t N>
void put(char (&out)[N], const char* text) {
    std::snprintf(out, N, "%s", text);
}

// SetUp points the model at the fake's table, show() installs a page as the draw callback, and the
// tests then change the model or the fake and run more frames to see the effect.
class ModPages : public ::testing::Test {
protected:
    void SetUp() override {
        model = std::make_unique<LauncherModel>();
        // The model holds a pointer to the table, so callbacks that a test nulls or swaps later
        // take effect on the next frame without another SetUp.
        model->mod_callbacks = &fake.table;
    }
    // Clicks `label`, whose file question reaches the built-in browser
    // (there is no desktop dialog), and answers it with `answer` (empty:
    // Cancel).
    bool click_and_answer(const std::string& label) {
        if (!ui.click(label)) return false;
        // The answer is read at the time of the click, so a test sets it beforehand. It stays in
        // place for later clicks until it is changed or cleared.
        picks.answer(answer.empty() ? nullptr : answer.c_str());
        return true;
    }

    void show(void (*page)(LauncherModel*, const LauncherTheme&)) {
        // The page pointer is captured by value because the closure outlives this call: each later
        // ui.frames() runs it again. The model and theme are read afresh on each run.
        ui.draw = [this, page] { page(model.get(), ui.gui.theme); };
        ui.frames(2);
    }
    // The item labelled `label` inside the window whose name starts with
    // `window`, or null.
    const ProbeItem* in_window(const std::string& window, const std::string& label) const {
        // A prefix test is used because ImGui appends a generated suffix to child window names, so
        // comparing the whole name would miss the detail panes. The first match in probe order
        // wins.
        for (const ProbeItem& item : probe_items()) {
            if (item.label == label && item.window.rfind(window, 0) == 0) return &item;
        }
        return nullptr;
    }
    // Clicks an item of the last frame (which must be laid out as the next).
    void click_item(const ProbeItem* item) {
        // A fatal assertion in a helper returns from the helper alone; the calling test carries
        // on, with the failure recorded.
        ASSERT_NE(item, nullptr);
        // The centre is worked out before click_at runs, so the item is not read again once the
        // click draws new frames.
        ui.click_at(ImVec2((item->min.x + item->max.x) * 0.5f, (item->min.y + item->max.y) * 0.5f));
    }
    // Without these two callbacks the pages work in package mode: rows carry an [enabled] or
    // [disabled] mark, and the detail pane offers the switch and the options.
    void without_features() {
        fake.table.feature_count = nullptr;
        fake.table.feature_get = nullptr;
    }
    // Packages 0..n-1 with ids p0.., names "Pkg 0"...
    void packages(int n) {
        // Packages are appended, not replaced, so calling this twice without clearing the fake
        // would repeat the ids.
        for (int i = 0; i < n; ++i) {
            const std::string id = "p" + std::to_string(i);
            const std::string name = "Pkg " + std::to_string(i);
            fake.packages.push_back(FakeModTable::package(id.c_str(), name.c_str()));
            fake.packages.back().removable = 1;
        }
    }

    // Members are destroyed in reverse order, so the ui and its draw closure go before the model,
    // and the model goes before the table it points to.
    FakeModTable fake;
    std::unique_ptr<LauncherModel> model;
    HeadlessClicks ui;
    BuiltinPicks picks;
    // This is a reference to the list inside picks, so it grows with each question asked and must
    // not outlive picks.
    const std::vector<AskedPick>& questions = picks.asked;
    std::string answer;
};

// --- Installed packages ------------------------------------------------------

TEST_F(ModPages, PackagesPageNeedsCountAndGet) {
    packages(1);
    // The getter is put back before the counter is removed, so each half of the test lacks exactly
    // one callback.
    const auto get = fake.table.package_get;
    fake.table.package_get = nullptr;
    show(draw_mod_packages);
    EXPECT_TRUE(probe_items().empty());
    fake.table.package_get = get;
    fake.table.package_count = nullptr;
    ui.frames(1);
    EXPECT_TRUE(probe_items().empty());
}

TEST_F(ModPages, AnEmptyTableSaysSoInBothPanes) {
    show(draw_mod_packages);
    EXPECT_NE(ui.find("Install .trevask"), nullptr);
    EXPECT_TRUE(ui.shows("No matching packages."));
    EXPECT_TRUE(ui.shows("Install or select a package to configure it."));
}

TEST_F(ModPages, SelectionFallsBackToTheFirstListedPackage) {
    // p1 contributes only a concealed feature and the table hides those: it
    // is not listed. p0's record cannot be read.
    packages(3);
    fake.features.push_back(FakeModTable::feature("p1", "secret", "Secret"));
    fake.features.back().concealed = 1;
    fake.table.hide_concealed = 1;
    fake.bad_package_gets = {0};
    // The starting points are a hidden package, an unreadable one, an index past the end and no
    // selection. Package 2 is the one row left, so each of them must land there.
    for (int selected : {1, 0, 9, -1}) {
        model->mod_package_selected = selected;
        show(draw_mod_packages);
        EXPECT_EQ(model->mod_package_selected, 2) << "from " << selected;
    }
    // A row's label is the name, a newline and the version. With features present no enabled mark
    // follows, so this is the text the hidden row would have had.
    EXPECT_EQ(ui.find("Pkg 1\n1.0"), nullptr);
    EXPECT_TRUE(ui.shows("Pkg 2"));
}

TEST_F(ModPages, SearchHidesRowsButKeepsTheSelection) {
    without_features();
    fake.packages = {FakeModTable::package("alpha", "Alpha", "alice"),
                     FakeModTable::package("beta", "Beta", "bob"),
                     FakeModTable::package("zed", "Zed", "zoe")};
    // Index 2 is Zed, which the search for alice hides, so the list and the detail pane have to
    // disagree about what is visible.
    model->mod_package_selected = 2;
    put(model->mod_search, "ALICE");  // capitals find the lower-case author
    show(draw_mod_packages);
    EXPECT_NE(ui.find("Alpha\n1.0  [disabled]"), nullptr);
    EXPECT_EQ(ui.find("Zed\n1.0  [disabled]"), nullptr);
    EXPECT_EQ(model->mod_package_selected, 2);
    // Looking inside the detail window matters: it shows that the pane still draws the package
    // while its row is gone from the list.
    EXPECT_NE(in_window("##test/##mod_detail", "Zed"), nullptr);

    put(model->mod_search, "nothing like it");
    ui.frames(1);
    EXPECT_TRUE(ui.shows("No matching packages."));
    EXPECT_EQ(model->mod_package_selected, 2);
    EXPECT_NE(in_window("##test/##mod_detail", "Zed"), nullptr);

    EXPECT_TRUE(mod_text_matches("", fake.packages[0]));
    // Name and id join as "Alpha alpha"; in lower case the query "ha al" covers the end of the
    // name, the space and the start of the id.
    EXPECT_TRUE(mod_text_matches("HA AL", fake.packages[0]));  // across "name id"
    EXPECT_FALSE(mod_text_matches("bob", fake.packages[0]));
}

TEST_F(ModPages, RemovingMovesTheSelectionDownByOne) {
    struct Case {
        int selected;
        const char* refuse;  // operation refused, or null
        bool null_error;
        int selected_after;
        const char* status;
    };
    // A successful removal steps the index from 3 to 2, while 0 stays at 0 rather than becoming
    // -1. A refused removal leaves the index alone and reports the table's error, or the general
    // text when it gives none.
    const Case cases[] = {
        {0, nullptr, false, 0, ""},
        {3, nullptr, false, 2, ""},
        {3, "remove_package", false, 3, "fake: refused"},
        {3, "remove_package", true, 3, "The mod operation failed."},
    };
    // The cases share one fixture, so the packages, recorded calls, refusals, status and selection
    // are set afresh each time; otherwise one case would leak into the next.
    for (const Case& c : cases) {
        fake.packages.clear();
        fake.calls.clear();
        packages(5);
        fake.refuse.clear();
        if (c.refuse != nullptr) fake.refuse.insert(c.refuse);
        fake.null_error = c.null_error;
        // The status is blanked here because a successful removal is expected to leave it empty,
        // which an older message would hide.
        model->mod_status[0] = '\0';
        model->mod_package_selected = c.selected;
        show(draw_mod_packages);
        // Two buttons are labelled Remove, one in the detail pane and one in the dialog, so each
        // is looked up by its window. The first opens the dialog and the second confirms.
        click_item(in_window("##test/##mod_detail", "Remove"));
        ui.frames(2);  // the dialog sizes itself
        ASSERT_TRUE(ui.shows("Remove Pkg " + std::to_string(c.selected) + " 1.0 from this installation?"));
        click_item(in_window("Remove mod package?", "Remove"));
        const std::string id = "p" + std::to_string(c.selected);
        // The fake records a call even when it refuses it, so the same single entry is expected in
        // all four cases.
        EXPECT_EQ(fake.calls, Calls{"remove_package " + id + " 1.0"});
        EXPECT_EQ(model->mod_package_selected, c.selected_after) << c.selected;
        EXPECT_STREQ(model->mod_status, c.status);
        ui.frames(1);
        // The dialog has to be gone after a refusal as well; the failure is told through the
        // status text instead.
        EXPECT_EQ(in_window("Remove mod package?", "Remove"), nullptr) << "the dialog closes";
    }
}

TEST_F(ModPages, WithoutFeaturesPackagesAreSwitchedAndConfiguredHere) {
    without_features();
    packages(1);
    // The package starts enabled, so the click on Enabled further down has to ask for 0.
    fake.packages[0].enabled = 1;
    fake.packages[0].option_count = 3;
    fake.package_options = {{FakeModTable::option("a", "Exact", 0, "true"),
                             FakeModTable::option("b", "Capitals", 0, "TRUE"),
                             FakeModTable::option("c", "Spaced", 0, "true ")}};
    show(draw_mod_packages);
    EXPECT_NE(ui.find("Pkg 0\n1.0  [enabled]"), nullptr);
    // Only the exact text "true" is checked: a click turns it off, the others on.
    for (const char* label : {"Exact", "Capitals", "Spaced"}) ASSERT_TRUE(ui.click(label)) << label;
    EXPECT_EQ(fake.calls, (Calls{"set_package_option p0 a false", "set_package_option p0 b true",
                                 "set_package_option p0 c true"}));

    fake.calls.clear();
    fake.refuse = {"set_package_enabled"};
    ASSERT_TRUE(ui.click("Enabled"));
    EXPECT_EQ(fake.calls, Calls{"set_package_enabled p0 0"});
    EXPECT_STREQ(model->mod_status, "fake: refused");
    // A missing callback has to end in the same general failure message as an operation that fails
    // without a text.
    fake.table.set_package_enabled = nullptr;
    // The refusal above may have left its text in the fake; emptying it leaves the general message
    // as the one to expect.
    fake.error.clear();
    ASSERT_TRUE(ui.click("Enabled"));
    EXPECT_STREQ(model->mod_status, "The mod operation failed.");
}

TEST_F(ModPages, InFeaturesModePackagesKeepOnlyVersionsAndRemoval) {
    packages(1);
    // The package does have an option to show, so its absence below comes from features mode and
    // not from an empty list.
    fake.packages[0].option_count = 1;
    fake.package_options = {{FakeModTable::option("a", "Some option", 0, "true")}};
    fake.versions = {{"1.0", 1}, {"0.9", 0}};
    show(draw_mod_packages);
    EXPECT_NE(ui.find("Pkg 0\n1.0"), nullptr);
    EXPECT_EQ(ui.find("Enabled"), nullptr);
    EXPECT_EQ(ui.find("Some option"), nullptr);
    EXPECT_NE(in_window("##test/##mod_detail", "Remove"), nullptr);

    ASSERT_NE(ui.find("##mod_version", true), nullptr);
    // The second argument makes find match the widget's id instead of its label; the label of this
    // combo is the version it previews.
    EXPECT_EQ(ui.find("##mod_version", true)->label, "1.0");  // the package's version
    ASSERT_TRUE(ui.click("##mod_version", true));
    // The opened list needs frames of its own before its entries are laid out and can be clicked.
    ui.frames(2);
    ASSERT_TRUE(ui.click("0.9"));
    EXPECT_EQ(fake.calls, Calls{"select_version p0 0.9"});
}

TEST_F(ModPages, ChoiceOptionsPreviewTheMatchingChoice) {
    without_features();
    packages(1);
    fake.packages[0].option_count = 3;
    fake.package_options = {{FakeModTable::option("labelled", "Speed", 1, "fast"),
                             FakeModTable::option("bare", "Mode", 1, "raw"),
                             FakeModTable::option("stray", "Other", 1, "gone")}};
    for (auto& o : fake.package_options[0]) o.choice_count = 3;
    // Each choice is a value and a label. The stored "fast" previews as "Fast", "raw" has an empty
    // label and so shows its value, and "gone" matches no choice and shows the stored text.
    fake.choices = {{"slow", "Slow"}, {"fast", "Fast"}, {"raw", ""}};
    show(draw_mod_packages);
    std::vector<std::string> previews;
    for (const ProbeItem& i : probe_items()) {
        // The three combos share one id, so they are gathered in drawing order and told apart by
        // their preview.
        if (i.id == "##choice") previews.push_back(i.label);
    }
    EXPECT_EQ(previews, (std::vector<std::string>{"Fast", "raw", "gone"}));
    ASSERT_TRUE(ui.click("Fast"));
    ui.frames(2);
    ASSERT_TRUE(ui.click("Slow"));
    // The table receives the choice's value, "slow", and not the label that was clicked.
    EXPECT_EQ(fake.calls, Calls{"set_package_option p0 labelled slow"});
}

TEST_F(ModPages, OptionSectionsAndOptionSearch) {
    without_features();
    packages(1);
    fake.packages[0].option_count = 4;
    fake.package_options = {
        {FakeModTable::option("1", "one", 2, "1", "A"), FakeModTable::option("2", "two", 2, "1", "A"),
         FakeModTable::option("3", "volume", 2, "1", "B"), FakeModTable::option("4", "four", 2, "1", "")}};
    show(draw_mod_packages);
    std::vector<std::string> headers;
    for (const ProbeItem& item : probe_items()) {
        if (item.label == "A" || item.label == "B" || item.label == "General") headers.push_back(item.label);
    }
    // A header is drawn where the section changes: the two options in A share one, and the empty
    // section that follows B is headed General.
    EXPECT_EQ(headers, (std::vector<std::string>{"A", "B", "General"}));

    put(model->mod_search, "VOLUME");
    ui.frames(1);
    EXPECT_NE(ui.find("volume"), nullptr);
    EXPECT_EQ(ui.find("one"), nullptr);
    EXPECT_EQ(ui.find("A"), nullptr);  // no header for a hidden section

    // A first option with an empty section has no header.
    model->mod_search[0] = '\0';
    // The same empty section that got a General header after B gets none here, because no named
    // section comes before it.
    fake.package_options[0][0] = FakeModTable::option("1", "one", 2, "1", "");
    fake.packages[0].option_count = 1;
    ui.frames(1);
    EXPECT_EQ(ui.find("General"), nullptr);
}

TEST_F(ModPages, InstallAsksForAPackageFileAndReports) {
    show(draw_mod_packages);
    answer = "/mods/new.trevask";
    ASSERT_TRUE(click_and_answer("Install .trevask"));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, "Install Mod Package");
    EXPECT_EQ(questions[0].patterns, std::vector<std::string>{"*.trevask"});
    EXPECT_EQ(questions[0].description, "Ostrel mod package (.trevask)");
    EXPECT_EQ(fake.calls, Calls{"install_package /mods/new.trevask"});
    EXPECT_STREQ(model->mod_status, "Package installed. Changes apply when you press PLAY.");

    // The answer still holds the first path, so this click offers the same file again and the
    // table turns it down.
    fake.refuse = {"install_package"};
    ASSERT_TRUE(click_and_answer("Install .trevask"));
    EXPECT_STREQ(model->mod_status, "fake: refused");

    // A cancelled pick changes nothing; the table's own extension is used.
    fake.calls.clear();
    answer.clear();
    fake.table.package_extension = ".zmod";
    fake.table.package_file_description = "Zed mod";
    // The button's label is built from the extension, so a frame must be drawn with the new one
    // before "Install .zmod" can be found.
    ui.frames(1);
    ASSERT_TRUE(click_and_answer("Install .zmod"));
    EXPECT_EQ(questions.back().patterns, std::vector<std::string>{"*.zmod"});
    EXPECT_EQ(questions.back().description, "Zed mod");
    EXPECT_TRUE(fake.calls.empty());
    // The earlier refusal is still showing, which proves that Cancel neither reports anything nor
    // clears the status.
    EXPECT_STREQ(model->mod_status, "fake: refused");
}

// The launch recorder is a plain function with no object to write to, so its list lives at file
// scope and is cleared before each address.
std::vector<std::vector<std::string>> s_launched;
void record_launch(const std::vector<std::string>& argv) {
    s_launched.push_back(argv);
}

TEST_F(ModPages, SourceLinksOpenOnlyWebAddresses) {
    set_desktop_open_runner(record_launch);
    packages(1);
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "https://example.org/mod"}) {
        s_launched.clear();
        put(fake.packages[0].source_url, url);
        show(draw_mod_packages);
        // The tooltip is checked after a hover, and the address must be shown in full even when a
        // click will not open it.
        ui.hover("Project page");
        ASSERT_NE(ui.find("Project page"), nullptr);
        EXPECT_EQ(ui.find("Project page")->tooltip, url);
        ASSERT_TRUE(ui.click("Project page"));
        const bool web = std::string(url).rfind("https://", 0) == 0;
        using Launches = std::vector<std::vector<std::string>>;
        // The address travels as an argument of its own after the program name, so the expected
        // launch is a list of two strings and not one command line.
        const Launches expected = web ? Launches{{"xdg-open", url}} : Launches{};
        EXPECT_EQ(s_launched, expected) << url;
    }
    // The runner outlives the test, so it is reset here; later tests would otherwise keep writing
    // to the list.
    set_desktop_open_runner(nullptr);
}

// --- Features ------------------------------------------------------------------

class ModFeatures : public ModPages {
protected:
    // Five enabled features f1..f5 of package "pk".
    void five_enabled() {
        for (int i = 1; i <= 5; ++i) {
            const std::string id = "f" + std::to_string(i);
            // The joined name is a temporary that lasts until the end of this statement, long
            // enough for the call that reads its c_str().
            fake.features.push_back(FakeModTable::feature("pk", id.c_str(), ("Feature " + id).c_str()));
            fake.features.back().enabled = 1;
        }
    }
    // The states come straight from the fake's records in table order, so they show what was
    // really stored whatever the page displays.
    std::vector<int> enabled_states() const {
        std::vector<int> s;
        for (const VantryLauncherCModFeature& f : fake.features) s.push_back(f.enabled);
        return s;
    }
};

TEST_F(ModFeatures, DisableAllIsAllOrNothing) {
    five_enabled();
    fake.refuse_features = {"f3"};
    show(draw_mod_features);
    ASSERT_TRUE(ui.click("Disable all"));
    // f1 and f2 are switched off, f3 refuses, and the two finished changes are undone in reverse
    // order. f4 and f5 are not touched at all.
    EXPECT_EQ(fake.calls,
              (Calls{"set_feature_enabled f1 0", "set_feature_enabled f2 0", "set_feature_enabled f3 0",
                     "set_feature_enabled f2 1", "set_feature_enabled f1 1"}));
    EXPECT_EQ(enabled_states(), (std::vector<int>{1, 1, 1, 1, 1}));
    EXPECT_STREQ(model->mod_status, "fake: refused");

    // Without an error text: the general failure.
    fake.null_error = true;
    set_all_mod_features(model.get(), false);
    EXPECT_STREQ(model->mod_status, "The mod operation failed.");

    // null_error is still set here; it makes no difference once nothing is refused.
    fake.refuse_features.clear();
    set_all_mod_features(model.get(), false);
    EXPECT_EQ(enabled_states(), (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_STREQ(model->mod_status, "All mod features disabled. Changes apply on PLAY.");
}

TEST_F(ModFeatures, EnableAllSkipsConcealedAndSettledFeaturesAndNeedsAWholeSnapshot) {
    five_enabled();
    fake.features[1].enabled = 0;
    fake.features[3].enabled = 0;
    fake.features[3].concealed = 1;
    fake.table.hide_concealed = 1;
    set_all_mod_features(model.get(), true);
    // f1, f3 and f5 are already on and f4 is concealed, so f2 is the one feature that needs a
    // call.
    EXPECT_EQ(fake.calls, Calls{"set_feature_enabled f2 1"});
    EXPECT_EQ(enabled_states(), (std::vector<int>{1, 1, 1, 0, 1}));
    EXPECT_STREQ(model->mod_status, "All mod features enabled. Changes apply on PLAY.");

    // One unreadable feature: nothing is changed.
    fake.calls.clear();
    // Index 4 is f5, the last one. Four readable features come before it, so the absence of calls
    // shows that the whole list is read before the first change.
    fake.bad_feature_gets = {4};
    set_all_mod_features(model.get(), false);
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_STREQ(model->mod_status, "fake: refused");

    // An empty list counts as success, with the usual message, rather than as a failure.
    fake.features.clear();
    set_all_mod_features(model.get(), false);
    EXPECT_STREQ(model->mod_status, "All mod features disabled. Changes apply on PLAY.");
}

TEST_F(ModFeatures, ListOrderGroupsAndSearch) {
    auto item = [](const char* group, const char* name, const char* pkg, const char* id) {
        ModFeatureListItem i{};
        i.feature = FakeModTable::feature(pkg, id, name, group);
        return i;
    };
    struct Less {
        ModFeatureListItem a, b;
        bool less;
    };
    // Groups compare byte by byte, so "Zeta" sorts before "alpha" because capitals have lower
    // codes. Equal items must give false both ways, as a sort comparison requires.
    const Less cases[] = {
        {item("", "z", "p", "i"), item("Audio", "a", "p", "i"), true},        // empty group first
        {item("Zeta", "a", "p", "i"), item("alpha", "a", "p", "i"), true},    // capitals first
        {item("G", "same", "a", "i"), item("G", "same", "b", "i"), true},     // then package id
        {item("G", "same", "a", "i2"), item("G", "same", "a", "i1"), false},  // then id
        {item("G", "same", "a", "i"), item("G", "same", "a", "i"), false},
    };
    for (const Less& c : cases) EXPECT_EQ(mod_feature_less(c.a, c.b), c.less) << c.a.feature.id;

    VantryLauncherCModFeature exp = FakeModTable::feature("pkg.id", "x", "X");
    // The word experimental appears in none of the texts set here; the tier alone makes the
    // feature match, and the match is gone again at tier 0.
    exp.tier = 1;
    EXPECT_TRUE(mod_feature_text_matches("experimental", exp));
    EXPECT_TRUE(mod_feature_text_matches("PKG.ID", exp));
    exp.tier = 0;
    EXPECT_FALSE(mod_feature_text_matches("experimental", exp));

    fake.features = {FakeModTable::feature("pk", "b", "Bravo", "Video"),
                     FakeModTable::feature("pk", "a", "Alpha"),
                     FakeModTable::feature("pk", "c", "Charlie", "Audio")};
    // The selection is an index into the table, not a row number: 0 is Bravo, although Bravo is
    // listed last.
    model->mod_feature_selected = 0;
    show(draw_mod_features);
    std::vector<std::string> order;
    for (const ProbeItem& i : probe_items()) {
        // Each row also has a checkbox in the same window; leaving those out keeps the group
        // headers and the feature rows.
        if (i.window.find("##mod_feature_list") != std::string::npos &&
            i.id.find("##enabled") == std::string::npos)
            order.push_back(i.label);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"General", "Alpha\npk", "Audio", "Charlie\npk", "Video",
                                               "Bravo\npk"}));

    // The selected feature hidden by the search stays selected and shown.
    put(model->mod_search, "charlie");
    ui.frames(1);
    EXPECT_EQ(ui.find("Bravo\npk"), nullptr);
    EXPECT_EQ(model->mod_feature_selected, 0);
    EXPECT_NE(in_window("##test/##mod_feature_detail", "Bravo"), nullptr);

    // A selection that is gone goes to the first kept item after sorting.
    put(model->mod_search, "a");  // all three, Alpha first
    // Alpha is sorted first but stands at table index 1, so 1 is the expected result rather than
    // 0.
    model->mod_feature_selected = -1;
    ui.frames(1);
    EXPECT_EQ(model->mod_feature_selected, 1);
    model->mod_feature_selected = 7;  // past the end: the last one
    ui.frames(1);
    EXPECT_EQ(model->mod_feature_selected, 2);
    put(model->mod_search, "no such thing");
    model->mod_feature_selected = -1;
    ui.frames(1);
    EXPECT_EQ(model->mod_feature_selected, 0);  // first listed index
    EXPECT_TRUE(ui.shows("No matching features."));
    fake.features.clear();
    ui.frames(1);
    EXPECT_TRUE(ui.shows("No mod features installed."));
    EXPECT_TRUE(ui.shows("Install or select a feature to configure it."));
}

TEST_F(ModFeatures, ResourcesPickFilesAndFolders) {
    // The filter text is split at commas and empty pieces are dropped, so a trailing comma adds no
    // pattern. Spaces are kept as they are, which the next case pins down.
    EXPECT_EQ(mod_filter_patterns("*.a,*.b,"), (std::vector<std::string>{"*.a", "*.b"}));
    EXPECT_EQ(mod_filter_patterns("*.a, *.b"), (std::vector<std::string>{"*.a", " *.b"}));
    EXPECT_EQ(mod_filter_patterns(",,"), std::vector<std::string>{});

    fake.features = {FakeModTable::feature("pk", "f", "Feature")};
    VantryLauncherCModResource file{};
    put(file.id, "data");
    put(file.label, "Data file");
    put(file.filters, "*.a,*.b,");
    put(file.filter_description, "Data");
    file.required = 1;
    VantryLauncherCModResource folder{};
    put(folder.id, "music");
    put(folder.label, "Music");
    // This kind turns the question into a folder pick; the first resource leaves its kind empty
    // and gets a file pick.
    put(folder.kind, "directory");
    fake.resources = {file, folder};
    show(draw_mod_features);
    EXPECT_TRUE(ui.shows("Not selected"));
    // Neither resource can be cleared yet: one is required and the other has no path.
    EXPECT_EQ(ui.find("Clear selection"), nullptr);

    answer = "/data/x.a";
    ASSERT_TRUE(click_and_answer("Select file"));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].kind, kPickOpenFile);
    EXPECT_EQ(questions[0].title, "Data file");
    EXPECT_EQ(questions[0].patterns, (std::vector<std::string>{"*.a", "*.b"}));
    EXPECT_EQ(questions[0].description, "Data");
    EXPECT_STREQ(model->mod_status, "Data file verified. Changes apply on PLAY.");

    fake.refuse = {"set_resource"};
    answer = "/music";
    ASSERT_TRUE(click_and_answer("Select folder"));
    EXPECT_EQ(questions.back().kind, kPickFolder);
    EXPECT_EQ(questions.back().title, "Music");
    EXPECT_STREQ(model->mod_status, "fake: refused");

    // An optional resource with a path can be cleared.
    fake.refuse.clear();
    // The refused call stored nothing, so the path is written into the fake by hand to reach the
    // state with something to clear.
    put(fake.resources[1].path, "/home/me/music");
    ui.frames(1);
    EXPECT_NE(ui.find("Change folder"), nullptr);
    ASSERT_TRUE(ui.click("Clear selection"));
    // The list has gathered every call since the start, the refused one included. Clearing is sent
    // as set_resource with an empty path, hence the space at the end of the last entry.
    EXPECT_EQ(fake.calls, (Calls{"set_resource pk f data /data/x.a", "set_resource pk f music /music",
                                 "set_resource pk f music "}));
    EXPECT_STREQ(model->mod_status, "Music selection cleared. Changes apply on PLAY.");
}

TEST_F(ModFeatures, DisabledOptionsNeverReachTheTable) {
    fake.features = {FakeModTable::feature("pk", "f", "Feature")};
    fake.features[0].option_count = 2;
    fake.feature_options = {FakeModTable::option("on", "Live", 0, "false", ""),
                            FakeModTable::option("off", "Locked", 0, "false", "")};
    fake.feature_options[1].disabled = 1;
    show(draw_mod_features);
    ASSERT_NE(ui.find("Locked"), nullptr);
    EXPECT_FALSE(ui.find("Locked")->enabled);
    // The click lands on the widget, since it is drawn and found, but the call list below holds no
    // entry for it.
    ASSERT_TRUE(ui.click("Locked"));
    ASSERT_TRUE(ui.click("Live"));
    EXPECT_EQ(fake.calls, Calls{"set_feature_option f on true"});
    fake.refuse = {"set_feature_option"};
    ASSERT_TRUE(ui.click("Live"));
    EXPECT_STREQ(model->mod_status, "fake: refused");
}

// --- View 4 ----------------------------------------------------------------------

TEST_F(ModPages, RomPatchBlock) {
    // With no mod table at all, the ROM patch block must still work on its own.
    model->mod_callbacks = nullptr;
    model->rom_patch_offered = 1;
    show(draw_patches_and_mods);
    ASSERT_NE(ui.find("Clear"), nullptr);
    EXPECT_FALSE(ui.find("Clear")->enabled);
    EXPECT_TRUE(ui.shows("No patch selected"));

    answer = "/patches/fix.bps";
    ASSERT_TRUE(click_and_answer("Browse..."));
    EXPECT_EQ(questions.back().title, "Select ROM patch");
    EXPECT_EQ(questions.back().patterns, (std::vector<std::string>{"*.ips", "*.ips32", "*.bps"}));
    EXPECT_EQ(questions.back().description, "ROM patches");
    EXPECT_STREQ(model->settings.rom_patch_path, "/patches/fix.bps");
    // Picking a patch also switches it on, so the checkbox click that follows turns it off.
    EXPECT_EQ(model->settings.rom_patch_enabled, 1);
    ASSERT_TRUE(ui.click("Enable ROM patch"));
    EXPECT_EQ(model->settings.rom_patch_enabled, 0);
    ASSERT_TRUE(ui.click("Clear"));
    EXPECT_STREQ(model->settings.rom_patch_path, "");

    model->rom_patch_offered = 0;
    ui.frames(1);
    EXPECT_EQ(ui.find("Browse..."), nullptr);
}

TEST_F(ModPages, ModsSectionTabsAndFailedPackages) {
    packages(1);
    // The second record stays blank and still counts, so the heading speaks of two packages.
    fake.failed.resize(2);
    put(fake.failed[0].resource, "broken.trevask");
    put(fake.failed[0].message, "manifest: missing id");
    show(draw_patches_and_mods);
    EXPECT_NE(ui.find("2 mod packages could not be loaded"), nullptr);
    EXPECT_TRUE(ui.shows("broken.trevask"));
    EXPECT_TRUE(ui.shows("manifest: missing id"));
    EXPECT_NE(ui.find("Disable all"), nullptr);  // tab 0: features
    ASSERT_TRUE(ui.click("Installed packages"));
    EXPECT_EQ(model->mods_tab, 1);
    EXPECT_EQ(ui.find("Disable all"), nullptr);
    EXPECT_NE(ui.find("Pkg 0\n1.0"), nullptr);

    fake.failed.resize(1);
    without_features();
    // Tab 0 is asked for although the features are gone; the page has to move the stored tab to 1
    // itself, and the package rows regain their enabled mark.
    model->mods_tab = 0;
    ui.frames(1);
    EXPECT_NE(ui.find("1 mod package could not be loaded"), nullptr);
    EXPECT_EQ(ui.find("Features"), nullptr);
    EXPECT_EQ(model->mods_tab, 1);
    EXPECT_NE(ui.find("Pkg 0\n1.0  [disabled]"), nullptr);
}

TEST_F(ModPages, TheRootPageShowsThemAsView4) {
    packages(1);
    model->view = LAUNCHER_VIEW_PATCHES_AND_MODS;
    ui.draw = [this] { draw_body(model.get(), ui.gui.theme, 1100); };
    ui.frames(2);
    EXPECT_NE(ui.find("Installed packages"), nullptr);
    // The draw closure stays the same, so the change of view in the model is what makes the tab
    // disappear on the next frame.
    model->view = LAUNCHER_VIEW_CREDITS;
    ui.frames(1);
    EXPECT_EQ(ui.find("Installed packages"), nullptr);
}

}  // namespace
