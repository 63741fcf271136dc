// The session loop on a small program: the periodic save flush and its
// spacing, the frame and step limits, the stop probe, the keys a replay
// writes before the first step, and (in a window on the private X server)
// the widescreen sidecar's duty ahead of the frame's presentation.

#include "session/session_loop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "common/sha1.h"
#include "debug/state/save_state.h"
#include "host/host_window.h"
#include "machine/system/gba_machine.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/lifecycle/attach.h"
#include "runtime/lifecycle/process_state.h"
#include "session/input_trace.h"
#include "session/save_file.h"
#include "session/state_slots.h"
#include "session/widescreen/sidecar.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"
#include "support/tiny_rom.h"
#include "support/xvfb.h"

using halvex::test::ScratchDir;
namespace arm = halvex::test::arm;
namespace fs = std::filesystem;

namespace {

// Writes two SRAM bytes at once, then branches to itself.
std::vector<std::uint32_t> sram_then_idle() {
    return {arm::kMovR0Sram, arm::mov_r1(0x5A), arm::strb_r1_r0(0), arm::strb_r1_r0(1), arm::kBranchToSelf};
}

class LoopTest : public ::testing::Test {
protected:
    void start(const std::vector<std::uint32_t>& code) {
        halvex::runtime::reset_process_state();
        machine = std::make_unique<gba::GbaMachine>();
        std::string error;
        ASSERT_TRUE(machine->load_rom(halvex::test::tiny_rom(code), &error)) << error;
        halvex::runtime::attach(*machine,
                                {gba::BiosHleMode::Hle, halvex::runtime::CpuStart::kAfterBios, false});
    }
    ~LoopTest() override { halvex::runtime::reset_process_state(); }

    ScratchDir dir;
    std::unique_ptr<gba::GbaMachine> machine;
    halvex::SessionCounters counters;
};

// The widescreen sidecar fills its cache for a new frame before the frame
// is rendered and presented in the window (the margins are drawn from it).
TEST_F(LoopTest, WidescreenSidecarRunsBeforeTheFrameIsPresented) {
    if (!halvex::testing::xvfb_installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(halvex::testing::ensure_xvfb());
    start({arm::kBranchToSelf});
    ScopedEnv on("HALVEX_WS_SIDECAR", "1");
    ScopedEnv dm("HALVEX_WS_SC_DRAWMETATILE", "0x08000101");
    ScopedEnv ptrs("HALVEX_WS_SC_TILEMAP_PTRS", "0x03001000");
    halvex::ws_sidecar_reset();
    testing::internal::CaptureStderr();
    halvex::ws_sidecar_init_from_env();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(halvex::ws_sidecar_enabled());
    const std::uint32_t buffer = 0x02010000;  // a passive sync counts once a buffer is set
    std::memcpy(machine->bus().iwram + 0x1000, &buffer, 4);

    halvex::HostWindow window;
    ASSERT_TRUE(window.open(1, 240, 160, "halvex", nullptr, false, false, false, false));
    std::vector<std::uint8_t> frame(240 * 160 * 3);
    // Syncs seen after the step that completed each frame, and at that
    // frame's work (the first duty of the frame work asks for the view).
    std::map<std::uint64_t, std::uint64_t> after_step, at_frame_work;
    halvex::WindowParts parts;
    parts.window = &window;
    parts.frame = &frame;
    parts.update_resize_view = [&] {
        at_frame_work[machine->ppu().frame_count] = halvex::ws_sidecar_counters().syncs;
        return false;
    };
    struct Probe {
        gba::GbaMachine* machine;
        std::map<std::uint64_t, std::uint64_t>* after_step;
    } probe{machine.get(), &after_step};
    halvex::SessionLoop loop(*machine, counters);
    loop.set_limits({halvex::kNoStepLimit, 4});
    loop.set_window(std::move(parts));
    loop.set_widescreen_sidecar(true);
    loop.set_stop_probe(
        [](void* context, const halvex::LoopStep&) {
            auto* p = static_cast<Probe*>(context);
            (*p->after_step)[p->machine->ppu().frame_count] = halvex::ws_sidecar_counters().syncs;
            return false;
        },
        &probe);
    loop.run();
    window.close();
    halvex::ws_sidecar_reset();

    ASSERT_EQ(at_frame_work.size(), 4u);
    for (const auto& [f, syncs] : at_frame_work)
        EXPECT_EQ(syncs, after_step[f]) << "frame " << f << " was presented before the sidecar saw it";
}

TEST_F(LoopTest, SaveIsWrittenOnlyOnceSixtyFramesHavePassed) {
    for (const std::int64_t frames : {59, 60}) {
        start(sram_then_idle());
        const std::string path = dir.file("f" + std::to_string(frames) + ".sav");
        halvex::SaveFlusher flusher(machine->bus().save, path, true);
        halvex::SessionLoop loop(*machine, counters);
        loop.set_limits({halvex::kNoStepLimit, frames});
        loop.set_save_flusher(&flusher);
        loop.run();
        EXPECT_EQ(machine->ppu().frame_count, static_cast<std::uint64_t>(frames));
        if (frames < 60) {
            EXPECT_FALSE(fs::exists(path)) << "written in the first frame, flushed not before frame 60";
            EXPECT_TRUE(machine->bus().save.dirty);
        } else {
            ASSERT_TRUE(fs::exists(path));
            EXPECT_EQ(dir.read("f60.sav").substr(0, 3), "\x5A\x5A\xFF");
            EXPECT_FALSE(machine->bus().save.dirty);
        }
    }
}

TEST_F(LoopTest, LimitsEndTheLoop) {
    start(sram_then_idle());
    halvex::SessionLoop none(*machine, counters);
    none.set_limits({0, -1});
    none.run();
    EXPECT_EQ(counters.steps, 0u) << "a step limit of 0 runs no step";

    halvex::SessionLoop one_frame_zero(*machine, counters);
    one_frame_zero.set_limits({halvex::kNoStepLimit, 0});
    one_frame_zero.run();
    EXPECT_EQ(counters.steps, 1u) << "a headless frame limit of 0 ends after the first step";

    halvex::SessionLoop stepped(*machine, counters);
    stepped.set_limits({5, -1});
    stepped.run();
    EXPECT_EQ(counters.steps, 6u);
    EXPECT_EQ(counters.frame_snapshot, machine->ppu().frame_count);

    // The probe sees each step and ends the loop.
    struct Seen {
        int steps = 0;
        std::uint32_t pc = 0;
    } seen;
    halvex::SessionLoop probed(*machine, counters);
    probed.set_limits({halvex::kNoStepLimit, -1});
    probed.set_stop_probe(
        [](void* context, const halvex::LoopStep& step) {
            auto* s = static_cast<Seen*>(context);
            s->pc = step.pc_before;
            return ++s->steps == 3;
        },
        &seen);
    probed.run();
    EXPECT_EQ(seen.steps, 3);
    EXPECT_EQ(counters.steps, 9u);
    EXPECT_EQ(seen.pc, 0x080000D0u) << "the idle branch";
}

TEST_F(LoopTest, ReplayKeysAreInPlaceBeforeTheFirstStep) {
    start(sram_then_idle());
    halvex::InputReplay replay({{0, 0x3EF}});
    halvex::SessionLoop loop(*machine, counters);
    loop.set_limits({0, -1});
    loop.set_replay(&replay);
    loop.run();
    EXPECT_EQ(counters.steps, 0u);
    EXPECT_EQ(machine->bus().io.read16(0x130), 0x3EF);
}

TEST_F(LoopTest, DemoKeysDriveAHeadlessSession) {
    start(sram_then_idle());
    halvex::SessionLoop loop(*machine, counters);
    loop.set_limits({halvex::kNoStepLimit, 2});
    loop.set_demo(halvex::DemoMode::kWalk, halvex::BossStrategy::kScripted);
    loop.run();
    // Frame 2 of "walk": Right.
    EXPECT_EQ(machine->bus().io.read16(0x130), 0x3FF & ~(1u << 4));
}

// A state of another ROM is refused and the machine stays exactly as it was;
// a state of this ROM comes back whole.
TEST_F(LoopTest, StatesAreTiedToTheirRom) {
    start(sram_then_idle());
    // The cartridge clock's record follows the host's time unless pinned.
    machine->bus().rtc.epoch_pinned = true;
    machine->bus().rtc.epoch = 1'000'000'000;
    halvex::SessionLoop loop(*machine, counters);
    loop.set_limits({halvex::kNoStepLimit, 3});
    loop.run();
    const std::string mine(40, 'a');
    const std::string other(40, 'b');
    halvex::StateSlots slots(*machine, dir.file("x.gba"), mine, counters);
    halvex::StateSlots foreign(*machine, dir.file("x.gba"), other, counters);
    std::string error;
    ASSERT_TRUE(foreign.save_file(dir.file("other.state"), &error)) << error;
    ASSERT_TRUE(slots.save_file(dir.file("x.state1"), &error)) << error;

    auto machine_hash = [&] {
        std::vector<std::uint8_t> bytes;
        std::string err;
        EXPECT_TRUE(halvex::debug::save_state_bytes(&bytes, slots.context(), &err)) << err;
        return halvex::common::sha1(bytes.data(), bytes.size()).hex();
    };
    halvex::SessionLoop more(*machine, counters);
    more.set_limits({halvex::kNoStepLimit, 5});
    more.run();
    const std::string before = machine_hash();
    EXPECT_FALSE(slots.load_file(dir.file("other.state"), &error));
    EXPECT_NE(error.find("ROM SHA-1 mismatch"), std::string::npos) << error;
    EXPECT_EQ(machine_hash(), before) << "a refused state changes nothing";

    ASSERT_TRUE(slots.load_file(dir.file("x.state1"), &error)) << error;
    EXPECT_EQ(machine->ppu().frame_count, 3u);
    EXPECT_EQ(counters.frame_snapshot, 3u);
    EXPECT_TRUE(slots.save_file(dir.file("x.state2"), &error)) << error;
    EXPECT_EQ(dir.read("x.state2"), dir.read("x.state1")) << "the loaded state is the saved one";
}

}  // namespace
