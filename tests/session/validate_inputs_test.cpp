/*
 * Runs game_validate_inputs on argument lists built from temporary ROM and BIOS files and compares
 * its result, its exact output and the arguments it appends. The fixture puts the program path in
 * front of the words under test, makes the call with both output streams captured, and hands
 * everything back for comparison. Files written into the temporary folder stay there between runs
 * within a test, so later steps build on the sidecars and dumps left by earlier ones. The last
 * test follows the verified ROM bytes out of the validation and into load_and_validate, through a
 * store that lives outside the fixture.
 */
#include "session/validate_inputs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "session/asset_resolution.h"
#include "session/verified_dump.h"
#include "support/title_dumps.h"

using halvex::test::rom_image;
using halvex::test::TitleDumps;
using Strings = std::vector<std::string>;

namespace {

class Validation : public ::testing::Test {
protected:
    TitleDumps t;
    // Must stay declared after t: members are initialized in declaration order, and this one reads
    // t.identity.
    halvex::RunOptions options = halvex::make_run_options(t.identity);

    // Runs the validation; returns its result with what it printed.
    struct Outcome {
        // 0 lets the start go on, help requests included; 1 is a refusal, with its reason in err.
        int result;
        // The list after the call: the program path, the words given, then whatever the validation
        // appended.
        Strings args;
        std::string out;
        std::string err;
    };
    // Takes the words after the program path. Both captures are collected before returning,
    // because googletest allows one active capture per stream and the next run starts new ones.
    Outcome run(Strings tail) {
        Outcome o{};
        o.args = {t.program()};
        o.args.insert(o.args.end(), tail.begin(), tail.end());
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        o.result = game_validate_inputs(o.args, options);
        o.err = ::testing::internal::GetCapturedStderr();
        o.out = ::testing::internal::GetCapturedStdout();
        return o;
    }
    // `given` counts the words passed to run, without the program path, hence the + 1: with 7
    // given, the result starts at args[8]. The list must hold at least given + 1 entries, or the
    // iterator range is invalid.
    Strings appended(const Outcome& o, std::size_t given) const {
        return Strings(o.args.begin() + static_cast<std::ptrdiff_t>(given + 1), o.args.end());
    }
};

}  // namespace

TEST_F(Validation, MatchingDumpsPassAndCompleteTheArguments) {
    const Outcome o =
        run({"--rom", t.rom_path, "--bios", t.bios_path, "--rom-crc32", "1234", "--fullscreen=2"});
    EXPECT_EQ(o.result, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, "");
    // The two paths are appended even though they were already given, so they appear twice in the
    // full list.
    EXPECT_EQ(appended(o, 7),
              (Strings{"--rom", t.rom_path, "--bios", t.bios_path, "--rom-sha1", t.rom_sha1, "--bios-hle"}));
}

TEST_F(Validation, EachWrongDumpGivesItsOneLine) {
    // The header code is right here, so the size alone has to trigger the message.
    const std::string short_rom = t.dir.write("short.gba", rom_image(8u * 1024 * 1024, "BKZP"));
    const std::string other_game = t.dir.write("other.gba", rom_image(TitleDumps::kRomSize, "AXVE"));
    std::vector<std::uint8_t> changed = rom_image(TitleDumps::kRomSize, "BKZP");
    // Flipping one bit of the last byte keeps the size and the header code intact, which leaves
    // the hash as the one check that can notice.
    changed.back() ^= 1;
    const std::string changed_rom = t.dir.write("changed.gba", changed);
    const std::string changed_sha1 = halvex::common::sha1(changed.data(), changed.size()).hex();
    std::vector<std::uint8_t> bios(16384, 0xEE);
    const std::string other_bios = t.dir.write("other_bios.bin", bios);
    const std::string other_bios_sha1 = halvex::common::sha1(bios.data(), bios.size()).hex();

    // The short ROM and the other game would fail the hash check too, so their expected lines also
    // fix the order: size, then game code, then SHA-1. The whole of stderr is compared, so a
    // second message would fail the case.
    const struct {
        Strings args;
        std::string line;
    } cases[] = {
        {{"--rom", short_rom, "--bios", t.bios_path},
         "[tdw] Expected the 16 MiB USA/Europe BKZP ROM (found header code BKZP, 8 MiB); select it in the "
         "launcher or pass --rom.\n"},
        {{"--rom", t.dir.file("missing.gba"), "--bios", t.bios_path},
         "[tdw] ROM file not found: " + t.dir.file("missing.gba") + "\n"},
        {{"--rom", t.rom_path, "--bios", t.dir.file("missing.bin")},
         "[tdw] BIOS file not found: " + t.dir.file("missing.bin") + "\n"},
        {{"--rom", other_game, "--bios", t.bios_path},
         "[tdw] Game code mismatch at 0xAC; expected 'BKZP', found 'AXVE'.\n"},
        {{"--rom", changed_rom, "--bios", t.bios_path},
         "[tdw] ROM SHA-1 mismatch; expected " + t.rom_sha1 + ", got " + changed_sha1 + ".\n"},
        {{"--rom", t.rom_path}, "[tdw] Retail BIOS required: select it in the launcher or pass --bios.\n"},
        {{"--rom", t.rom_path, "--bios", other_bios},
         "[tdw] BIOS identity rejected: BIOS SHA-1 mismatch: got " + other_bios_sha1 + " expected " +
             t.bios_sha1 + "\n"},
        {{"--bios", t.bios_path}, "[tdw] ROM required: select it in the launcher or pass --rom.\n"},
        // Both missing: only the BIOS is reported.
        {{}, "[tdw] Retail BIOS required: select it in the launcher or pass --bios.\n"},
        // "--help" right after "--rom" is the ROM path.
        {{"--bios", t.bios_path, "--rom", "--help"}, "[tdw] ROM file not found: --help\n"},
    };
    for (const auto& c : cases) {
        const Outcome o = run(c.args);
        EXPECT_EQ(o.result, 1) << c.line;
        EXPECT_EQ(o.err, c.line);
        EXPECT_EQ(o.args.size(), c.args.size() + 1) << "nothing appended after a failure";
    }
}

TEST_F(Validation, HelpSkipsEveryCheck) {
    for (const char* help : {"--help", "-h"}) {
        // The ROM does not exist and no BIOS is named, yet the result is 0. Here "--help" follows
        // a complete "--rom" pair, so it counts as an option and not as a path.
        const Outcome o = run({"--rom", "nothing.gba", help});
        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(o.err, "");
        // The program path and the three words given: nothing was appended.
        EXPECT_EQ(o.args.size(), 4u);
    }
}

TEST_F(Validation, SidecarsAndTheDefaultBios) {
    // The trailing blanks and line ending must be stripped, since the path expected below is the
    // bare one.
    t.dir.write("bios.cfg", t.bios_path + " \t\r\n");
    t.dir.write("rom.cfg", t.rom_path + "\n");
    Outcome o = run({"--bios"});  // last: ignored, the sidecar is used
    EXPECT_EQ(o.result, 0) << o.err;
    EXPECT_EQ(appended(o, 1),
              (Strings{"--rom", t.rom_path, "--bios", t.bios_path, "--rom-sha1", t.rom_sha1, "--bios-hle"}));

    // No sidecar: "gba_bios.bin" beside the program.
    std::filesystem::remove(t.dir.file("bios.cfg"));
    std::filesystem::copy_file(t.bios_path, t.dir.file("gba_bios.bin"));
    o = run({});
    EXPECT_EQ(o.result, 0) << o.err;
    // With no words given, the appended list starts at args[1], so "--rom" and its path fill 1 and
    // 2, "--bios" is 3 and the BIOS path is 4.
    EXPECT_EQ(o.args[4], t.dir.file("gba_bios.bin"));

    // A relative path in a sidecar names a file beside it, whatever the
    // working folder.
    t.dir.write("bios.cfg", "dumps/gba_bios.bin\n");
    o = run({});
    EXPECT_EQ(o.result, 0) << o.err;
    // The copy beside the program still exists with the same bytes, so comparing the path is what
    // shows that the sidecar won.
    EXPECT_EQ(o.args[4], t.bios_path);

    // A remembered file that is gone is named with the sidecar that named it,
    // and is not replaced by "gba_bios.bin".
    t.dir.write("bios.cfg", t.dir.file("gone.bin") + "\n");
    o = run({});
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.err, "[tdw] BIOS file not found: " + t.dir.file("gone.bin") + " (named in " +
                         t.dir.file("bios.cfg") + "); select it in the launcher or pass --bios.\n");
    // Without this sidecar the BIOS is found again as "gba_bios.bin"; otherwise the BIOS error
    // would be reported in place of the ROM's.
    std::filesystem::remove(t.dir.file("bios.cfg"));
    t.dir.write("rom.cfg", t.dir.file("gone.gba") + "\n");
    o = run({});
    EXPECT_EQ(o.err, "[tdw] ROM file not found: " + t.dir.file("gone.gba") + " (named in " +
                         t.dir.file("rom.cfg") + "); select it in the launcher or pass --rom.\n");
}

TEST_F(Validation, LowLevelBiosRequests) {
    const Strings dumps{"--rom", t.rom_path, "--bios", t.bios_path};
    Strings args = dumps;
    args.push_back("--experimental-lle");
    Outcome o = run(args);
    EXPECT_EQ(o.out, "[tdw] Using EXPERIMENTAL retail BIOS LLE execution mode.\n");
    EXPECT_EQ(o.args.back(), "--no-bios-hle");

    // The list now holds "--experimental-lle" as well; the explicit mode overrides it, so neither
    // the notice nor a second mode appears.
    args.push_back("--bios-hle");
    o = run(args);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.args.back(), t.rom_sha1);  // a mode is present: nothing appended

    args = dumps;
    args.push_back("--no-bios-hle");
    o = run(args);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.args.back(), t.rom_sha1);

    // The launcher's setting: "= 1" with the space, in [Launcher] only.
    const struct {
        const char* ini;
        bool lle;
    } cases[] = {
        {"[Launcher]\nexperimental_lle = 1\n", true},
        {"; note\n[Launcher]\r\n  experimental_lle = 10\r\n", true},
        {"[Launcher]\nexperimental_lle=1\n", false},
        {"[Other]\nexperimental_lle = 1\n", false},
        {"[Launcher]\n[Solar]\nexperimental_lle = 1\n", false},
    };
    for (const auto& c : cases) {
        t.dir.write("config.ini", c.ini);
        o = run(dumps);
        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(o.args.back(), c.lle ? "--no-bios-hle" : "--bios-hle") << c.ini;
    }
}

// The ROM the validation verified goes to the session: the session's own
// resolution of that same, unchanged file takes the validation's bytes and
// digest instead of reading and hashing 16 MiB again; a file changed since
// is read anew.
TEST_F(Validation, TheVerifiedRomGoesToTheSessionOnce) {
    const Outcome o = run({"--rom", t.rom_path, "--bios", t.bios_path});
    ASSERT_EQ(o.result, 0) << o.err;
    std::vector<std::uint8_t> bytes;
    std::string sha1;
    ASSERT_TRUE(halvex::take_verified_dump(t.rom_path, &bytes, &sha1));
    EXPECT_EQ(sha1, t.rom_sha1);
    EXPECT_EQ(bytes, rom_image(TitleDumps::kRomSize, "BKZP"));
    EXPECT_FALSE(halvex::take_verified_dump(t.rom_path, &bytes, &sha1)) << "handed over once";

    // The session's resolution takes what was kept (marked here, so it
    // shows): no read, no hash.
    halvex::AssetSpec spec;
    spec.display_name = "game ROM";
    // As long as the real ROM but with different content, so getting these bytes back proves that
    // the file was not read.
    std::vector<std::uint8_t> marked(bytes.size(), 0x5A);
    halvex::remember_verified_dump(t.rom_path, marked, "kept digest");
    halvex::AssetResult r = halvex::load_and_validate(t.rom_path, spec);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.sha1_hex, "kept digest");
    EXPECT_EQ(r.data, marked);

    // Rewritten after the validation (same bytes, a new file): read anew.
    halvex::remember_verified_dump(t.rom_path, marked, "kept digest");
    // Removing first makes the write create a new file. Path, length and content all stay the
    // same, so none of these can reveal the change.
    std::filesystem::remove(t.rom_path);
    t.dir.write("dumps/tidewake.gba", bytes);
    r = halvex::load_and_validate(t.rom_path, spec);
    EXPECT_TRUE(r.ok);
    // The digest is computed from the file this time; "kept digest" here would mean that the stale
    // entry was used.
    EXPECT_EQ(r.sha1_hex, t.rom_sha1);
    EXPECT_EQ(r.data, bytes);
    // The store outlasts this test's fixture, so it is emptied for tests that run later in the
    // same process.
    halvex::forget_verified_dump();
}
