/*
 * Exercises a list of player ids, each with a label and a level, where 1 is ignored and 2 is
 * blocked. The list is kept in memory by the module and mirrored in moderation.ini. Loading a
 * folder fills the list and fixes where later changes are written; each accepted change then
 * rewrites the file through a temporary. The tests drive the public functions and compare both
 * sides, the entries read back one by one and the exact text on disk. Since the module's state is
 * global, the fixture resets it around each test.
 */
#include "launcher/moderation/moderation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "support/scratch_dir.h"

namespace {

using halvex::testing::exists;
using halvex::testing::read_text;
using halvex::testing::ScratchDir;
using halvex::testing::write_text;

const std::string kHeader =
    "# Players you have chosen not to hear from, or not to meet.\n"
    "#\n"
    "# The key on the left is an opaque account id from the lobby server.\n"
    "# The name on the right is only a LABEL, so this file is readable --\n"
    "# it is never matched on, and it is whatever the player was last\n"
    "# called. Renaming does not escape this list, and nobody inherits an\n"
    "# entry by taking a name.\n"
    "#\n"
    "#   [ignored]  their chat is hidden\n"
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
    "#              pair you\n"
    "#\n"
    "# Written by the launcher; safe to edit by hand while it is closed.\n";

using Entry = std::tuple<std::string, std::string, int>;

// Reads the list in its stored order, which the removal test relies on. The buffers hold 39 and 63
// characters plus the terminator, the longest id and label the tests expect to be kept. The level
// starts at -1, so one that was not filled in would show.
std::vector<Entry> entries() {
    std::vector<Entry> out;
    for (int i = 0; i < vantry_moderation_count(); ++i) {
        char id[40], label[64];
        int level = -1;
        EXPECT_EQ(vantry_moderation_get(i, id, sizeof id, label, sizeof label, &level), 1);
        out.emplace_back(id, label, level);
    }
    return out;
}

class Moderation : public ::testing::Test {
protected:
    // The list and its folder outlive a test, so without a reset before and after, entries would
    // carry over into the next one.
    void SetUp() override { halvex::launcher::moderation::reset(); }
    void TearDown() override { halvex::launcher::moderation::reset(); }

    // Writes the text as given, without the fixed header. A test can then tell from the file
    // whether the module has rewritten it.
    void load(const std::string& file_text) {
        write_text(dir.file("moderation.ini"), file_text);
        vantry_moderation_load(dir.dir().c_str());
    }
    std::string file() const { return read_text(dir.file("moderation.ini")); }

    ScratchDir dir{"moderation"};
};

TEST_F(Moderation, WritesTheFixedHeaderThenIgnoredThenBlocked) {
    ASSERT_EQ(kHeader.size(), 561u);
    vantry_moderation_load(dir.dir().c_str());
    EXPECT_FALSE(exists(dir.file("moderation.ini")));  // created by the first change

    // The blocked player is added first, so the expected text shows that the file is ordered by
    // section and not by time of adding.
    vantry_moderation_set("b1", "Bea", 2);
    vantry_moderation_set("i1", "Ian", 1);
    vantry_moderation_set("i2", "", 1);
    EXPECT_EQ(file(), kHeader + "\n[ignored]\ni1 = Ian\ni2 = \n\n[blocked]\nb1 = Bea\n");
    EXPECT_FALSE(exists(dir.file("moderation.ini.tmp")));

    vantry_moderation_set("b1", nullptr, 0);
    vantry_moderation_set("i1", nullptr, 0);
    vantry_moderation_set("i2", nullptr, 0);
    EXPECT_EQ(file(), kHeader);  // empty sections are left out
}

// Covers what the reader skips and what it keeps. A heading in the wrong case or with text after
// it ends the current section, so the entries below it are dropped, while blanks around a heading
// do no harm. An id of 40 characters is dropped whole, but a label of 80 is cut to 63. Only the
// first equals sign splits a line, and a line without one is an id with an empty label.
TEST_F(Moderation, ReadsOnlyWellFormedSectionsAndEntries) {
    const std::string long_label(80, 'L');
    const std::string id39(39, 'k'), id40(40, 'k');
    load(
        "before = any header\n"
        "[ignored]\n"
        "  alpha  =  Alpha One \r\n"
        "# comment = x\n"
        "; comment = y\n"
        "bare\n"
        "empty=\n"
        "=no id\n" +
        id40 + " = too long\n" + id39 + " = " + long_label +
        "\n"
        "[Ignored]\n"
        "capital = skipped\n"
        "[blocked] trailing\n"
        "trailing = skipped\n"
        " \t[blocked] \t\r\n"
        "beta = Beta = B\n"
        "alpha = again\n");
    const std::vector<Entry> expected = {
        {"alpha", "Alpha One", 1},       {"bare", "", 1},         {"empty", "", 1},
        {id39, std::string(63, 'L'), 1}, {"beta", "Beta = B", 2}, {"alpha", "again", 2},
    };
    EXPECT_EQ(entries(), expected);
    // The first entry of a repeated id decides.
    EXPECT_EQ(vantry_moderation_level("alpha"), 1);
    // Ids are compared with their letter case.
    EXPECT_EQ(vantry_moderation_level("ALPHA"), 0);
}

TEST_F(Moderation, ReadsALongLineInPieces) {
    // 511 bytes fill the read buffer; the rest of the line is read as a line of its own.
    load("[ignored]\nx = " + std::string(507, 'y') + "zz = w\n");
    const std::vector<Entry> expected = {{"x", std::string(63, 'y'), 1}, {"zz", "w", 1}};
    EXPECT_EQ(entries(), expected);
}

TEST_F(Moderation, HoldsAtMost512Entries) {
    std::string text = "[blocked]\n";
    for (int i = 0; i < 600; ++i) text += "id" + std::to_string(i) + " = n\n";
    load(text);
    EXPECT_EQ(vantry_moderation_count(), 512);
    EXPECT_EQ(vantry_moderation_level("id511"), 2);
    EXPECT_EQ(vantry_moderation_level("id512"), 0);

    vantry_moderation_set("newcomer", "N", 1);  // full: nothing changes, nothing is written
    EXPECT_EQ(vantry_moderation_count(), 512);
    EXPECT_EQ(file(), text);
    // Changing a listed id needs no new slot, so it works on a full list and rewrites the file.
    vantry_moderation_set("id0", "", 1);  // a listed id still changes
    EXPECT_EQ(vantry_moderation_level("id0"), 1);
    EXPECT_NE(file(), text);
}

TEST_F(Moderation, SetAddsChangesAndRemoves) {
    vantry_moderation_load(dir.dir().c_str());
    vantry_moderation_set("p", "Pat", 1);
    vantry_moderation_set("p", nullptr, 2);  // keeps one entry, keeps the label
    EXPECT_EQ(entries(), (std::vector<Entry>{{"p", "Pat", 2}}));
    EXPECT_EQ(vantry_moderation_is_ignored("p"), 1);
    EXPECT_EQ(vantry_moderation_is_blocked("p"), 1);

    vantry_moderation_set("q", "Quin", 1);
    vantry_moderation_set("r", "Rae", 1);
    // Before this the order is p, q, r. Removing p moves r, the last entry, into index 0 and
    // leaves r, q, so indexes do not stay valid across a removal.
    vantry_moderation_set("p", "ignored label", 0);  // the last entry fills the hole
    EXPECT_EQ(entries(), (std::vector<Entry>{{"r", "Rae", 1}, {"q", "Quin", 1}}));
    EXPECT_EQ(vantry_moderation_is_blocked("q"), 0);

    // Level 0 for an unlisted id adds nothing, and an empty or null id is ignored.
    vantry_moderation_set("nobody", "N", 0);
    vantry_moderation_set("", "N", 1);
    vantry_moderation_set(nullptr, "N", 1);
    EXPECT_EQ(vantry_moderation_count(), 2);
    EXPECT_EQ(vantry_moderation_level(nullptr), 0);
    EXPECT_EQ(vantry_moderation_is_ignored(""), 0);

    const std::string id40(40, 'z');
    // An id of 40 characters is cut to 39 when set by a call, whereas the file reader drops such
    // an id.
    vantry_moderation_set(id40.c_str(), std::string(70, 'n').c_str(), 1);
    EXPECT_EQ(vantry_moderation_level(std::string(39, 'z').c_str()), 1);
    EXPECT_EQ(std::get<1>(entries().back()), std::string(63, 'n'));
}

TEST_F(Moderation, LineBreaksCannotForgeEntries) {
    vantry_moderation_load(dir.dir().c_str());
    // Each line feed or carriage return in the label becomes one space, so the pair before "z"
    // gives two. The label then stays on one line and cannot open a section or add an entry.
    vantry_moderation_set("p1", "Mallory\n[blocked]\nvictim = x\r\nz", 1);
    vantry_moderation_set("evil\n[blocked]\nvictim", "E", 1);  // such an id is refused
    EXPECT_EQ(file(), kHeader + "\n[ignored]\np1 = Mallory [blocked] victim = x  z\n");

    // Loading again replaces the list with what the file says, which proves that the written text
    // reads back as one entry.
    vantry_moderation_load(dir.dir().c_str());
    EXPECT_EQ(entries(), (std::vector<Entry>{{"p1", "Mallory [blocked] victim = x  z", 1}}));
    EXPECT_EQ(vantry_moderation_level("victim"), 0);
}

TEST_F(Moderation, IdsThatWouldNotReadBackAreRefused) {
    vantry_moderation_load(dir.dir().c_str());
    vantry_moderation_set("p1", "Pat", 1);
    const std::string written = file();
    // Each of these written as an entry line would read back as another id,
    // or as a comment, or as a header that hides every entry below it.
    const std::string refused[] = {
        "[ignored]", "#x", ";x", "a=b", " lead", "trail\t", std::string(38, 'k') + " tail cut off"};
    // The last id would be cut to 39 characters, 38 letters and a blank. Reading trims that blank,
    // so the entry would come back under a different id.
    for (const std::string& id : refused) {
        vantry_moderation_set(id.c_str(), "Eve", 2);
        EXPECT_EQ(vantry_moderation_count(), 1) << id;
    }
    EXPECT_EQ(file(), written);

    vantry_moderation_set("a[b#c;d", "Odd", 2);  // such characters inside an id are fine
    vantry_moderation_load(dir.dir().c_str());
    EXPECT_EQ(entries(), (std::vector<Entry>{{"p1", "Pat", 1}, {"a[b#c;d", "Odd", 2}}));
}

// The return value is the length of the whole list, 6 for "a;bb;c", whatever the buffer holds, so
// a result not below the buffer size means that ids were left out. The full text needs 7 bytes;
// with 6, "c" is dropped, and with 4, "bb" is dropped too instead of being cut to "b".
TEST_F(Moderation, BlockedListKeepsWholeIdsAndReportsTheFullLength) {
    vantry_moderation_load(dir.dir().c_str());
    char buf[16] = "untouched";
    EXPECT_EQ(vantry_moderation_blocked_list(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");

    vantry_moderation_set("a", "", 2);
    vantry_moderation_set("i", "", 1);
    vantry_moderation_set("bb", "", 2);
    vantry_moderation_set("c", "", 2);
    const struct {
        std::size_t size;
        const char* text;
    } cases[] = {{16, "a;bb;c"}, {7, "a;bb;c"}, {6, "a;bb"}, {4, "a"}, {2, "a"}, {1, ""}};
    for (const auto& c : cases) {
        std::string out(16, '#');
        EXPECT_EQ(vantry_moderation_blocked_list(out.data(), c.size), 6) << c.size;
        EXPECT_STREQ(out.c_str(), c.text) << c.size;
    }
    // A null buffer or a size of 0 only asks for the length, and nothing is written.
    EXPECT_EQ(vantry_moderation_blocked_list(nullptr, 8), 6);
    char one = '#';
    EXPECT_EQ(vantry_moderation_blocked_list(&one, 0), 6);
    EXPECT_EQ(one, '#');
}

TEST_F(Moderation, GetCutsTextsAndRefusesBadIndexes) {
    vantry_moderation_load(dir.dir().c_str());
    vantry_moderation_set("abcdef", "Label", 2);
    char id[4] = "---", label[3] = "--";
    int level = -1;
    // A bad index leaves the outputs as they were, so callers must look at the result before using
    // them.
    EXPECT_EQ(vantry_moderation_get(1, id, sizeof id, label, sizeof label, &level), 0);
    EXPECT_EQ(vantry_moderation_get(-1, id, sizeof id, label, sizeof label, &level), 0);
    EXPECT_STREQ(id, "---");
    EXPECT_EQ(level, -1);
    // The id is cut to three characters and a terminator. A size of 0 leaves the label untouched,
    // and the call below shows that null outputs are allowed.
    EXPECT_EQ(vantry_moderation_get(0, id, sizeof id, label, 0, &level), 1);
    EXPECT_STREQ(id, "abc");
    EXPECT_STREQ(label, "--");
    EXPECT_EQ(level, 2);
    EXPECT_EQ(vantry_moderation_get(0, nullptr, 0, label, sizeof label, nullptr), 1);
    EXPECT_STREQ(label, "La");
}

TEST_F(Moderation, SavingNeedsALoadAndAWritableFile) {
    vantry_moderation_set("early", "E", 1);  // kept in memory, written nowhere
    EXPECT_EQ(vantry_moderation_count(), 1);
    EXPECT_EQ(vantry_moderation_save(), -1);

    // The missing folder is not created, so saving fails, but the change still takes effect in
    // memory.
    vantry_moderation_load((dir.dir() + "/no/such/folder").c_str());
    vantry_moderation_set("x", "X", 2);
    EXPECT_EQ(vantry_moderation_is_blocked("x"), 1);
    EXPECT_EQ(vantry_moderation_save(), -1);

    // A folder whose path would not fit is never cut down to another file's name.
    vantry_moderation_load((dir.dir() + "/" + std::string(1100, 'd')).c_str());
    EXPECT_EQ(vantry_moderation_save(), -1);
}

TEST_F(Moderation, AFailedWriteKeepsTheOldFile) {
    load("[ignored]\nold = Old\n");
    // The temporary cannot be created, so the file is never half-written.
    std::filesystem::create_directory(dir.file("moderation.ini.tmp"));
    // The new entry counts in memory although it could not be written, and the old file keeps its
    // text because it is replaced only after the temporary is complete.
    vantry_moderation_set("new", "New", 2);
    EXPECT_EQ(vantry_moderation_save(), -1);
    EXPECT_EQ(file(), "[ignored]\nold = Old\n");
    EXPECT_EQ(vantry_moderation_level("new"), 2);
}

}  // namespace
