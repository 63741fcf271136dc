// The session's small parts: the keypad interrupt rule, the key record
// format and its replay, the demo key script, the frame-phase ring, the
// frame dumps, the names derived from the ROM path, the WAV image and the
// memory trace.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "machine/bus/gba_bus.h"
#include "session/demo_input.h"
#include "session/exit_reports.h"
#include "session/frame_dumps.h"
#include "session/frame_phase.h"
#include "session/input_trace.h"
#include "session/keypad.h"
#include "session/save_file.h"
#include "session/session_captures.h"
#include "session/state_slots.h"
#include "session/wram_trace.h"
#include "support/scratch_folder.h"

using halvex::test::ScratchDir;
using namespace halvex;

namespace {

// The keypad's bit in the interrupt request flags.
constexpr std::uint16_t kIrqKeypad = 1u << 12;

// The key register is active low: a held key reads as 0. Holding the key of bit 4 gives 0x3FF &
// ~0x010 = 0x3EF, and holding nothing gives 0x3FF.
std::uint16_t pressed(std::uint16_t keys) {
    return static_cast<std::uint16_t>(0x3FF & ~keys);
}

// In the key control value 0x4000 enables the interrupt, 0x8000 asks for all selected keys instead
// of any, and the low ten bits are the selection. Each row is checked twice, through the bare rule
// and through the registers, so the two cannot drift apart.
TEST(KeypadInterrupt, FollowsKeycntSelectionAndMode) {
    struct Case {
        std::uint16_t keycnt;
        std::uint16_t held;
        bool irq;
    } const cases[] = {
        {0x4000 | kKeyA, kKeyA, true},                   // any of the selection
        {0x4000 | kKeyA | kKeyB, kKeyB, true},           // any: one of two is enough
        {0xC000 | kKeyA | kKeyB, kKeyA, false},          // all: A alone is not
        {0xC000 | kKeyA | kKeyB, kKeyA | kKeyB, true},   // all: both
        {0x0000 | kKeyA, kKeyA, false},                  // interrupt not enabled
        {0x4000, kKeyA, false},                          // empty selection
        {0x8000 | 0x4000 | kKeyA, kKeyA | kKeyR, true},  // all of the selection, more held
        {0x4000 | kKeyA, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(halvex::keypad_irq_condition(c.keycnt, pressed(c.held)), c.irq)
            << std::hex << "keycnt 0x" << c.keycnt << " held 0x" << c.held;
        // A new bus for each row, since a request flag left by an earlier row would hide a missing
        // one or fake an unwanted one.
        auto bus = std::make_unique<gba::GbaBus>();
        // The control value has to be in the register before the keys are applied, because the
        // rule is evaluated against it at that moment.
        bus->io.write16(0x132, c.keycnt);
        halvex::apply_keypad_state(bus->io, pressed(c.held));
        // The keys reach the register whether or not the row raises an interrupt.
        EXPECT_EQ(bus->io.read16(0x130), pressed(c.held));
        EXPECT_EQ((bus->io.if_reg() & kIrqKeypad) != 0, c.irq) << std::hex << "keycnt 0x" << c.keycnt;
    }
}

// The accepted text mixes what the parser tolerates: comments, a blank line, a carriage return,
// lower-case hex, short numbers and two events on one frame.
TEST(InputTrace, ParsesRecordsAndRefusesMalformedLines) {
    std::vector<halvex::ReplayEvent> events;
    std::string bad;
    ASSERT_TRUE(halvex::parse_input_trace(
        "# halvex-keyinput-v1\n# frame,keyinput_active_low\n0,0x03FF\n100,0x3fe\r\n\n# a comment\n100,0x1\n",
        &events, &bad));
    // Seven lines give three events: three comments and the blank line are skipped.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].frame, 100u);
    EXPECT_EQ(events[1].keys, 0x3FE);
    EXPECT_EQ(events[2].keys, 0x001);

    const char* refused[] = {
        "10,0x400",   // keys beyond the ten bits
        "10, 0x3FF",  // a blank after the comma
        "10,3FF",     // no 0x
        "x,0x3FF",    // no frame number
        "10,0x",      // no digits
        "10,0x3FF junk", "-1,0x3FF",
    };
    for (const char* line : refused) {
        // A good line comes first, so the reported text has to be the offending line itself and
        // not just the start of the input.
        EXPECT_FALSE(halvex::parse_input_trace(std::string("1,0x3FF\n") + line + "\n", &events, &bad))
            << line;
        EXPECT_EQ(bad, line);
    }
    // Only a step back is refused; the text above already had frame 100 twice. Replay relies on
    // this order.
    EXPECT_FALSE(halvex::parse_input_trace("20,0x3FF\n10,0x3FF\n", &events, &bad)) << "frames go backwards";
    EXPECT_EQ(bad, "10,0x3FF");
}

// apply() writes the last event whose frame is not past the given one, and returns whether there
// was such an event.
TEST(InputTrace, ReplayWritesTheEventInForceAndTheLaterOfTwoEqualFrames) {
    auto bus = std::make_unique<gba::GbaBus>();
    gba::GbaIo& io = bus->io;
    halvex::InputReplay replay({{0, 0x3FE}, {100, 0x3FD}, {100, 0x3FB}, {200, 0x3F7}});
    EXPECT_TRUE(replay.apply(0, io));
    EXPECT_EQ(io.read16(0x130), 0x3FE) << "an event for frame 0 applies before the first step";
    EXPECT_TRUE(replay.apply(99, io));
    EXPECT_EQ(io.read16(0x130), 0x3FE);
    // Both events of frame 100 are due, and the later entry wins: 0x3FB, not 0x3FD.
    EXPECT_TRUE(replay.apply(100, io));
    EXPECT_EQ(io.read16(0x130), 0x3FB);
    // The frame of an event need not be hit exactly: going from 100 to 500 still picks up the
    // event of frame 200.
    EXPECT_TRUE(replay.apply(500, io));
    EXPECT_EQ(io.read16(0x130), 0x3F7);

    halvex::InputReplay late({{50, 0x3FE}});
    // A known value goes in first, so that a write by the replay would show.
    io.set_keyinput(0x3FF);
    EXPECT_FALSE(late.apply(49, io)) << "nothing before the first event";
    EXPECT_EQ(io.read16(0x130), 0x3FF);
}

TEST(InputTrace, RecorderWritesChangesOnlyAndReadsBack) {
    ScratchDir dir;
    const std::string path = dir.file("keys.txt");
    {
        // The block ends the recorder's life before the file is read, so the comparison does not
        // depend on when its lines reach the file.
        halvex::InputRecorder rec;
        ASSERT_TRUE(rec.open(path));
        // The first record is written even though no key is held. Frames 1 and 9 repeat the value
        // before them, so five calls leave three lines.
        rec.record(0, 0x3FF);
        rec.record(1, 0x3FF);
        rec.record(5, 0x3EF);
        rec.record(9, 0x3EF);
        rec.record(12, 0x3FF);
    }
    EXPECT_EQ(dir.read("keys.txt"),
              "# halvex-keyinput-v1\n# frame,keyinput_active_low\n0,0x03FF\n5,0x03EF\n12,0x03FF\n");
    std::vector<halvex::ReplayEvent> events;
    std::string bad;
    ASSERT_TRUE(halvex::parse_input_trace(dir.read("keys.txt"), &events, &bad));
    EXPECT_EQ(events.size(), 3u);
}

TEST(DemoInput, PressesTheScriptedKeys) {
    using halvex::BossStrategy;
    using halvex::demo_pressed_keys;
    using halvex::DemoMode;
    // "walk": a direction each 180 frames, A on the first two frames of each second.
    EXPECT_EQ(demo_pressed_keys(DemoMode::kWalk, BossStrategy::kScripted, 180), kKeyDown | kKeyA);
    // 182 % 60 = 2, so A is released, while 182 / 180 = 1 still selects the second direction.
    EXPECT_EQ(demo_pressed_keys(DemoMode::kWalk, BossStrategy::kScripted, 182), kKeyDown);
    EXPECT_EQ(demo_pressed_keys(DemoMode::kWalk, BossStrategy::kScripted, 60), kKeyRight | kKeyA);
    EXPECT_EQ(demo_pressed_keys(DemoMode::kWalk, BossStrategy::kScripted, 61), kKeyRight | kKeyA);
    EXPECT_EQ(demo_pressed_keys(DemoMode::kWalk, BossStrategy::kScripted, 62), kKeyRight);
    // The menu pattern: a key each 12 frames, none on odd six-frame halves.
    EXPECT_EQ(demo_pressed_keys(DemoMode::kMenu, BossStrategy::kScripted, 0), 1u << 3);  // Start
    // Frame 6 falls in the second half of the first 12-frame slot, where the key is released.
    EXPECT_EQ(demo_pressed_keys(DemoMode::kMenu, BossStrategy::kScripted, 6), 0);
    // 36 / 12 = 3 selects the fourth key, in the first half of its slot.
    EXPECT_EQ(demo_pressed_keys(DemoMode::kMenu, BossStrategy::kScripted, 36), kKeyDown);
    // 8,999 / 6 = 1,499, an odd half, so the menu pattern presses nothing. One frame later the
    // campaign has left that pattern.
    EXPECT_EQ(demo_pressed_keys(DemoMode::kCampaign, BossStrategy::kScripted, 8'999), 0) << "odd half";
    EXPECT_EQ(demo_pressed_keys(DemoMode::kCampaign, BossStrategy::kScripted, 9'000), kKeyRight | kKeyA);
    // "campaign-clear" with an unknown strategy at frame 14,518 (g = 18).
    EXPECT_EQ(demo_pressed_keys(DemoMode::kCampaignClear, halvex::parse_boss_strategy("no_such"), 14'518),
              kKeyRight | kKeyA);
    // With g = 18 at frame 14,518, this frame is g = 0, the start of the boss pattern.
    EXPECT_EQ(demo_pressed_keys(DemoMode::kCampaignClear, BossStrategy::kRetreatJumpFire, 14'500),
              kKeyLeft | kKeyB);
    EXPECT_EQ(halvex::parse_boss_strategy(halvex::kDefaultBossStrategy), BossStrategy::kScripted);
    EXPECT_EQ(demo_pressed_keys(DemoMode::kCampaignClear, BossStrategy::kScripted, 20'010), kKeyRight);
    EXPECT_EQ(halvex::parse_demo_mode("campaign-safe"), DemoMode::kCampaignSafe);
    // Mode names are matched by exact case, and an unknown name falls back to the menu pattern.
    EXPECT_EQ(halvex::parse_demo_mode("Walk"), DemoMode::kMenu);
}

TEST(FramePhaseRing, KeepsTheNewestRecordsOldestFirst) {
    halvex::FramePhaseRing ring;
    // Ten records more than fit, so frames 0 to 9 are overwritten and frame 10 becomes the oldest.
    const std::uint64_t n = halvex::FramePhaseRing::kCapacity + 10;
    std::uint64_t t = 1'000'000;
    for (std::uint64_t f = 0; f < n; ++f) {
        // The marks are in nanoseconds and the results in microseconds. The gaps of 1,000 to 5,000
        // become render 1, present 2, audio 3, pump 4 and pacer 5. The last argument is a running
        // total that grows by 2,000 a frame.
        ring.record(f, t, t + 1000, t + 3000, t + 6000, t + 10'000, t + 15'000, f * 2000);
        t += 20'000;
    }
    const auto records = ring.records();
    ASSERT_EQ(records.size(), halvex::FramePhaseRing::kCapacity);
    EXPECT_EQ(records.front().frame, 10u);
    EXPECT_EQ(records.back().frame, n - 1);
    // A record ends at t + 15,000 and the next begins at t + 20,000; the 5,000 between them is the
    // guest's time.
    EXPECT_EQ(records.back().guest_us, 5u) << "from the previous record's end";
    EXPECT_EQ(records.back().render_us, 1u);
    EXPECT_EQ(records.back().pacer_us, 5u);
    // The difference between two running totals, not the total itself.
    EXPECT_EQ(records.back().compile_us, 2u);

    ScratchDir dir;
    ASSERT_TRUE(ring.write_csv(dir.file("phase.csv")));
    const std::string csv = dir.read("phase.csv");
    // Only the start of the file is compared. The row of frame 10 has its guest and compile times
    // although frame 9 is gone, so these must not depend on the previous record still being in the
    // ring.
    EXPECT_EQ(
        csv.rfind(
            "frame,guest_us,render_us,present_us,audio_us,pump_us,pacer_us,compile_us\n10,5,1,2,3,4,5,2\n",
            0),
        0u);
    // An empty ring reports failure and leaves no file behind.
    EXPECT_FALSE(halvex::FramePhaseRing().write_csv(dir.file("none.csv")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.csv")));
}

// With start 5 and count 3 the files are those of frames 5, 6 and 7. The call that completes the
// count returns true, and the call after it returns false again without writing.
TEST(FrameDumps, WriteTheirCountThenEndTheSession) {
    ScratchDir dir;
    std::vector<std::uint8_t> rgb(240 * 160 * 3, 0x40);
    halvex::FrameDumps dumps;
    dumps.enabled = true;
    dumps.dir = dir.path().string();
    dumps.start = 5;
    dumps.count = 3;
    EXPECT_FALSE(dumps.on_presented_frame(4, rgb.data(), 240, 160));
    EXPECT_FALSE(dumps.on_presented_frame(5, rgb.data(), 240, 160));
    EXPECT_FALSE(dumps.on_presented_frame(6, rgb.data(), 240, 160));
    EXPECT_TRUE(dumps.on_presented_frame(7, rgb.data(), 240, 160)) << "the third file ends the session";
    EXPECT_FALSE(dumps.on_presented_frame(8, rgb.data(), 240, 160));
    EXPECT_TRUE(std::filesystem::exists(dir.file("f_000005.png")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("f_000007.png")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("f_000004.png")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("f_000008.png")));

    halvex::FrameDumps none = dumps;
    // The dumps stay enabled and frame 100 is past the start, so only the zero count is being
    // tested.
    none.count = 0;
    EXPECT_FALSE(none.on_presented_frame(100, rgb.data(), 240, 160)) << "a count of 0 never ends the session";
}

TEST(FrameDumps, ReportAFailedWriteOnce) {
    ScratchDir dir;
    std::vector<std::uint8_t> rgb(240 * 160 * 3, 0x40);
    halvex::FrameDumps dumps;
    dumps.enabled = true;
    // The folder is never created, so every write fails.
    dumps.dir = dir.file("missing/folder");
    // More than the four frames tried, so the end of the dumps cannot cut the failures short.
    dumps.count = 10;
    ::testing::internal::CaptureStderr();
    for (std::uint64_t f = 0; f < 4; ++f) dumps.on_presented_frame(f, rgb.data(), 240, 160);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(dumps.failures(), 4);
    EXPECT_EQ(dumps.written(), 4) << "a failed write still counts towards the end";
    const std::size_t first = err.find("could not write frame dump");
    ASSERT_NE(first, std::string::npos) << err;
    // Searching again from just past the first match shows that four failures gave a single
    // message.
    EXPECT_EQ(err.find("could not write frame dump", first + 1), std::string::npos) << err;
}

TEST(SessionNames, DerivedFromTheRomPath) {
    EXPECT_EQ(halvex::state_slot_path("roms/x.gba", 3), "roms/x.state3");
    EXPECT_EQ(halvex::state_slot_path("roms/x.gba", 12), "roms/x.state12");
    EXPECT_EQ(halvex::state_slot_path("roms/x", 1), "roms/x.state1");
    // The dot belongs to the folder and must not be taken for the start of an extension.
    EXPECT_EQ(halvex::state_slot_path("my.roms/x", 1), "my.roms/x.state1");
    EXPECT_EQ(halvex::replace_extension("saves/game.gba", ".sav"), "saves/game.sav");
    EXPECT_EQ(halvex::report_game_code("BKZP"), "BKZP");
    // Characters other than letters and digits are dropped from the code. When none remain the
    // result is "unknown", so the name is never empty.
    EXPECT_EQ(halvex::report_game_code("A-B "), "AB");
    EXPECT_EQ(halvex::report_game_code("\x01\x02--"), "unknown");
    EXPECT_EQ(halvex::report_game_code(""), "unknown");
}

TEST(WavImage, HeaderDescribesTheSamples) {
    const std::vector<std::uint8_t> empty = halvex::encode_wav({}, 32768);
    ASSERT_EQ(empty.size(), 44u);
    // Each byte is widened before its shift, as a byte of 0x80 or more moved up by 24 would not
    // fit a signed int.
    auto le32 = [](const std::vector<std::uint8_t>& b, std::size_t at) {
        return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
               std::uint32_t{b[at + 3]} << 24;
    };
    EXPECT_EQ(std::memcmp(empty.data(), "RIFF", 4), 0);
    // This field leaves out the first eight bytes of the file: 44 - 8 = 36 here, and 52 - 8 = 44
    // with samples.
    EXPECT_EQ(le32(empty, 4), 36u);
    EXPECT_EQ(le32(empty, 24), 32768u);
    // Bytes per second: 32,768 mono samples of two bytes each.
    EXPECT_EQ(le32(empty, 28), 65536u);
    EXPECT_EQ(le32(empty, 40), 0u);
    const std::vector<std::int16_t> samples{0, -32768, 5, 0};
    const std::vector<std::uint8_t> wav = halvex::encode_wav(samples, 65536);
    ASSERT_EQ(wav.size(), 52u);
    EXPECT_EQ(le32(wav, 4), 44u);
    // Four samples of two bytes.
    EXPECT_EQ(le32(wav, 40), 8u);
    // The second sample starts at 44 + 2 = 46; -32,768 is 0x8000, stored low byte first.
    EXPECT_EQ(wav[46], 0x00);
    EXPECT_EQ(wav[47], 0x80);
    const halvex::WavStats stats = halvex::wav_stats(samples);
    EXPECT_EQ(stats.nonzero, 2u);
    // The peak is a magnitude, and that of -32,768 does not fit in 16 bits, so it needs a wider
    // type than the samples.
    EXPECT_EQ(stats.peak, 32768);
}

TEST(WramTrace, ReportsEachChangedByteOncePerPassWithinTheWindow) {
    ScratchDir dir;
    auto bus = std::make_unique<gba::GbaBus>();
    halvex::WramTrace trace;
    // Both ends of the window are inclusive: 0x03007FFF is the last byte of internal work RAM.
    trace.open(dir.file("trace.jsonl"), 0x03000000, 0x03007FFF, *bus);
    ASSERT_TRUE(trace.active());
    ASSERT_EQ(trace.regions().size(), 1u) << "only internal work RAM overlaps the window";
    EXPECT_EQ(trace.regions()[0].base, 0x03000000u);

    bus->iwram[4] = 0x11;
    trace.pass();  // takes the contents, writes nothing
    bus->iwram[4] = 0x22;
    bus->iwram[5] = 0x01;
    bus->iwram[5] = 0x00;  // changed and back within the frame: no line
    bus->ewram[0] = 0x99;  // outside the window
    trace.pass();
    bus->iwram[4] = 0x33;
    // The "f" field numbers the passes from 0. The first pass only takes the contents, so the
    // lines begin at 1, and "old" is the value seen by the pass before.
    trace.pass();
    // The trace is still open at this point, so pass() must already have brought its lines to the
    // file.
    EXPECT_EQ(dir.read("trace.jsonl"),
              "{\"f\":1,\"adr\":\"0x03000004\",\"old\":\"0x11\",\"val\":\"0x22\"}\n"
              "{\"f\":2,\"adr\":\"0x03000004\",\"old\":\"0x22\",\"val\":\"0x33\"}\n");

    halvex::WramTrace all;
    // A window over the whole address space selects every region the trace knows.
    all.open(dir.file("all.jsonl"), 0, 0xFFFFFFFF, *bus);
    EXPECT_EQ(all.regions().size(), 6u);
    halvex::WramTrace none;
    none.open(dir.file("missing/x.jsonl"), 0, 0xFFFFFFFF, *bus);
    EXPECT_FALSE(none.active()) << "an unopenable file leaves the trace off";
}

}  // namespace
