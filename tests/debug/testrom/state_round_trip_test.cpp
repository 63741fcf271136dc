// Save states of the test cartridge on the whole machine, run as a session
// runs it (gba::GbaMachine attached to the runtime, driven by the runtime's
// guest step): a state saved to a file at frame 100, then 300 frames with
// each frame's memory, register and picture hashes recorded; the state
// loaded from the file, and the same 300 frames again. Both runs must be the
// same frame for frame, translated and in forced interpretation. The
// cartridge runs all of its programs with a long CPU workload, so the state
// is taken in the middle of it and the frames after it cover the workload,
// the sound, the picture and the idle loop, with its VBlank interrupts.

#include <gtest/gtest.h>

#include "runtime/testrom/testcart_files.h"

#if HALVEX_TESTCART_AVAILABLE

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/sha1.h"
#include "debug/state/save_state.h"
#include "harness/testcart_mailbox.h"
#include "harness/testcart_session.h"
#include "machine/system/gba_machine.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/dispatch.h"
#include "runtime/abi/timing.h"
#include "support/scratch_folder.h"
#include "support/state_probe.h"
#include "testrom/testcart_state.h"

namespace {

using namespace halvex::runtime::testing;
using halvex::debug::SnapshotContext;
using halvex::debug::testing::Counters;
using halvex::debug::testing::Hash64;
using halvex::debug::testing::TestcartState;
using halvex::test::ScratchDir;

constexpr std::uint64_t kSaveFrame = 100;
constexpr std::uint64_t kRecordedFrames = 300;
// Enough rounds that the workload is still running at the save and ends
// within the recorded frames.
constexpr std::uint32_t kWorkloadRounds = 200;

struct Frame {
    std::uint64_t number = 0;
    std::uint64_t memory = 0;   // work RAM, palette, video RAM, OAM, I/O registers
    std::uint64_t cpu = 0;      // the register file and the call-return stack
    std::uint64_t picture = 0;  // the latched picture
    bool operator==(const Frame&) const = default;
};

tc_mailbox mailbox_of(const gba::GbaBus& bus) {
    tc_mailbox m;
    std::memcpy(&m, bus.ewram, sizeof m);
    return m;
}

Frame frame_record(gba::GbaMachine& m) {
    Frame f;
    f.number = m.ppu().frame_count;
    f.memory = halvex::debug::testing::memory_hash(m.bus());
    Hash64 cpu;
    cpu.add_value(g_cpu);
    cpu.add(runtime_call_stack_data(), runtime_call_stack_depth() * sizeof(std::uint32_t));
    f.cpu = cpu.value();
    Hash64 picture;
    picture.add(m.ppu().latched_frame.data(), m.ppu().latched_frame.size());
    f.picture = picture.value();
    return f;
}

void step(TestcartSession& session, Counters& c) {
    const std::uint64_t clock = g_runtime_cycles;
    session.step();
    ++c.steps;
    c.cycles += g_runtime_cycles - clock;
    c.sync_frames = session.ppu().frame_count;
}

// Steps until `frames` more frames have begun, recording each one.
std::vector<Frame> record_frames(TestcartSession& session, Counters& c, std::uint64_t frames) {
    std::vector<Frame> out;
    const std::uint64_t end = session.ppu().frame_count + frames;
    std::uint64_t seen = session.ppu().frame_count;
    while (session.ppu().frame_count < end) {
        step(session, c);
        if (session.ppu().frame_count != seen) {
            seen = session.ppu().frame_count;
            out.push_back(frame_record(session.machine()));
        }
    }
    return out;
}

std::string first_difference(const std::vector<Frame>& a, const std::vector<Frame>& b) {
    if (a.size() != b.size())
        return "frame counts differ: " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        std::string what = a[i].number != b[i].number   ? "frame number"
                           : a[i].memory != b[i].memory ? "memory"
                           : a[i].cpu != b[i].cpu       ? "registers"
                                                        : "picture";
        return "recorded frame " + std::to_string(i) + " (frame " + std::to_string(a[i].number) +
               "): " + what + " differs";
    }
    return "";
}

class SaveStateTestcart : public ::testing::TestWithParam<ExecMode> {};

TEST_P(SaveStateTestcart, LoadReplaysTheSameFrames) {
    TESTCART_REQUIRE_PROGRAMS();
    ScratchDir dir;
    const std::string path = dir.file("frame100.state");
    TestcartSession session;
    SessionConfig config;
    config.mode = GetParam();
    config.workload_rounds = kWorkloadRounds;
    std::string err;
    ASSERT_TRUE(session.start(config, &err)) << err;
    gba::GbaMachine& machine = session.machine();
    TestcartState state(machine);
    const SnapshotContext& ctx = state.ctx;
    Counters& counters = state.counters;

    while (machine.ppu().frame_count < kSaveFrame) step(session, counters);
    const tc_mailbox at_save = mailbox_of(machine.bus());
    ASSERT_EQ(at_save.magic, TC_MAGIC);
    ASSERT_NE(at_save.done, TC_DONE) << "the programs ended before the state was saved";
    const Counters saved = counters;
    ASSERT_TRUE(halvex::debug::save_state(path.c_str(), ctx, &err)) << err;

    const std::vector<Frame> first = record_frames(session, counters, kRecordedFrames);
    const tc_mailbox after_first = mailbox_of(machine.bus());

    err = "untouched";
    ASSERT_TRUE(halvex::debug::load_state(path.c_str(), ctx, &err)) << err;
    EXPECT_EQ(err, "untouched");
    EXPECT_EQ(machine.ppu().frame_count, kSaveFrame);
    EXPECT_EQ(counters.steps, saved.steps);
    EXPECT_EQ(counters.cycles, saved.cycles);
    EXPECT_EQ(counters.sync_frames, saved.sync_frames);

    const std::vector<Frame> second = record_frames(session, counters, kRecordedFrames);
    EXPECT_EQ(first_difference(first, second), "");

    // The frames were worth comparing: the programs ran to the end within
    // them and passed, and the machine changed from frame to frame.
    EXPECT_EQ(after_first.done, TC_DONE);
    for (std::uint32_t p = 0; p < TC_PROGRAM_COUNT; ++p) EXPECT_EQ(program_failure(after_first, p), "");
    EXPECT_EQ(after_first.workload_digest, expected_workload_digest(kWorkloadRounds));
    EXPECT_GT(after_first.idle_frames, 10u) << "the workload did not end well inside the recorded frames";
    std::set<std::uint64_t> distinct;
    for (const Frame& f : first) distinct.insert(f.memory);
    EXPECT_GT(distinct.size(), kRecordedFrames * 9 / 10);
    const tc_mailbox after_second = mailbox_of(machine.bus());
    EXPECT_EQ(std::memcmp(&after_first, &after_second, sizeof after_first), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, SaveStateTestcart,
                         ::testing::Values(ExecMode::Translated, ExecMode::ForcedInterpretation),
                         [](const ::testing::TestParamInfo<ExecMode>& info) {
                             return std::string(info.param == ExecMode::Translated ? "translated"
                                                                                   : "forced_interpretation");
                         });

}  // namespace

#else

TEST(SaveStateTestcart, LoadReplaysTheSameFrames) {
    TESTCART_REQUIRE_PROGRAMS();
}

#endif
