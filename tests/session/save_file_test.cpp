// The save file: loading it into the backup memory at set-up, and the flush
// that writes it back through a synced temporary and a rename without ever
// giving up the old save.

#include "session/save_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "machine/save/gba_save.h"
#include "support/scratch_folder.h"

using halvex::test::ScratchDir;
namespace fs = std::filesystem;

namespace {

// Lets the memory's byte vector be compared directly with the string that dir.read returns for a
// file.
std::string bytes_of(const std::vector<std::uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

// The flushers built on the returned object work on it and not on a copy: the tests read its dirty
// flag after a flush. It therefore has to outlive the flusher.
gba::GbaSave dirty_sram(std::uint8_t first) {
    gba::GbaSave save;
    save.configure_sram(gba::GbaSave::kSram32K);
    save.sram_write(0, first);
    // 0x7FFF is the last of the 32,768 bytes, so a file that is cut short or shifted fails the
    // byte comparison.
    save.sram_write(0x7FFF, 0x5A);
    return save;
}

TEST(SaveFlush, WritesOnlyDirtyMemoryAndClearsTheFlag) {
    ScratchDir dir;
    gba::GbaSave clean;
    clean.configure_sram(gba::GbaSave::kSram32K);
    halvex::SaveFlusher idle(clean, dir.file("game.sav"), true);
    // A true result means that nothing failed, not that a file was written: with a clean flag
    // flush() returns true and creates nothing.
    EXPECT_TRUE(idle.flush());
    EXPECT_FALSE(fs::exists(dir.file("game.sav"))) << "a game that never saves gets no file";

    gba::GbaSave none;
    halvex::SaveFlusher no_memory(none, dir.file("none.sav"), true);
    // The flag is set by hand, so only the absence of an enabled memory can be what stops the
    // write here.
    none.dirty = true;
    EXPECT_TRUE(no_memory.flush());
    EXPECT_FALSE(fs::exists(dir.file("none.sav")));

    gba::GbaSave save = dirty_sram(0x11);
    ASSERT_TRUE(save.dirty);
    // The last argument is false, unlike in the two cases above, because the save_flushed line is
    // part of what is checked.
    halvex::SaveFlusher flusher(save, dir.file("game.sav"), false);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(flusher.flush());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "save_flushed path=\"" + dir.file("game.sav") + "\" size=32768\n");
    EXPECT_FALSE(save.dirty);
    EXPECT_EQ(dir.read("game.sav"), bytes_of(save.sram_bytes()));
    EXPECT_FALSE(fs::exists(dir.file("game.sav.tmp")));
}

TEST(SaveFlush, CreatesTheSaveFolderAndPicksTheEnabledMemory) {
    ScratchDir dir;
    gba::GbaSave flash;
    flash.configure_flash(gba::GbaSave::kFlash64K);
    // The file size tells which memory was picked: flash gives 64K where SRAM would give 32K.
    // Neither folder in the path exists beforehand.
    flash.dirty = true;
    halvex::SaveFlusher flusher(flash, dir.file("saves/deep/x.sav"), true);
    EXPECT_TRUE(flusher.flush());
    EXPECT_EQ(fs::file_size(dir.file("saves/deep/x.sav")), gba::GbaSave::kFlash64K);
}

TEST(SaveFlush, ASaveNameTakenByAFolderIsRefusedAndLeftAlone) {
    ScratchDir dir;
    // The inner folder shows whether the contents survive, which the outer name alone would not
    // tell.
    fs::create_directories(dir.file("game.sav/old"));
    gba::GbaSave save = dirty_sram(0x22);
    halvex::SaveFlusher flusher(save, dir.file("game.sav"), true);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(flusher.flush());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[halvex:runtime] could not open save file for write " + dir.file("game.sav") +
                  ": not a regular file (a folder)\n");
    EXPECT_TRUE(fs::exists(dir.file("game.sav/old")));
    EXPECT_FALSE(fs::exists(dir.file("game.sav.tmp")));
    EXPECT_TRUE(save.dirty) << "the next flush tries again";
}

TEST(SaveFlush, ReusesALeftoverTemporaryAndReportsAnUnwritableOne) {
    ScratchDir dir;
    // The leftover is longer than the save on purpose: without truncation 100,000 - 32,768 =
    // 67,232 old bytes would follow the new ones.
    dir.write("game.sav.tmp", std::string(100000, 'x'));
    gba::GbaSave save = dirty_sram(0x33);
    halvex::SaveFlusher flusher(save, dir.file("game.sav"), true);
    EXPECT_TRUE(flusher.flush());
    EXPECT_EQ(fs::file_size(dir.file("game.sav")), 32768u) << "the leftover was truncated";

    fs::create_directories(dir.file("blocked.sav.tmp"));
    // The flush above cleared the flag. Without this write the blocked flusher would have nothing
    // to do and would return true.
    save.sram_write(1, 0x44);
    halvex::SaveFlusher blocked(save, dir.file("blocked.sav"), true);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(blocked.flush());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[halvex:runtime] could not open save file for write " + dir.file("blocked.sav.tmp") +
                  ": a folder is in the way of the temporary\n");
    // A failed flush has to keep the flag, or the unsaved bytes would never be tried again.
    EXPECT_TRUE(save.dirty);
}

TEST(SaveLoad, FillsTheStartAndRefusesWhatDoesNotFit) {
    ScratchDir dir;
    gba::GbaSave save;
    save.configure_sram(gba::GbaSave::kSram32K);
    EXPECT_TRUE(halvex::load_save_file(save, dir.file("missing.sav"), true)) << "a missing file is no error";

    dir.write("short.sav", std::string("\x01\x02\x03", 3));
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(halvex::load_save_file(save, dir.file("short.sav"), false));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "save_loaded path=\"" + dir.file("short.sav") + "\" size=3/32768\n");
    const std::vector<std::uint8_t> sram = save.sram_bytes();
    // Offset 2 holds the last byte of the file and offset 3 is the first one past it, so the pair
    // pins where loading stops.
    EXPECT_EQ(sram[2], 0x03);
    EXPECT_EQ(sram[3], 0xFF) << "the rest stays blank";
    // Loading is not a change by the game. A set flag would make the next flush rewrite the file
    // just read.
    EXPECT_FALSE(save.dirty);

    // One byte more than the memory holds, the smallest size that must be refused.
    dir.write("long.sav", std::string(32769, '\0'));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(halvex::load_save_file(save, dir.file("long.sav"), true));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[halvex:runtime] save file too large: " + dir.file("long.sav") +
                  " (32769 bytes, SRAM is 32768 bytes)\n");
    // Something exists under this name, so it counts as a failed open and not as the harmless
    // missing file.
    fs::create_directories(dir.file("folder.sav"));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(halvex::load_save_file(save, dir.file("folder.sav"), true));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("could not open"), std::string::npos);
}

}  // namespace
