// Damaged save states of the running test cartridge, loaded into the live
// machine and run on: the register section above all (every word of the
// register file, the call-return stack), and the other sections too. Each
// damaged copy runs in a child process of its own, so a crash is counted
// instead of ending the test: the child loads it, checks that a refused
// state left the machine as it was, and runs 20 frames after an accepted
// one. No child may crash, hang or find a refused state half-loaded.

#include <gtest/gtest.h>

#include "runtime/testrom/testcart_files.h"

#if HALVEX_TESTCART_AVAILABLE

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "debug/state/save_state.h"
#include "harness/testcart_session.h"
#include "support/state_bytes.h"
#include "support/state_probe.h"
#include "testrom/testcart_state.h"

namespace {

using namespace halvex::runtime::testing;
using halvex::debug::SnapshotContext;
using halvex::debug::testing::Counters;
using halvex::debug::testing::parse_state;
using halvex::debug::testing::RawState;
using halvex::debug::testing::TestcartState;

constexpr std::uint64_t kSaveFrame = 60;
constexpr std::uint64_t kFramesAfterLoad = 20;
constexpr int kMutants = 400;
constexpr unsigned kChildSeconds = 60;

// Child exit codes.
constexpr int kAccepted = 0;
constexpr int kRefused = 1;
constexpr int kRefusedButChanged = 2;

void run_frames(TestcartSession& session, std::uint64_t frames) {
    const std::uint64_t end = session.ppu().frame_count + frames;
    while (session.ppu().frame_count < end) session.step();
}

void put_word(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t w) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(w >> (8 * i));
}

// Damaged copies: one word of the register section replaced by a value
// from a list of hostile ones or by a random one, a bit flipped there, or
// random bytes in any other section.
std::vector<std::vector<std::uint8_t>> mutants(const std::vector<std::uint8_t>& good) {
    const RawState parsed = parse_state(good);
    std::size_t cpu = 0, cpu_size = 0;
    std::vector<std::pair<std::size_t, std::size_t>> others;
    for (const auto& s : parsed.sections) {
        if (s.tag == "CPU0") {
            cpu = s.offset + 8;
            cpu_size = s.payload.size();
        } else {
            others.push_back({s.offset + 8, s.payload.size()});
        }
    }
    const std::uint32_t hostile[] = {0,          1,          2,          3,          0x10,       0x1F,
                                     0xD3,       0x1B,       0x02040000, 0x04000000, 0x06000000, 0x0E000000,
                                     0x08FFFFFE, 0x03007FFC, 0x7FFFFFFF, 0xFFFFFFFF, 0x80000000, 0x000000FF};
    std::mt19937 rng(45);
    std::vector<std::vector<std::uint8_t>> out;
    for (int i = 0; i < kMutants; ++i) {
        std::vector<std::uint8_t> b = good;
        const int kind = i % 4;
        if (kind < 3) {  // the register section: three of four mutants
            const std::size_t word = rng() % (cpu_size / 4);
            const std::size_t at = cpu + 4 * word;
            if (kind == 0) {
                put_word(b, at, hostile[rng() % std::size(hostile)]);
            } else if (kind == 1) {
                b[at + rng() % 4] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            } else {
                put_word(b, at, static_cast<std::uint32_t>(rng()));
            }
        } else {
            const auto& [offset, size] = others[rng() % others.size()];
            for (int n = 1 + static_cast<int>(rng() % 4); n > 0; --n)
                b[offset + rng() % size] = static_cast<std::uint8_t>(rng());
        }
        out.push_back(std::move(b));
    }
    return out;
}

TEST(SaveStateMutationRun, DamagedStatesOfTheRunningCartridgeNeverCrashIt) {
    TESTCART_REQUIRE_PROGRAMS();
    TestcartSession session;
    SessionConfig config;
    config.hle = true;
    config.workload_rounds = 50;
    std::string err;
    ASSERT_TRUE(session.start(config, &err)) << err;
    // The clock pinned, so a refused load that left the machine alone hashes
    // the same even when the wall clock's second turns during the load.
    session.machine().bus().rtc.epoch_pinned = true;
    session.machine().bus().rtc.epoch = 1'000'000'000;
    TestcartState state(session.machine());
    const SnapshotContext& ctx = state.ctx;
    Counters& counters = state.counters;

    run_frames(session, kSaveFrame);
    std::vector<std::uint8_t> good;
    ASSERT_TRUE(halvex::debug::save_state_bytes(&good, ctx, &err)) << err;
    run_frames(session, 3);  // the machine a refused state must leave alone

    int accepted = 0, refused = 0;
    std::vector<std::string> failures;
    const std::vector<std::vector<std::uint8_t>> damaged = mutants(good);
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::alarm(kChildSeconds);
            // Quiet: the runtime's notes on a damaged guest are expected.
            std::freopen("/dev/null", "w", stderr);
            const std::uint64_t before = halvex::debug::testing::state_hash(ctx);
            const Counters counted = counters;
            std::string message;
            if (!halvex::debug::load_state_bytes(damaged[i].data(), damaged[i].size(), ctx, &message)) {
                const bool same = halvex::debug::testing::state_hash(ctx) == before &&
                                  counters.steps == counted.steps && counters.cycles == counted.cycles &&
                                  counters.sync_frames == counted.sync_frames;
                std::_Exit(same ? kRefused : kRefusedButChanged);
            }
            run_frames(session, kFramesAfterLoad);
            std::_Exit(kAccepted);
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == kAccepted) {
            ++accepted;
        } else if (WIFEXITED(status) && WEXITSTATUS(status) == kRefused) {
            ++refused;
        } else {
            failures.push_back("mutant " + std::to_string(i) +
                               (WIFSIGNALED(status) ? " ended by signal " + std::to_string(WTERMSIG(status))
                                                    : " exit " + std::to_string(WEXITSTATUS(status))));
        }
    }
    std::printf("[ stats    ] %d damaged states ran %llu frames, %d were refused, %zu failed\n", accepted,
                static_cast<unsigned long long>(kFramesAfterLoad), refused, failures.size());
    for (const std::string& f : failures) ADD_FAILURE() << f;
    EXPECT_GT(refused, 0);
    EXPECT_GT(accepted, 0);
}

}  // namespace

#endif  // HALVEX_TESTCART_AVAILABLE
