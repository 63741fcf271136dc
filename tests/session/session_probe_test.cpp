// The session driver on ROMs the title would refuse, as processes: public
// test programs latching their result screen, a fatal stop of the runtime
// that must leave the game's save on disk, and a session killed at random
// moments while it keeps flushing its save, which must never leave the save
// partial or missing.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/game_run.h"
#include "support/scratch_folder.h"
#include "support/tiny_rom.h"

#if HALVEX_NESTCART_AVAILABLE
#include "nest.h"
#endif

#if HALVEX_TESTCART_AVAILABLE && defined(HALVEX_SESSION_PROBE)

namespace {

using halvex::test::GameRun;
using halvex::test::ScratchDir;
using halvex::test::TitleCopy;
namespace arm = halvex::test::arm;
namespace fs = std::filesystem;

// CRC-32 of the latched "All tests passed" screen, as the machine-level
// test-ROM tests latch it.
constexpr std::uint32_t kAllTestsPassedCrc = 0x12FDAE0B;

std::string testrom(const std::string& relative) {
    const std::string path = std::string(HALVEX_TESTROMS_DIR) + "/" + relative;
    return fs::exists(path) ? path : std::string();
}

class PublicTestRom : public ::testing::TestWithParam<const char*> {};

// Headless, the boot skipped (the high-level BIOS with the replacement BIOS
// image for the rest), every instruction through the interpreter bridge.
TEST_P(PublicTestRom, LatchesItsAllTestsPassedScreenThroughTheSession) {
    const std::string rom = testrom(GetParam());
    const std::string bios = testrom("bios/cult-of-gba-bios.bin");
    if (rom.empty() || bios.empty()) GTEST_SKIP() << "test ROM or replacement BIOS not found: " << GetParam();
    ScratchDir dir;
    const GameRun r = halvex::test::run_program(
        dir, "run",
        {halvex::test::program_link(dir, HALVEX_SESSION_PROBE), "--rom", rom, "--rom-sha1",
         halvex::test::file_sha1(rom), "--bios", bios, "--bios-sha1", halvex::test::file_sha1(bios),
         "--bios-hle", "--no-window", "--frames", "60", "--save", dir.file("rom.sav"), "--dump-png",
         dir.file("screen.png")});
    ASSERT_TRUE(r.exited_with(0)) << r.describe();
    EXPECT_EQ(r.lines("bios_boot=HLE (intro skipped)").size(), 1u);
    const std::uint32_t crc = halvex::test::png_pixels_crc(dir.file("screen.png"));
    EXPECT_EQ(crc, kAllTestsPassedCrc) << std::hex << "screen crc 0x" << crc;
}

INSTANTIATE_TEST_SUITE_P(
    Jsmolka, PublicTestRom,
    ::testing::Values("jsmolka-gba-tests/arm/arm.gba", "jsmolka-gba-tests/thumb/thumb.gba",
                      "jsmolka-gba-tests/memory/memory.gba", "jsmolka-gba-tests/save/none.gba",
                      "jsmolka-gba-tests/save/sram.gba", "jsmolka-gba-tests/save/flash64.gba",
                      "jsmolka-gba-tests/save/flash128.gba"),
    [](const ::testing::TestParamInfo<const char*>& info) {
        std::string name = fs::path(info.param).parent_path().filename().string() + "_" +
                           fs::path(info.param).stem().string();
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(SessionDumps, TheBiosIsVerifiedLikeTheRom) {
    ScratchDir dir;
    TitleCopy title(dir);
    std::string other(16384, '\0');
    for (std::size_t i = 0; i < other.size(); ++i) other[i] = static_cast<char>(i * 7);
    const std::string bios = dir.write("other_bios.bin", other);
    // The title's BIOS digest is the test BIOS's: the session refuses another
    // 16 KiB image even though the resolution only warns about it.
    const GameRun r = halvex::test::run_program(
        dir, "bios",
        {halvex::test::program_link(dir, HALVEX_SESSION_PROBE), "--rom", title.rom, "--bios", bios,
         "--bios-hle", "--no-window", "--frames", "5", "--save", dir.file("b.sav")});
    EXPECT_TRUE(r.exited_with(1)) << r.describe();
    EXPECT_NE(r.err.find("[halvex:runtime] BIOS SHA-1 mismatch: got " + halvex::test::file_sha1(bios) +
                         " expected " + halvex::test::file_sha1(title.bios)),
              std::string::npos)
        << r.describe();
    EXPECT_EQ(r.lines("final_pc=").size(), 0u);
}

TEST(SessionFatalStop, WritesTheDirtySaveBeforeTheProcessStops) {
    ScratchDir dir;
    TitleCopy title(dir);
    // Two SRAM bytes, then a vertical-blank interrupt whose handler enables
    // interrupts again without acknowledging it: every level is interrupted
    // at once, and the runtime stops at its nesting limit.
    const std::string rom =
        dir.write("crash/crash.gba",
                  halvex::test::tiny_rom({
                      arm::kMovR0Sram,    arm::mov_r1(0xC3), arm::strb_r1_r0(0), arm::strb_r1_r0(0xFFF),
                      0xE3A02403,  // mov r2, #0x03000000
                      0xE2822C7F,  // add r2, r2, #0x7F00
                      0xE28220FC,  // add r2, r2, #0xFC: the handler's address word
                      0xE28F3024,  // add r3, pc, #0x24: the handler below
                      0xE5823000,  // str r3, [r2]
                      0xE3A02404,  // mov r2, #0x04000000
                      0xE3A03008,  // mov r3, #8
                      0xE1C230B4,  // strh r3, [r2, #4]: DISPSTAT, vertical-blank interrupt on
                      0xE2824C02,  // add r4, r2, #0x200
                      0xE3A03001,  // mov r3, #1
                      0xE1C430B0,  // strh r3, [r4]: IE, vertical blank
                      0xE5843008,  // str r3, [r4, #8]: IME
                      0xE321F01F,  // msr cpsr_c, #0x1F: System mode, interrupts on
                      arm::kBranchToSelf,
                      0xE321F01F,  // the handler: System mode, interrupts on, IF left set
                      arm::kBranchToSelf,
                  }));
    const std::string save = dir.file("crash/crash.sav");
    const GameRun r = halvex::test::run_program(
        dir, "crash",
        {halvex::test::program_link(dir, HALVEX_SESSION_PROBE), "--rom", rom, "--rom-sha1",
         halvex::test::file_sha1(rom), "--bios", title.bios, "--bios-hle", "--no-window", "--frames", "600"});
    EXPECT_EQ(r.exit.signal, SIGABRT) << r.describe();
    EXPECT_NE(r.err.find("runtime_irq: nesting depth 64 reached"), std::string::npos) << r.describe();
    EXPECT_NE(r.err.find("fatal stop: writing the save file first"), std::string::npos) << r.describe();
    ASSERT_TRUE(fs::exists(save)) << r.describe();
    const std::string bytes = dir.read("crash/crash.sav");
    ASSERT_EQ(bytes.size(), 32768u);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[0]), 0xC3);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[1]), 0xFF);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[0xFFF]), 0xC3);
    EXPECT_FALSE(fs::exists(save + ".tmp"));
}

#if HALVEX_NESTCART_AVAILABLE
// The nesting cartridge with the test BIOS as the low-level BIOS, its save
// asking for the runaway (the handler no longer acknowledges, so every level
// is interrupted again as soon as it enables interrupts): forced
// interpretation and the bridge stop at the nesting limit with the runtime's
// message, and the SRAM the cartridge wrote before is on disk.
TEST(SessionFatalStop, RunawayInterruptNestingStopsWithTheSaveOnDisk) {
    ScratchDir dir;
    TitleCopy title(dir);
    fs::create_directories(dir.path() / "nest");
    const std::string rom = dir.file("nest/nest.gba");
    fs::copy_file(HALVEX_NESTCART_ROM, rom);
    for (const bool forced : {true, false}) {
        const std::string tag = forced ? "forced" : "bridge";
        const std::string save = dir.file("nest/" + tag + ".sav");
        std::string flagged(32768, '\xFF');
        flagged.replace(0, 4, NEST_RUNAWAY_FLAG);
        dir.write("nest/" + tag + ".sav", flagged);
        halvex::test::Env env;
        if (forced) env.emplace_back("HALVEX_FORCE_INTERP", "1");
        const GameRun r = halvex::test::run_program(
            dir, tag,
            {HALVEX_SESSION_PROBE, "--rom", rom, "--rom-sha1", halvex::test::file_sha1(rom), "--bios",
             title.bios, "--no-bios-hle", "--no-window", "--frames", "600", "--save", save},
            env);
        SCOPED_TRACE(tag);
        EXPECT_EQ(r.exit.signal, SIGABRT) << r.describe();
        EXPECT_NE(r.err.find("runtime_irq: nesting depth 64 reached"), std::string::npos) << r.describe();
        EXPECT_NE(r.err.find("fatal stop: writing the save file first"), std::string::npos) << r.describe();
        const std::string bytes = dir.read("nest/" + tag + ".sav");
        ASSERT_EQ(bytes.size(), 32768u);
        EXPECT_EQ(bytes.substr(0, 4), NEST_RUNAWAY_FLAG);
        EXPECT_EQ(bytes.substr(8, 4), NEST_RUNAWAY_MARK) << "written by the cartridge before it ran away";
        EXPECT_FALSE(fs::exists(save + ".tmp"));
    }
}
#endif

// The cartridge's SRAM with Select held: byte i is n + i for the frame count
// n of the last full rewrite, or, when the flush caught a rewrite half done,
// n + 1 + i up to some byte and n + i after it. Anything else is a torn file.
std::string check_save_image(const std::string& bytes) {
    if (bytes.size() != 32768) return "size " + std::to_string(bytes.size());
    int steps = 0;
    std::uint8_t previous = static_cast<std::uint8_t>(static_cast<std::uint8_t>(bytes[0]) - 0);
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        const std::uint8_t base = static_cast<std::uint8_t>(static_cast<std::uint8_t>(bytes[i]) - i);
        if (base == previous) continue;
        if (static_cast<std::uint8_t>(previous - 1) != base || ++steps > 1)
            return "pattern breaks at byte " + std::to_string(i);
        previous = base;
    }
    return "";
}

TEST(SessionSaveFlush, KilledAtRandomMomentsNeverLeavesAPartialOrMissingSave) {
    ScratchDir dir;
    TitleCopy title(dir);
    const std::string keys = dir.write("select.txt", "0,0x3FB\n");
    const std::string save = dir.file("saves/game.sav");
    const std::string probe = halvex::test::program_link(dir, HALVEX_SESSION_PROBE);
    auto argv = [&](const char* frames) {
        return std::vector<std::string>{probe,      "--translated", "--rom",      title.rom,
                                        "--bios",   title.bios,     "--bios-hle", "--no-window",
                                        "--frames", frames,         "--save",     save};
    };
    const halvex::test::Env env{{"HALVEX_INPUT_REPLAY", keys.c_str()}};
    // A first session leaves a save behind.
    const GameRun first = halvex::test::run_program(dir, "first", argv("200"), env);
    ASSERT_TRUE(first.exited_with(0)) << first.describe();
    ASSERT_EQ(check_save_image(dir.read("saves/game.sav")), "");

    // How long this build takes to its first flush and between flushes (a
    // sanitizer build is many times slower than the optimised one), from a
    // session watched until its third flush.
    double first_ms = 0, interval_ms = 0;
    {
        halvex::test::ChildProcess child(argv("100000000"), env, dir.file("calib.out"),
                                         dir.file("calib.err"));
        const auto start = std::chrono::steady_clock::now();
        std::vector<double> at;
        while (at.size() < 3 && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
            const std::string out = dir.read("calib.out");
            std::size_t n = 0;
            for (std::size_t p = out.find("save_flushed"); p != std::string::npos;
                 p = out.find("save_flushed", p + 1))
                ++n;
            while (at.size() < n)
                at.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                        .count());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(at.size(), 3u) << "the session does not flush: " << dir.read("calib.err");
        first_ms = at[0];
        interval_ms = std::max(1.0, (at[2] - at[0]) / 2);
    }
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The optimised build kills 200 times; a sanitizer build, many times
    // slower, checks the same on fewer sessions.
    constexpr int kKills = 20;
#else
    constexpr int kKills = 200;
#endif
    std::mt19937 rng(20251217);
    // Every other session is killed at a moment from before the first flush
    // to several flushes into the session; the others once their first flush
    // is seen and then within three flush intervals, so that however loaded
    // the machine, half the kills fall among flushes.
    std::uniform_int_distribution<int> delay_ms(static_cast<int>(first_ms * 0.8),
                                                static_cast<int>(first_ms + 5 * interval_ms));
    std::uniform_int_distribution<int> after_flush_ms(0, static_cast<int>(3 * interval_ms));
    int runs_with_flush = 0;
    int flushes = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < kKills; ++k) {
        {
            halvex::test::ChildProcess child(argv("100000000"), env, dir.file("kill.out"),
                                             dir.file("kill.err"));
            ASSERT_TRUE(child.started());
            if (k % 2 == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(rng)));
            } else {
                const auto start = std::chrono::steady_clock::now();
                while (dir.read("kill.out").find("save_flushed") == std::string::npos &&
                       std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                std::this_thread::sleep_for(std::chrono::milliseconds(after_flush_ms(rng)));
            }
            child.kill_now();
            child.wait();
        }
        ASSERT_TRUE(fs::exists(save)) << "kill " << k << ": the save is missing";
        ASSERT_EQ(check_save_image(dir.read("saves/game.sav")), "") << "kill " << k;
        const std::string out = dir.read("kill.out");
        int n = 0;
        for (std::size_t at = out.find("save_flushed"); at != std::string::npos;
             at = out.find("save_flushed", at + 1))
            ++n;
        flushes += n;
        runs_with_flush += n > 0;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf(
        "[save-kill] first flush after %.0f ms, then every %.0f ms; %d kills in %.1f s; %d flushes "
        "completed, by %d of the sessions\n",
        first_ms, interval_ms, kKills, seconds, flushes, runs_with_flush);
    EXPECT_GE(runs_with_flush, kKills / 2) << "the sessions flushed too rarely to test anything";
}

}  // namespace

#endif
