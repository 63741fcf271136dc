// The game executable as a player starts it, headless: the status lines, the
// final picture of the default build's title in both execution modes, the
// key replay's errors, the debug outputs and their presets, the save file's
// flushes and a folder that refuses them, and states of another ROM.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/game_run.h"
#include "support/scratch_folder.h"
#include "support/tiny_rom.h"

#if HALVEX_TESTCART_AVAILABLE

namespace {

using halvex::test::GameRun;
using halvex::test::ScratchDir;
using halvex::test::TitleCopy;
namespace fs = std::filesystem;

// CRC-32 of the RGB pixels of the test cartridge's picture after 120 frames:
// its two tiled backgrounds and its sprites, as the video program leaves
// them (checked by eye).
constexpr std::uint32_t kTitlePictureCrc = 0xD223AE43;

// Each test gets its own scratch folder, title copy and link to the game, so saves and dumps of
// one test can't reach another. The member order matters: title and program are initialised from
// dir, so dir must stay declared first.
class GameProcess : public ::testing::Test {
protected:
    ScratchDir dir;
    TitleCopy title{dir};
    const std::string program = halvex::test::program_link(dir, HALVEX_GAME);

    // Puts the program, --rom and --bios in front of the caller's arguments, so a caller passes
    // only what differs, including --no-window, which is not added here. Runs within one test use
    // different tags.
    GameRun game(const std::string& tag, std::vector<std::string> args, const halvex::test::Env& env = {}) {
        std::vector<std::string> argv{program, "--rom", title.rom, "--bios", title.bios};
        argv.insert(argv.end(), args.begin(), args.end());
        return halvex::test::run_program(dir, tag, argv, env);
    }
};

// The first run's picture is tied to the fixed CRC; the later runs are compared with the first, so
// a failure tells a changed picture from a disagreement between execution modes.
TEST_F(GameProcess, HeadlessRunPrintsItsStatusAndDrawsTheTitlePicture) {
    const GameRun r = game("translated", {"--no-window", "--frames", "120", "--dump-png", dir.file("t.png"),
                                          "--save", dir.file("t.sav")});
    // A fatal check: after a failed run the output and picture checks below would only add noise.
    ASSERT_TRUE(r.exited_with(0)) << r.describe();
    // Exactly one match is asked for each label, which catches a repeated line as well as a
    // missing one. For "save_flushed path=" it means a single flush in the whole 120 frames.
    for (const char* line : {"bios_loaded sha1=", "rom_loaded sha1=", "bios_backend=HLE",
                             "force_interp=DISABLED", "bios_boot=HLE (intro skipped)",
                             "input_replay=DISABLED", "save_flushed path=", "final_pc=0x", "pal_nonzero="}) {
        EXPECT_EQ(r.lines(line).size(), 1u) << line << "\n" << r.describe();
    }
    // Headless, the machine still counts its 120 frames while none reaches a window.
    EXPECT_NE(r.out.find("ppu_frames=120 frames_presented=0"), std::string::npos) << r.out;
    // Both start at 0, so a size that is never filled in fails the checks against 240 by 160, the
    // console's screen.
    int w = 0, h = 0;
    const std::uint32_t crc = halvex::test::png_pixels_crc(dir.file("t.png"), &w, &h);
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 160);
    EXPECT_EQ(crc, kTitlePictureCrc) << std::hex << "picture crc 0x" << crc << "; look at "
                                     << dir.file("t.png");

    // The same 120 frames with interpretation forced by the environment. It has its own picture
    // and save file, so it neither starts from the first run's save nor passes on the first run's
    // picture.
    const GameRun interp =
        game("interp",
             {"--no-window", "--frames", "120", "--dump-png", dir.file("i.png"), "--save", dir.file("i.sav")},
             {{"HALVEX_FORCE_INTERP", "1"}});
    ASSERT_TRUE(interp.exited_with(0)) << interp.describe();
    EXPECT_EQ(interp.lines("force_interp=ENABLED").size(), 1u);
    EXPECT_EQ(halvex::test::png_pixels_crc(dir.file("i.png")), crc) << "forced interpretation draws the same";

#ifdef HALVEX_SESSION_PROBE
    // The session with the test cartridge's translated routines installed.
    const GameRun native = halvex::test::run_program(
        dir, "native",
        {halvex::test::program_link(dir, HALVEX_SESSION_PROBE), "--translated", "--rom", title.rom, "--bios",
         title.bios, "--bios-hle", "--no-window", "--frames", "120", "--dump-png", dir.file("n.png"),
         "--save", dir.file("n.sav")});
    ASSERT_TRUE(native.exited_with(0)) << native.describe();
    EXPECT_EQ(halvex::test::png_pixels_crc(dir.file("n.png")), crc) << "translated routines draw the same";
#endif
}

// Each bad record must end the run with status 1 and quote the offending line, or name the file
// when it holds no event.
TEST_F(GameProcess, MalformedKeyRecordsStopTheSession) {
    // Each case is a whole key file and the message it must cause. The first has a space after the
    // comma, the second a mask one above the ten key bits (0x3FF), the third a frame that goes
    // back from 5 to 4. A null message stands for the text that contains the file's path, known
    // only at run time.
    struct Case {
        const char* text;
        const char* message;
    } const cases[] = {
        {"# halvex-keyinput-v1\n0,0x3FF\n10, 0x3FE\n",
         "[halvex:runtime] invalid input trace line: 10, 0x3FE\n"},
        {"0,0x400\n", "[halvex:runtime] invalid input trace line: 0,0x400\n"},
        {"5,0x3FF\n4,0x3FF\n", "[halvex:runtime] invalid input trace line: 4,0x3FF\n"},
        {"# only comments\n\n", nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string keys = dir.write("keys" + std::to_string(n) + ".txt", c.text);
        // The number advances here, after the key file's name has used it, so keys0.txt goes with
        // the tag bad0.
        const GameRun r = game("bad" + std::to_string(n++), {"--no-window", "--frames", "10"},
                               {{"HALVEX_ENABLE_TEST_INPUT", "1"}, {"HALVEX_INPUT_REPLAY", keys.c_str()}});
        EXPECT_TRUE(r.exited_with(1)) << r.describe();
        const std::string message =
            c.message != nullptr ? c.message : "[halvex:runtime] input trace has no events: " + keys + "\n";
        EXPECT_NE(r.err.find(message), std::string::npos) << r.describe();
    }
    // The replay file is valid, so the refusal comes from naming both variables. The strings
    // behind the c_str() calls are temporaries that last until the end of this whole declaration,
    // which is after the run.
    const GameRun both = game("both", {"--no-window", "--frames", "10"},
                              {{"HALVEX_ENABLE_TEST_INPUT", "1"},
                               {"HALVEX_DEBUG_DUMPS", "1"},
                               {"HALVEX_INPUT_REPLAY", dir.write("k.txt", "0,0x3FF\n").c_str()},
                               {"HALVEX_INPUT_RECORD", dir.file("rec.txt").c_str()}});
    EXPECT_TRUE(both.exited_with(1)) << both.describe();
    EXPECT_NE(both.err.find("HALVEX_INPUT_RECORD and HALVEX_INPUT_REPLAY are mutually exclusive"),
              std::string::npos);
}

TEST_F(GameProcess, DebugDumpsWriteEveryReportAndThePresetsNoFile) {
    // Holds nothing but the reports; the save goes to the folder above, so the scan for leftovers
    // sees only report files.
    fs::create_directories(dir.path() / "work");
    const std::string work = dir.file("work");
    const std::vector<std::string> reports{"fp.bin",     "irq.csv",  "swi.csv",   "iwram.bin", "miss.frag",
                                           "cover.json", "state.gb", "sound.wav", "mmio.csv"};
    auto at = [&](const std::string& name) { return dir.file("work/" + name); };
    // Named strings, because the environment below takes their c_str() pointers and they must
    // outlive the run.
    const std::string fp = at("fp.bin"), irq = at("irq.csv"), swi = at("swi.csv"), iwram = at("iwram.bin"),
                      miss = at("miss.frag"), cover = at("cover.json"), state = at("state.gb"),
                      wav = at("sound.wav"), mmio = at("mmio.csv");
    const GameRun r = game("dumps", {"--no-window", "--frames", "30", "--save", dir.file("d.sav")},
                           {{"HALVEX_DEBUG_DUMPS", "1"},
                            {"HALVEX_INSN_TRACE", "1"},
                            {"HALVEX_FP_SAVE", fp.c_str()},
                            {"HALVEX_IRQ_LOG", irq.c_str()},
                            {"HALVEX_SWI_LOG", swi.c_str()},
                            {"HALVEX_IWRAM_DUMP", iwram.c_str()},
                            {"HALVEX_MISS_FRAG", miss.c_str()},
                            {"HALVEX_COVERAGE_JSON", cover.c_str()},
                            {"HALVEX_DUMP_STATE", state.c_str()},
                            {"HALVEX_AUDIO_WAV", wav.c_str()},
                            {"HALVEX_MMIO_DUMP", mmio.c_str()}});
    ASSERT_TRUE(r.exited_with(0)) << r.describe();
    for (const std::string& name : reports) EXPECT_TRUE(fs::exists(at(name))) << name << "\n" << r.describe();
    // Only some reports announce themselves on standard output; the others are checked by their
    // files, and the MMIO dump also by its line on standard error.
    for (const char* line : {"fp_ring_saved path=", "irq_log_saved path=", "swi_log_saved path=",
                             "iwram_dump_saved path=", "savestate_saved path=", "audio_wav_saved path="})
        EXPECT_EQ(r.lines(line).size(), 1u) << line << "\n" << r.describe();
    // 32 KiB, the full size of the console's internal work RAM.
    EXPECT_EQ(fs::file_size(iwram), 32768u);
    EXPECT_NE(r.err.find("[mmio-dump] wrote "), std::string::npos);
    // A temporary name still present would mean that a report was not completed.
    for (const auto& e : fs::directory_iterator(work))
        EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();

    // With the presets (the reports to "NUL") no report file appears at all,
    // and none is named NUL; without HALVEX_DEBUG_DUMPS exactly "1" the debug
    // variables are removed and nothing is written either.
    for (const char* dumps : {"1", "true"}) {
        const std::string sub = std::string("plain_") + dumps;
        fs::create_directories(dir.path() / sub);
        // Started directly in order to set the working folder, the last argument. The relative
        // name footprints.bin then lands in the subfolder, while the save and both output files
        // stay outside it and don't count as written.
        halvex::test::ChildProcess child({program, "--rom", title.rom, "--bios", title.bios, "--no-window",
                                          "--frames", "10", "--save", dir.file("p.sav")},
                                         {{"HALVEX_DEBUG_DUMPS", dumps},
                                          {"HALVEX_INSN_TRACE", "1"},
                                          {"HALVEX_MISS_FRAG", nullptr},
                                          {"HALVEX_COVERAGE_JSON", nullptr},
                                          {"HALVEX_FP_SAVE", "footprints.bin"}},
                                         dir.file(sub + ".out"), dir.file(sub + ".err"), false,
                                         dir.file(sub));
        const halvex::test::ChildExit e = child.wait_for(std::chrono::seconds(60));
        EXPECT_TRUE(e.exited && e.code == 0) << dir.read(sub + ".err");
        std::vector<std::string> written;
        for (const auto& f : fs::directory_iterator(dir.path() / sub)) written.push_back(f.path().filename());
        if (std::string(dumps) == "1") {
            // Compares the whole listing, so a stray file of any name fails, not just a missing
            // report.
            EXPECT_EQ(written, std::vector<std::string>{"footprints.bin"}) << "only the named report";
        } else {
            // front() is evaluated only when the check fails, that is, when the list has an entry.
            EXPECT_TRUE(written.empty()) << written.front();
        }
    }
}

TEST_F(GameProcess, SaveIsFlushedEverySixtyFramesWhileWrittenAndAtTheEnd) {
    // Select held: the cartridge rewrites its SRAM every frame from about
    // frame 10 on; flushes at frames 60, 120 and 180, and at the end.
    const std::string keys = dir.write("select.txt", "0,0x3FB\n");
    const GameRun r = game("select", {"--no-window", "--frames", "200", "--save", dir.file("s.sav")},
                           {{"HALVEX_ENABLE_TEST_INPUT", "1"}, {"HALVEX_INPUT_REPLAY", keys.c_str()}});
    ASSERT_TRUE(r.exited_with(0)) << r.describe();
    // 200 is no multiple of 60, so the fourth flush is the one that covers the writes after frame
    // 180.
    EXPECT_EQ(r.lines("save_flushed path=").size(), 4u) << r.out;
    EXPECT_EQ(fs::file_size(dir.file("s.sav")), 32768u);
    EXPECT_FALSE(fs::exists(dir.file("s.sav.tmp")));

    // Written once in its first frames: one flush, at the end of a short run.
    const GameRun shortrun =
        game("short", {"--no-window", "--frames", "30", "--save", dir.file("short.sav")});
    ASSERT_TRUE(shortrun.exited_with(0)) << shortrun.describe();
    // 30 frames end before the first periodic flush at 60 could come.
    EXPECT_EQ(shortrun.lines("save_flushed path=").size(), 1u) << shortrun.out;
    EXPECT_TRUE(fs::exists(dir.file("short.sav")));
}

TEST_F(GameProcess, ReadOnlySaveFolderFailsTheSessionAndKeepsTheSave) {
    fs::create_directories(dir.path() / "locked");
    // Written before the folder loses its write permission. The fixed byte pattern makes any
    // change to the old save show in the last check.
    const std::string save = dir.write("locked/game.sav", std::string(32768, '\x77'));
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(dir.file("title").c_str(), 0755);
    ::chmod(title.rom.c_str(), 0644);
    ::chmod(title.bios.c_str(), 0644);
    ::chmod(save.c_str(), 0644);
    ::chmod(dir.file("locked").c_str(), 0555);
    // The game runs as "nobody" when the tests run as root, for whom no
    // folder is read-only.
    const bool as_nobody = ::geteuid() == 0;
    // The folder becomes writable again right after this run, before a skip or a failed check can
    // leave the test.
    const GameRun r = halvex::test::run_program(
        dir, "locked",
        {program, "--rom", title.rom, "--bios", title.bios, "--no-window", "--frames", "30", "--save", save},
        {}, std::chrono::seconds(60), as_nobody);
    ::chmod(dir.file("locked").c_str(), 0755);
    // Must come before the status check: 125 is taken to mean that the game never ran as the other
    // user, not that it failed.
    if (r.exit.exited && r.exit.code == 125) GTEST_SKIP() << "cannot run the game as an unprivileged user";
    EXPECT_TRUE(r.exited_with(1)) << r.describe();
    // The message names the ".tmp" path, so the write fails there and not on the save itself.
    EXPECT_NE(r.err.find("[halvex:runtime] could not open save file for write " + save + ".tmp"),
              std::string::npos)
        << r.describe();
    EXPECT_EQ(dir.read("locked/game.sav"), std::string(32768, '\x77')) << "the old save is kept";
}

// The session probe makes a state from a tiny ROM, then the game is asked to load it while running
// the title.
TEST_F(GameProcess, StatesOfAnotherRomAreRefused) {
#ifndef HALVEX_SESSION_PROBE
    GTEST_SKIP() << "the session probe is not built";
#else
    // A state of a small program, saved at the end of its session.
    const std::string tiny =
        dir.write("tiny/tiny.gba", halvex::test::tiny_rom({halvex::test::arm::kBranchToSelf}));
    const std::string state = dir.file("tiny.state");
    const GameRun saved = halvex::test::run_program(
        dir, "tiny",
        {halvex::test::program_link(dir, HALVEX_SESSION_PROBE), "--rom", tiny, "--rom-sha1",
         halvex::test::file_sha1(tiny), "--bios", title.bios, "--bios-hle", "--no-window", "--frames", "5"},
        {{"HALVEX_DUMP_STATE", state.c_str()}});
    ASSERT_TRUE(saved.exited_with(0)) << saved.describe();
    // Without this a missing file could make the load fail for a reason other than the ROM.
    ASSERT_TRUE(fs::exists(state));

    const GameRun r =
        game("other", {"--no-window", "--frames", "5", "--load-state", state, "--save", dir.file("o.sav")});
    EXPECT_TRUE(r.exited_with(1)) << r.describe();
    EXPECT_NE(
        r.err.find("[halvex:runtime] --load-state \"" + state + "\" failed: snapshot: ROM SHA-1 mismatch"),
        std::string::npos)
        << r.describe();
    // The closing report is absent, so the mismatch stopped the run before its frames and not
    // after them.
    EXPECT_EQ(r.lines("final_pc=").size(), 0u) << "no session ran";
#endif
}

}  // namespace

#endif  // HALVEX_TESTCART_AVAILABLE
