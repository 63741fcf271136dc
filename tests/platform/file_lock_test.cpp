// The advisory lock on a lock file: one holder at a time (also within one
// process, as two sessions would be two opens), the holder's process number
// for the one turned away, the lock file removed when the holder lets go, a
// stale lock file of a holder that died reused, a planted link refused, and
// the guarded file itself locked where no lock file can be made.

#include "platform/file_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/scratch_folder.h"

namespace {

using halvex::platform::FileLock;
namespace fs = std::filesystem;

TEST(FileLock, OneHolderAtATimeAndTheFileGoesWithIt) {
    halvex::test::ScratchDir dir;
    const std::string path = dir.file("game.sav.lock");
    FileLock first;
    ASSERT_EQ(first.acquire(path), FileLock::Result::acquired) << first.reason();
    EXPECT_TRUE(first.held());
    EXPECT_EQ(std::stol(dir.read("game.sav.lock")), static_cast<long>(::getpid()));

    FileLock second;
    EXPECT_EQ(second.acquire(path), FileLock::Result::held);
    EXPECT_EQ(second.holder(), static_cast<long>(::getpid()));
    EXPECT_FALSE(second.held());

    first.release();
    EXPECT_FALSE(fs::exists(path)) << "the holder removes its lock file";
    first.release();  // idempotent
    ASSERT_EQ(second.acquire(path), FileLock::Result::acquired);
    EXPECT_TRUE(fs::exists(path));
}

TEST(FileLock, AHolderThatDiedLeavesAFileTheNextOneTakes) {
    halvex::test::ScratchDir dir;
    const std::string path = dir.file("game.sav.lock");
    const pid_t child = ::fork();
    if (child == 0) {
        FileLock lock;
        ::_exit(lock.acquire(path) == FileLock::Result::acquired ? 0 : 1);  // no release: as if killed
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(fs::exists(path)) << "left behind by the dead holder";
    FileLock next;
    EXPECT_EQ(next.acquire(path), FileLock::Result::acquired);
    EXPECT_EQ(std::stol(dir.read("game.sav.lock")), static_cast<long>(::getpid()));
}

TEST(FileLock, APlantedLinkIsRefusedAndAMissingFolderFallsBackToTheFile) {
    halvex::test::ScratchDir dir;
    const std::string victim = dir.write("victim", "keep me");
    fs::create_symlink(victim, dir.file("game.sav.lock"));
    FileLock lock;
    EXPECT_EQ(lock.acquire(dir.file("game.sav.lock")), FileLock::Result::unavailable);
    EXPECT_EQ(dir.read("victim"), "keep me");

    // No lock file can be made: the guarded file itself is locked, once.
    const std::string save = dir.write("game.sav", "save");
    FileLock a, b;
    EXPECT_EQ(a.acquire(dir.file("none/game.sav.lock"), save), FileLock::Result::acquired);
    EXPECT_EQ(b.acquire(dir.file("none/game.sav.lock"), save), FileLock::Result::held);
    a.release();
    EXPECT_EQ(dir.read("game.sav"), "save") << "the guarded file is never removed";
    EXPECT_EQ(b.acquire(dir.file("none/game.sav.lock"), dir.file("missing.sav")),
              FileLock::Result::unavailable);
}

}  // namespace
