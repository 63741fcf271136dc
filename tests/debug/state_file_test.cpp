// save_state and load_state: the state through a file, the file errors, a
// file measured before it is read, and a save that replaces the previous
// file only once the new one is whole, even when the saving process is
// killed at any moment.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "debug/state/save_state.h"
#include "support/scratch_folder.h"
#include "support/state_bytes.h"
#include "support/test_machine.h"

namespace {

using namespace halvex::debug;
using namespace halvex::debug::testing;
using halvex::test::ScratchDir;
namespace fs = std::filesystem;

std::vector<std::uint8_t> read_file(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

TEST(SaveStateFile, RoundTripThroughAFile) {
    ScratchDir dir;
    const std::string path = dir.file("slot1.state");
    TestMachine m;
    m.fill(1);
    std::string err;
    ASSERT_TRUE(save_state(path.c_str(), m.context(), &err)) << err;
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    std::vector<std::uint8_t> expect;
    ASSERT_TRUE(save_state_bytes(&expect, m.context(), &err));
    EXPECT_TRUE(read_file(path) == expect);

    m.fill(2);
    err = "untouched";
    ASSERT_TRUE(load_state(path.c_str(), m.context(), &err)) << err;
    EXPECT_EQ(err, "untouched");
    std::vector<std::uint8_t> now;
    ASSERT_TRUE(save_state_bytes(&now, m.context(), &err));
    EXPECT_EQ(state_difference(now, expect), "");

    // A second save replaces the first.
    m.fill(3);
    ASSERT_TRUE(save_state(path.c_str(), m.context(), &err)) << err;
    ASSERT_TRUE(save_state_bytes(&expect, m.context(), &err));
    EXPECT_TRUE(read_file(path) == expect);
}

TEST(SaveStateFile, FileErrors) {
    ScratchDir dir;
    TestMachine m;
    m.fill(4);
    std::string err;
    const std::string missing = dir.file("missing.state");
    EXPECT_FALSE(load_state(missing.c_str(), m.context(), &err));
    EXPECT_EQ(err, "snapshot: cannot open for read: " + missing + ": No such file or directory");

    EXPECT_FALSE(load_state(dir.path().c_str(), m.context(), &err));
    EXPECT_EQ(err,
              "snapshot: cannot open for read: " + dir.path().string() + ": not a regular file (a folder)");

    const std::string empty = dir.file("empty.state");
    write_file(empty, "");
    EXPECT_FALSE(load_state(empty.c_str(), m.context(), &err));
    EXPECT_EQ(err, "snapshot: empty/unreadable: " + empty);

    // Measured before it is read: a file larger than any state is refused
    // without reading (the file is sparse, so it costs no disk either).
    const std::string huge = dir.file("huge.state");
    write_file(huge, "GBAS");
    fs::resize_file(huge, std::uintmax_t{193} << 20);
    EXPECT_FALSE(load_state(huge.c_str(), m.context(), &err));
    EXPECT_EQ(err, "snapshot: file too large: " + huge);

    // The container's own messages pass through.
    const std::string junk = dir.file("junk.state");
    write_file(junk, "GBAX....");
    EXPECT_FALSE(load_state(junk.c_str(), m.context(), &err));
    EXPECT_EQ(err, "snapshot: bad magic (not a GBAS file)");

    const std::string nowhere = dir.file("no/such/dir/x.state");
    EXPECT_FALSE(save_state(nowhere.c_str(), m.context(), &err));
    EXPECT_EQ(err, "snapshot: cannot open for write: " + nowhere + ": No such file or directory");

    // A failed build of the bytes opens no file.
    SnapshotContext unwired = m.context();
    unwired.bus = nullptr;
    const std::string unwritten = dir.file("unwritten.state");
    EXPECT_FALSE(save_state(unwritten.c_str(), unwired, &err));
    EXPECT_EQ(err, "snapshot: bus/ppu not wired");
    EXPECT_FALSE(fs::exists(unwritten));
    EXPECT_FALSE(fs::exists(unwritten + ".tmp"));

    if (fs::exists("/dev/full")) {
        EXPECT_FALSE(save_state("/dev/full", m.context(), &err));
        EXPECT_EQ(err, "snapshot: write failed: /dev/full: No space left on device");
    }
}

TEST(SaveStateFile, FailedSaveKeepsThePreviousFile) {
    ScratchDir dir;
    const std::string path = dir.file("keep.state");
    TestMachine m;
    m.fill(5);
    std::string err;
    ASSERT_TRUE(save_state(path.c_str(), m.context(), &err)) << err;
    const std::vector<std::uint8_t> previous = read_file(path);
    // The temporary cannot be created.
    fs::create_directory(path + ".tmp");
    m.fill(6);
    EXPECT_FALSE(save_state(path.c_str(), m.context(), &err));
    EXPECT_EQ(err, "snapshot: cannot open for write: " + path + ": a folder is in the way of the temporary");
    EXPECT_TRUE(read_file(path) == previous);
}

// A child saves the same slot over and over, each state with its own step
// count, and is killed at a random moment; the file it leaves must always be
// a whole state: the first one, or one the child completed. The child reports
// each completed save through a pipe, and the kill waits for the first one and
// then lands within about two saves' time, so the moments spread over the
// whole save however fast or slow this machine's disk forces a file out.
TEST(SaveStateFile, KilledSaverNeverLeavesADamagedFile) {
    ScratchDir dir;
    const std::string path = dir.file("victim.state");
    TestMachine m;
    m.fill(7);
    m.steps = 0;
    std::string err;
    const auto first_start = std::chrono::steady_clock::now();
    ASSERT_TRUE(save_state(path.c_str(), m.context(), &err)) << err;
    const auto one_save =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - first_start);
    const std::uint32_t window_us =
        static_cast<std::uint32_t>(std::max<std::int64_t>(2 * one_save.count(), 200));

    constexpr int kRounds = 200;
    constexpr std::uint64_t kRoundStride = 1'000'000;
    std::mt19937 rng(12345);
    int interrupted = 0;  // rounds that left a temporary behind: killed inside a save
    for (int round = 1; round <= kRounds; ++round) {
        int done[2];
        ASSERT_EQ(::pipe(done), 0);
        const pid_t parent = ::getpid();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(done[0]);
            for (std::uint64_t i = 1;; ++i) {
                m.steps = static_cast<std::uint64_t>(round) * kRoundStride + i;
                if (!save_state(path.c_str(), m.context(), nullptr)) ::_exit(2);
                if (i == 1 && ::write(done[1], "s", 1) != 1) ::_exit(3);
                if (::getppid() != parent) ::_exit(0);
            }
        }
        ::close(done[1]);
        char mark = 0;
        const bool saved_once = ::read(done[0], &mark, 1) == 1;
        ::close(done[0]);
        if (saved_once) std::this_thread::sleep_for(std::chrono::microseconds(rng() % window_us));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(saved_once && WIFSIGNALED(status))
            << "the saver ended on its own (status " << status << ")";
        if (fs::exists(path + ".tmp")) ++interrupted;

        m.steps = ~0ull;
        ASSERT_TRUE(load_state(path.c_str(), m.context(), &err)) << "round " << round << ": " << err;
        // A state this round completed: the child reported one before the kill.
        ASSERT_EQ(m.steps / kRoundStride, static_cast<std::uint64_t>(round)) << m.steps;
    }
    EXPECT_GT(interrupted, 0) << "no kill landed inside a save";
    std::printf("[ stats    ] %d of %d kills landed inside a save (one save took %lld us)\n", interrupted,
                kRounds, static_cast<long long>(one_save.count()));
}

}  // namespace
