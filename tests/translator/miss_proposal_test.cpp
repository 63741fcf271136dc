// The entries of a play session's miss proposal read back as seeds: the
// fragment the exit report writes, its cartridge digest, repeats, the
// tables and keys that are not entries, malformed tables, and the proposal
// files a folder holds.

#include "translator/image/miss_proposal.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/temp_folder.h"

namespace halvex {
namespace {

// A proposal as the exit report writes it: header, a jump-table candidate
// comment, three entries and one repeat.
constexpr const char* kProposal =
    "# vantry_master_misses.toml.frag \xE2\x80\x94 AUTO-GENERATED proposal.\n"
    "# These guest PCs were reached by runtime_dispatch with no generated\n"
    "#\n"
    "# game:  HALVEX GAME\n"
    "# code:  BKZP\n"
    "# sha1:  0123456789abcdef0123456789abcdef01234567\n"
    "\n"
    "# \xE2\x94\x80\xE2\x94\x80 JUMP-TABLE CANDIDATE: 3 consecutive thumb misses in [0x08000100, 0x08000140] "
    "\xE2\x94\x80\xE2\x94\x80\n"
    "[[extra_func]]\n"
    "addr = 0x08000100\n"
    "mode = \"thumb\"\n"
    "note = \"proposed from self-heal miss-log; bridged x3; part of a JUMP-TABLE CANDIDATE\"\n"
    "\n"
    "[[extra_func]]\n"
    "addr = 0x03000180\n"
    "mode = \"arm\"\n"
    "note = \"proposed from self-heal miss-log; bridged x1\"\n"
    "\n"
    "[[extra_func]]\n"
    "addr = 0x00000128\n"
    "mode = \"arm\"\n"
    "note = \"proposed from self-heal miss-log; bridged x2\"\n"
    "\n"
    "[[extra_func]]\n"
    "addr = 0x08000100\n"
    "mode = \"thumb\"\n";

TEST(MissProposal, ReadsTheEntriesAndTheCartridgeDigest) {
    MissProposal p;
    std::string error;
    // The fixture holds four extra_func tables, and the comment lines around them must not stop
    // the parse. The digest is itself read from one of those comments, the sha1 line.
    ASSERT_TRUE(parse_miss_proposal(kProposal, &p, &error)) << error;
    EXPECT_EQ(p.sha1, "0123456789abcdef0123456789abcdef01234567");
    // The fourth table repeats 0x08000100 in thumb mode, so four tables give three entries. This
    // is an ASSERT because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(p.entries.size(), 3u) << "the repeat is dropped";
    // Entries keep the order of the file, not of their addresses: 0x08000100 comes before
    // 0x03000180 and 0x00000128.
    EXPECT_EQ(p.entries[0].address, 0x08000100u);
    EXPECT_EQ(p.entries[0].mode, CpuMode::Thumb);
    EXPECT_EQ(p.entries[1].address, 0x03000180u);
    EXPECT_EQ(p.entries[1].mode, CpuMode::Arm);
    EXPECT_EQ(p.entries[2].address, 0x00000128u);
}

TEST(MissProposal, OtherTablesAndAnUnknownDigestAreNotEntries) {
    MissProposal p;
    std::string error;
    // The jump_table's addr must not leak into the list, where it would make a second entry. The
    // extra_func table has CRLF line ends and a seven-digit address, and both must be accepted.
    ASSERT_TRUE(
        parse_miss_proposal("# sha1:  (unknown)\n[[jump_table]]\naddr = 0x08000200\n"
                            "[[extra_func]]\r\naddr = 0x8000301\r\nmode = \"thumb\"\r\n",
                            &p, &error))
        << error;
    EXPECT_EQ(p.sha1, "");
    ASSERT_EQ(p.entries.size(), 1u);
    // The text gives 0x8000301; clearing bit 0 leaves 0x08000300.
    EXPECT_EQ(p.entries[0].address, 0x08000300u) << "bit 0 is the mode's, not the address's";
}

TEST(MissProposal, MalformedTablesAreRefusedWithTheirLine) {
    const struct {
        const char* text;
        const char* line;
    } cases[] = {
        {"[[extra_func]]\nmode = \"arm\"\n", "line 1"},
        {"\n[[extra_func]]\naddr = 0x0800zz00\n", "line 3"},
        {"[[extra_func]]\naddr = 0x08000000\nmode = \"thumb2\"\n", "line 3"},
        {"[[extra_func]]\naddr = 0x108000000\n", "line 2"},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so a message left by an earlier one cannot satisfy the check.
        MissProposal p;
        std::string error;
        EXPECT_FALSE(parse_miss_proposal(c.text, &p, &error)) << c.text;
        EXPECT_NE(error.find(c.line), std::string::npos) << error;
    }
}

TEST(MissProposal, AFolderNamesItsProposalFilesByName) {
    const test::TempFolder dir("halvex-miss-proposal");
    // b is written before a, so the order expected below comes from sorting. The last name is the
    // bare suffix with nothing before it, which does not count as a proposal.
    for (const char* name : {"b.toml.frag", "a.toml.frag", "notes.txt", ".toml.frag"})
        std::ofstream(dir.file(name)) << kProposal;
    // A matching name is not enough: a directory is left out.
    std::filesystem::create_directory(dir.file("c.toml.frag"));
    std::string error;
    const std::vector<std::string> files = miss_proposal_files(dir.path(), &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], dir.file("a.toml.frag"));
    EXPECT_EQ(files[1], dir.file("b.toml.frag"));
    // A path given directly skips the suffix test that left notes.txt out of the folder's list.
    EXPECT_EQ(miss_proposal_files(dir.file("notes.txt"), &error).size(), 1u) << "a file names itself";
    // A missing path gives an empty list, and the error tells it apart from a folder without
    // proposals.
    EXPECT_TRUE(miss_proposal_files(dir.file("absent"), &error).empty());
    EXPECT_NE(error.find("absent"), std::string::npos);
}

}  // namespace
}  // namespace halvex
