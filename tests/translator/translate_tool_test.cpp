// halvex-translate as a user runs it: a small cartridge and BIOS translated
// into a folder, progress on stdout, and every bad option, file and image
// refused with a message and an exit status, without a file written.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/test_image.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using test::arm_b;
using test::kArmBxLr;
using test::TestImage;

// Load address of the test cartridge; with the 0x400 bytes built in SetUp the image covers
// 0x08000000 up to, but not including, 0x08000400, which the seed test's expected messages spell
// out.
constexpr std::uint32_t kBase = 0x08000000;
const char* const kTool = HALVEX_BINARY_DIR "/tools/halvex-translate";

// A file that cannot be opened gives an empty string, not an error, so a missing output shows up
// as a failed search in the test that reads it.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary that closes at the end of the statement, so the bytes are on disk
// before the tool starts. An empty vector still creates the file, with length zero.
void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Gives every test its own temporary folder holding cart.gba, bios.bin and an empty out folder.
// Tests start the real program through run() and judge it by exit status, log text and the files
// in out.
class TranslateTool : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "halvex-translate-XXXXXX").string();
        // mkdtemp replaces the six X characters in the buffer itself, so pattern holds the real
        // folder name afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::create_directory(dir_ / "out");
        TestImage rom(kBase, 0x400);
        // The entry instruction jumps over the header to 0xC0. The entry and its target make the
        // two cartridge functions the tests expect.
        rom.word(kBase, arm_b(kBase, kBase + 0xC0));
        // Fills the header from 0xA0: nine title characters and three zero bytes make the 12-byte
        // title, and the game code TOOL follows at 0xAC. The explicit 16 leaves out the literal's
        // own terminator.
        std::memcpy(rom.bytes.data() + 0xA0, "TOOL TEST\0\0\0TOOL", 16);
        rom.arm(kBase + 0xC0, {0xE3A00001, kArmBxLr});  // mov r0, #1; bx lr
        write_bytes(dir_ / "cart.gba", rom.bytes);
        TestImage bios(0, 0x4000);
        // One branch to itself in each of the eight words from 0x00 to 0x1C, so the tool is
        // expected to report eight BIOS functions.
        for (std::uint32_t v = 0; v < 0x20; v += 4) bios.word(v, arm_b(v, v));  // b .
        write_bytes(dir_ / "bios.bin", bios.bytes);
    }
    void TearDown() override { fs::remove_all(dir_); }

    struct Outcome {
        int exit_code = -1;
        std::string log;  // stdout and stderr
    };
    Outcome run(std::vector<std::string> args) {
        args.insert(args.begin(), kTool);
        platform::ProcessOptions options;
        // The log lies beside the out folder, not in it, so files_out does not count it.
        options.log_path = (dir_ / "log.txt").string();
        const platform::ProcessResult r = platform::run_process(args, options);
        // A tool that crashed or did not start fails here, apart from the exit status the caller
        // compares.
        EXPECT_EQ(r.outcome, platform::ProcessOutcome::Exited) << r.error;
        return {r.exit_code, read_text(options.log_path)};
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    // Counts the direct entries of out, folders included, without descending into them.
    std::size_t files_out() const {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_ / "out")) ++n;
        return n;
    }

    fs::path dir_;
};

TEST_F(TranslateTool, WritesTheFilesAProgramLinks) {
    const Outcome o = run({"--rom", path("cart.gba"), "--bios", path("bios.bin"), "--out", path("out"),
                           "--shards", "2", "--table-prefix", "kTool"});
    ASSERT_EQ(o.exit_code, 0) << o.log;
    for (const char* line :
         {"[translate] cartridge ", "[translate] cartridge: 2 functions", "[translate] BIOS: 8 functions",
          "[translate] cartridge \"TOOL TEST\" TOOL, SHA-1 ", "[translate] wrote ", "[translate] done in "}) {
        EXPECT_NE(o.log.find(line), std::string::npos) << line << "\n" << o.log;
    }
    // An exact count, so an extra output file fails the test as well as a missing one. Three of
    // the five are read by name below.
    EXPECT_EQ(files_out(), 5u);
    const std::string title = read_text(dir_ / "out" / "title_data.c");
    // The search stops at the opening quote: it checks that the hash is defined, not its value.
    // These kTitle names do not take the prefix given by --table-prefix.
    EXPECT_NE(title.find("const char kTitleRomSha1[] = \""), std::string::npos) << title;
    EXPECT_NE(title.find("const char kTitleBiosSha1[] = \""), std::string::npos) << title;
    const std::string tables = read_text(dir_ / "out" / "dispatch_tables.c");
    // The table length must agree with the two functions in the log, as the BIOS length of 8 below
    // must agree with its eight.
    EXPECT_NE(tables.find("const StaticDispatchEntry kToolDispatchTable[2]"), std::string::npos) << tables;
    EXPECT_NE(tables.find("const uint32_t kToolBiosDispatchTableLen = 8u;"), std::string::npos) << tables;
    EXPECT_NE(tables.find("const char kToolRomGameCode[] = \"TOOL\";"), std::string::npos) << tables;
    // 41 is the 40 hexadecimal digits of a SHA-1 and the terminating zero.
    EXPECT_NE(read_text(dir_ / "out" / "routines.h").find("extern const char kToolRomSha1[41];"),
              std::string::npos);

    // Without a BIOS the BIOS table is empty.
    const Outcome no_bios = run({"--rom", path("cart.gba"), "--out", path("out"), "--shards", "2"});
    ASSERT_EQ(no_bios.exit_code, 0) << no_bios.log;
    EXPECT_NE(no_bios.log.find("no BIOS image: the BIOS table stays empty"), std::string::npos)
        << no_bios.log;
    // This run gives no --table-prefix, so the name is kBiosDispatchTableLen without Tool. The
    // first run's file lacks that text, so the check also shows that the second run replaced it in
    // the same folder.
    EXPECT_NE(
        read_text(dir_ / "out" / "dispatch_tables.c").find("const uint32_t kBiosDispatchTableLen = 0u;"),
        std::string::npos);
}

// A seed outside the image or inside a data range costs a note, not the run: the exit status stays
// 0. The expected count is still two functions, as without seeds. The third seed, 0x080003FE, is
// the last halfword inside the image.
TEST_F(TranslateTool, SeedsItCannotUseAreNotedAndTheRestTranslated) {
    const Outcome o =
        run({"--rom", path("cart.gba"), "--out", path("out"), "--seed", "0x09000000", "--data",
             "0x08000100:0x08000200", "--seed", "0x08000104:arm", "--seed", "0x080003FE:thumb"});
    ASSERT_EQ(o.exit_code, 0) << o.log;
    for (const char* note :
         {"[translate] cartridge: seed 0x09000000 not used: 0x09000000 lies outside the image [0x08000000, "
          "0x08000400)",
          "[translate] cartridge: seed 0x08000104 not used: 0x08000104 lies in the data range [0x08000100, "
          "0x08000200) \"user data\"",
          "[translate] cartridge: 2 functions"}) {
        EXPECT_NE(o.log.find(note), std::string::npos) << note << "\n" << o.log;
    }
}

TEST_F(TranslateTool, RefusesBadInputWithAMessageAndWritesNothing) {
    write_bytes(dir_ / "empty.gba", {});
    // 0x2000 is 8192 bytes, half of the 16384 a BIOS must hold; both numbers appear in the
    // expected message.
    write_bytes(dir_ / "short.bin", std::vector<std::uint8_t>(0x2000, 0));
    // Exit status 2 stands for a command line the tool cannot accept, 1 for a file, image or
    // folder that failed. The message is searched for anywhere in the log.
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string message;
    };
    // The last case puts the output folder beneath cart.gba, a regular file, so creating it fails
    // whatever the user's permissions. Its expected text ends at the colon because the system's
    // wording follows.
    const std::vector<Case> cases = {
        {{}, 2, "usage: halvex-translate"},
        {{"--rom", path("cart.gba")}, 2, "usage: halvex-translate"},
        {{"--rom", path("cart.gba"), "--out", path("out"), "--shards", "0"},
         2,
         "[translate] --shards takes a number from 1 to 1024, not \"0\""},
        {{"--rom", path("cart.gba"), "--out", path("out"), "--seed", "0x08000000:mips"},
         2,
         "[translate] --seed takes ADDR, ADDR:arm or ADDR:thumb, not \"0x08000000:mips\""},
        {{"--rom", path("cart.gba"), "--out", path("out"), "--code-copy", "0x03000000:0x08000000"},
         2,
         "[translate] --code-copy takes DEST:SRC:LENGTH"},
        {{"--rom", path("cart.gba"), "--out", path("out"), "--routine-prefix", "1x"},
         2,
         "[translate] --routine-prefix takes letters, digits and underscores"},
        {{"--rom", path("cart.gba"), "--out", path("out"), "--frobnicate"},
         2,
         "[translate] unknown or incomplete option: --frobnicate"},
        {{"--rom", path("missing.gba"), "--out", path("out")},
         1,
         "[translate] cartridge: cannot open " + path("missing.gba")},
        {{"--rom", path("empty.gba"), "--out", path("out")},
         1,
         "[translate] cartridge: the cartridge image is empty"},
        {{"--rom", path("cart.gba"), "--bios", path("short.bin"), "--out", path("out")},
         1,
         "[translate] BIOS: the BIOS image holds 8192 bytes; a BIOS holds exactly 16384"},
        {{"--rom", path("cart.gba"), "--out", path("cart.gba/out")},
         1,
         "[translate] cannot make the folder " + path("cart.gba/out") + ": "},
    };
    for (const Case& c : cases) {
        const Outcome o = run(c.args);
        EXPECT_EQ(o.exit_code, c.exit_code) << c.message << "\n" << o.log;
        EXPECT_NE(o.log.find(c.message), std::string::npos) << c.message << "\n" << o.log;
        // The cases share one out folder and are counted after every run, so the first failure
        // here names the case that wrote something; later cases would then fail too.
        EXPECT_EQ(files_out(), 0u) << c.message;
    }
}

}  // namespace
}  // namespace halvex
