// Interrupts that nest, with the low-level BIOS (the test BIOS and the public
// replacement BIOS): the nesting cartridge's handler enables interrupts
// again and calls BIOS services at every level, and its main loop calls them
// between its waits. Translated (its handler, in work RAM, through the
// interpreter bridge), forced interpretation and every instruction through
// the bridge take each interrupt alike: every frame the session loop gets
// control back with no handler running, the host nests exactly as deep as
// the guest does, and the three agree at every vertical blank. A handler
// that never stops nesting ends in the runtime's fatal stop in every mode.

#include <gtest/gtest.h>

#include "harness/nestcart_session.h"

#if HALVEX_NESTCART_AVAILABLE

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/abi/exceptions.h"

namespace {

using namespace halvex::runtime::testing;

constexpr int kFrames = 600;
constexpr ExecMode kModes[] = {ExecMode::Translated, ExecMode::ForcedInterpretation, ExecMode::AllBridge};

// A held from frame 100 for 3 frames in every 10, B now and then: the
// cartridge does more work on the frames with A.
std::uint16_t keys_at(int frame) {
    std::uint16_t pressed = 0;
    if (frame >= 100 && frame % 10 < 3) pressed |= 1u << 0;
    if (frame % 37 == 5) pressed |= 1u << 1;
    return static_cast<std::uint16_t>(0x03FF & ~pressed);
}

struct NestRun {
    std::string error;
    std::vector<FrameRecord> records;  // at every vertical blank
    std::string state;                 // the whole machine at the end
    nest_state guest{};
    std::uint64_t host_max_depth = 0;
};

NestRun run_nest(NestBios bios, ExecMode mode) {
    NestRun r;
    ImageSession session;
    ImageSessionConfig config;
    config.mode = mode;
    config.record_frames = true;
    if (!session.start(HALVEX_NESTCART_ROM, nest_bios_image(bios), nestcart_program(bios), config, &r.error))
        return r;
    const std::string name = std::string(nest_bios_name(bios)) + ", " + exec_mode_name(mode);
    for (int f = 0; f < kFrames && r.error.empty(); ++f) {
        session.set_keys(keys_at(f));
        if (!session.run_frame()) {
            r.error = name + ": no frame completed at frame " + std::to_string(f);
        } else if (g_irq_nest_depth != 0) {
            r.error = name + ": " + std::to_string(g_irq_nest_depth) +
                      " interrupt handlers still running when the session loop got frame " +
                      std::to_string(f) + " back";
        }
    }
    r.records = session.frame_records();
    r.state = session.state_sha1();
    r.guest = nest_state_of(session.machine());
    r.host_max_depth = g_runtime_irq_max_depth;
    return r;
}

// "" when both saw the same machine at every vertical blank.
std::string first_difference(const NestRun& a, const NestRun& b) {
    if (a.records.size() != b.records.size())
        return std::to_string(a.records.size()) + " against " + std::to_string(b.records.size()) + " frames";
    for (std::size_t i = 0; i < a.records.size(); ++i) {
        const FrameRecord& x = a.records[i];
        const FrameRecord& y = b.records[i];
        if (x.memory_sha1 != y.memory_sha1 || x.io_sha1 != y.io_sha1 || x.picture_sha1 != y.picture_sha1 ||
            x.cycles != y.cycles) {
            return "frame " + std::to_string(x.frame) + (x.memory_sha1 != y.memory_sha1 ? ": memory" : "") +
                   (x.io_sha1 != y.io_sha1 ? ": I/O" : "") +
                   (x.picture_sha1 != y.picture_sha1 ? ": picture" : "") +
                   (x.cycles != y.cycles ? ": clock" : "");
        }
    }
    return a.state == b.state ? "" : "the final state";
}

// The translated run of a BIOS, made once: the reference of both tests.
const NestRun& translated_run(NestBios bios) {
    static NestRun s_runs[2];
    static bool s_made[2] = {false, false};
    const int i = bios == NestBios::kTestBios ? 0 : 1;
    if (!s_made[i]) {
        s_runs[i] = run_nest(bios, ExecMode::Translated);
        s_made[i] = true;
    }
    return s_runs[i];
}

// The guest nested, and the host exactly as deep.
void expect_nested_like_the_guest(const NestRun& r) {
    ASSERT_EQ(r.guest.magic, NEST_MAGIC);
    EXPECT_GE(r.guest.max_depth, 3u);
    EXPECT_GT(r.guest.depth_frames[3] + r.guest.depth_frames[4], kFrames / 4u) << "frames three or four deep";
    EXPECT_LT(r.guest.max_depth, NEST_DEPTHS - 1);
    EXPECT_EQ(r.host_max_depth, r.guest.max_depth) << "one nested host call per guest level";
}

class IrqNesting : public ::testing::TestWithParam<NestBios> {
protected:
    void SetUp() override {
        if (!nest_bios_available(GetParam()))
            GTEST_SKIP() << "the replacement BIOS is not in the shared test ROMs";
    }
};

// An interrupt that the BIOS's return from a software interrupt unmasks is
// taken after the next instruction, interpreted or translated.
TEST_P(IrqNesting, ForcedInterpretationAgreesWithTranslatedCodeAtEveryFrame) {
    const NestRun& translated = translated_run(GetParam());
    ASSERT_EQ(translated.error, "");
    expect_nested_like_the_guest(translated);
    const NestRun forced = run_nest(GetParam(), ExecMode::ForcedInterpretation);
    ASSERT_EQ(forced.error, "");
    expect_nested_like_the_guest(forced);
    EXPECT_EQ(first_difference(forced, translated), "");
}

// The bridge takes the software interrupts of the handlers' BIOS calls and
// the handlers' returns as translated code does: no level is left behind.
TEST_P(IrqNesting, TheBridgeNestsLikeTheGuestAndAgreesAtEveryFrame) {
    const NestRun bridged = run_nest(GetParam(), ExecMode::AllBridge);
    ASSERT_EQ(bridged.error, "");
    expect_nested_like_the_guest(bridged);
    const NestRun& translated = translated_run(GetParam());
    ASSERT_EQ(translated.error, "");
    EXPECT_EQ(first_difference(bridged, translated), "");
}

INSTANTIATE_TEST_SUITE_P(LowLevelBios, IrqNesting,
                         ::testing::Values(NestBios::kTestBios, NestBios::kReplacementBios),
                         [](const ::testing::TestParamInfo<NestBios>& info) {
                             return info.param == NestBios::kTestBios ? "TestBios" : "ReplacementBios";
                         });

// SRAM that asks for the runaway: the handler no longer acknowledges, so
// each level is interrupted again as soon as it enables interrupts.
void run_away(ExecMode mode) {
    ImageSession session;
    ImageSessionConfig config;
    config.mode = mode;
    std::string error;
    if (!session.start(HALVEX_NESTCART_ROM, HALVEX_NESTCART_TESTBIOS, nestcart_program(NestBios::kTestBios),
                       config, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return;
    }
    gba::GbaSave& save = session.machine().bus().save;
    std::vector<std::uint8_t> sram = save.sram_bytes();
    std::memcpy(sram.data(), NEST_RUNAWAY_FLAG, 4);
    save.load_sram_bytes(sram.data(), sram.size());
    for (int f = 0; f < 10; ++f) session.run_frame();
}

TEST(IrqNestingDeathTest, RunawayNestingEndsInTheFatalStopInEveryMode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (ExecMode mode : kModes) {
        EXPECT_DEATH(run_away(mode), "runtime_irq: nesting depth 64 reached \\(entries=64\\) ret=0x0300")
            << exec_mode_name(mode);
    }
}

}  // namespace

#else

TEST(IrqNesting, NeedsTheNestingCartridge) {
    GTEST_SKIP() << HALVEX_NESTCART_MISSING;
}

#endif
