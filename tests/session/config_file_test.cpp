/*
 * Loads configuration files written to a scratch folder and checks what they leave in the
 * session's Args. The load helper puts the path into a starting Args and runs load_config, which
 * edits that Args in place and reports failure through its result and an error text. Fields a file
 * does not set keep their starting values, so a test can preset some and see which survive. A file
 * that names a region also brings in overlays from the config folder beside it, applied one over
 * another.
 */
#include "session/config_file.h"

#include <gtest/gtest.h>

#include "session/args.h"
#include "support/scratch_folder.h"

using halvex::Args;
using halvex::test::ScratchDir;
namespace fs = std::filesystem;

namespace {

struct Loaded {
    bool ok;
    std::string err;
    Args args;
};

Loaded load(const std::string& path, Args start = Args{}) {
    Loaded l{false, {}, std::move(start)};
    // Set after start is moved in, so this path replaces one the caller may have put there. The
    // Args come back even when loading fails, which lets tests see what was applied before the
    // failure.
    l.args.config_path = path;
    l.ok = halvex::load_config(&l.args, &l.err);
    return l;
}

}  // namespace

TEST(ConfigFile, DefaultsComeFromTheTitle) {
    // The braces zero the options a title does not set, so none is read uninitialised.
    halvex::RunOptions o{};
    o.title = "Tidewake";
    o.expected_rom_sha1 = "ABCDEF0123";
    o.expected_rom_crc32 = 0x11223344;
    o.expected_bios_sha1 = "00FF";
    const Args a = halvex::make_default_args(o);
    EXPECT_EQ(a.short_name, "Tidewake");
    // Digests from the title are put in lower case, as they are from the command line and from a
    // file.
    EXPECT_EQ(a.rom_sha1, "abcdef0123");
    EXPECT_EQ(a.rom_crc32, 0x11223344u);
    EXPECT_EQ(a.bios_sha1, "00ff");
    EXPECT_EQ(a.config_path, "game.toml");
    EXPECT_EQ(a.steps, 16);
    EXPECT_EQ(a.frames, -1);
    EXPECT_EQ(a.scale, 3);
    EXPECT_EQ(a.volume, 100);
    EXPECT_EQ(a.view_width, 240);
}

TEST(ConfigFile, MissingFileReadsNothing) {
    ScratchDir dir;
    Loaded l = load(dir.file("game.toml"));
    EXPECT_TRUE(l.ok);
    EXPECT_EQ(l.args.view_width, 240);
    // An empty path is treated like a missing file: success, and nothing read.
    l = load("");
    EXPECT_TRUE(l.ok);
}

// A missing file never stops the session; one the player named (with
// "--config" or as the positional argument, a mistyped ROM path say) gets one
// line that names it and says the defaults are used.
TEST(ConfigFile, ANamedFileThatIsMissingIsNamedOnce) {
    ScratchDir dir;
    for (const bool named : {false, true}) {
        Args start;
        start.config_named = named;
        ::testing::internal::CaptureStderr();
        const Loaded l = load(dir.file("nonexist.toml"), start);
        // This call also ends the capture. GoogleTest allows one stderr capture at a time, so it
        // has to run before the next round starts another.
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(l.ok);
        EXPECT_EQ(l.args.view_width, 240);
        EXPECT_EQ(err, named ? "[halvex:runtime] configuration file " + dir.file("nonexist.toml") +
                                   " not found; using the defaults\n"
                             : "");
    }
}

TEST(ConfigFile, FolderInPlaceOfTheFileCannotBeOpened) {
    ScratchDir dir;
    // The folder exists, so this is not the harmless missing-file case and the load fails.
    fs::create_directories(dir.path() / "game.toml");
    const Loaded l = load(dir.file("game.toml"));
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.err, "could not open config " + dir.file("game.toml") + ": not a regular file (a folder)");
}

TEST(ConfigFile, SaveSizeNeedsAWholeNumber) {
    ScratchDir dir;
    // A base prefix counts, so 0x10000 is 65536 and 0100 is octal 64. A number too large for the
    // field is refused here, not held at the limit as parse_int does. "TBD" is accepted and sets
    // no size.
    const struct {
        const char* value;
        bool ok;
        std::uint64_t size;
    } cases[] = {
        {"64k", false, 0},          {"0x10000", true, 65536}, {"0100", true, 64},
        {"\"32768\"", true, 32768}, {"-1", false, 0},         {"99999999999999999999999", false, 0},
        {"TBD", true, 0},           {"12 34", false, 0},
    };
    for (const auto& c : cases) {
        const std::string path = dir.write("game.toml", std::string("[save]\nsize = ") + c.value + "\n");
        const Loaded l = load(path);
        EXPECT_EQ(l.ok, c.ok) << c.value;
        EXPECT_EQ(l.args.save_size, c.size) << c.value;
        if (!c.ok) {
            EXPECT_EQ(l.err, "invalid [save].size value in " + path);
        }
    }
}

TEST(ConfigFile, KeysCommentsQuotesAndValues) {
    ScratchDir dir;
    // One file mixes the accepted forms: both kinds of line end, spaces inside the section
    // brackets, quoted and bare values. The unknown section and the line without an equals sign
    // are passed over without failing the load.
    const std::string path = dir.write("game.toml",
                                       "# a comment line\r\n"
                                       "[game]\r\n"
                                       "short_name = \"tide\"\r\n"
                                       "[ bios ]\n"
                                       "path = bios/../bios/gba.bin\n"
                                       "sha1 = ABCDEF # trailing comment\n"
                                       "crc32 = \"0XDeadBeef\"\n"
                                       "hle = true\n"
                                       "hle_keep_intro = TRUE\n"
                                       "[rom]\n"
                                       "path = /abs/roms/x.gba\n"
                                       "sha1 = \"TBD\"\n"
                                       "crc32 = 1FFFFFFFF\n"
                                       "[save]\n"
                                       "path = TBD\n"
                                       "[video]\n"
                                       "screen = \"lcd#1\"\n"
                                       "view_width = 200\n"
                                       "resize_view = 1\n"
                                       "widescreen = 40\n"
                                       "[audio]\n"
                                       "shadow = yes\n"
                                       "[unknown]\n"
                                       "screen = ignored\n"
                                       "no equals sign here\n");
    Args start;
    // Two presets, because "TBD" acts differently by key: it empties the digest but leaves the
    // save path as it was.
    start.rom_sha1 = "preset";
    start.save_path = "kept.sav";
    const Loaded l = load(path, start);
    ASSERT_TRUE(l.ok) << l.err;
    const Args& a = l.args;
    EXPECT_EQ(a.short_name, "tide");
    // A relative path is joined to the configuration file's folder and its ".." folded; the
    // absolute ROM path below stays as written.
    EXPECT_EQ(a.bios_path, dir.file("bios/gba.bin"));
    EXPECT_EQ(a.bios_sha1, "abcdef");
    EXPECT_EQ(a.bios_crc32, 0xDEADBEEFu);
    EXPECT_TRUE(a.bios_hle);
    // "true" and "1" switch a flag on; "TRUE" here and "yes" for the audio flag leave it off.
    EXPECT_FALSE(a.bios_hle_keep_intro);
    EXPECT_EQ(a.rom_path, "/abs/roms/x.gba");
    EXPECT_EQ(a.rom_sha1, "");   // "TBD" clears
    EXPECT_EQ(a.rom_crc32, 0u);  // beyond 32 bits: no expectation
    EXPECT_EQ(a.save_path, "kept.sav");
    // Inside quotes "#" is part of the value, while in the bare sha1 line it starts a comment. The
    // same key under [unknown] does not replace this one.
    EXPECT_EQ(a.screen, "lcd#1");
    EXPECT_EQ(a.view_width, 320);  // 200 ignored, widescreen 40 applied
    EXPECT_TRUE(a.resize_view);
    EXPECT_FALSE(a.audio_shadow);
}

TEST(ConfigFile, CrcSpellingsAndOddValues) {
    // An unreadable CRC means no expectation and does not fail the load, unlike a bad save size.
    // 100000000 is hex for 2^32, one past the largest 32-bit value.
    const struct {
        const char* text;
        std::uint32_t crc;
    } cases[] = {
        {"deadbeef", 0xDEADBEEF},
        {"0xDEADBEEF", 0xDEADBEEF},
        {"\"0xdeadbeef\"", 0xDEADBEEF},
        {"DEADBEEG", 0},
        {"", 0},
        {"0x", 0},
        {"FFFFFFFF", 0xFFFFFFFF},
        {"100000000", 0},
        {"-1", 0},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.write("game.toml", std::string("[rom]\ncrc32 = ") + c.text + "\n");
        const Loaded l = load(path);
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(l.args.rom_crc32, c.crc) << c.text;
    }
    // A value with an opening quote only keeps it.
    const Loaded l = load(dir.write("game.toml", "[video]\nscreen = \"gba\n"));
    EXPECT_EQ(l.args.screen, "\"gba");
}

TEST(ConfigFile, ByteOrderMarkHidesTheFirstSection) {
    ScratchDir dir;
    // The mark's three bytes stand before "[", so the line is not taken as a section header and
    // its key goes nowhere. In the literal, the escape \xBF ends at "[" because that is no hex
    // digit; a letter from a to f there would be read into it.
    const Loaded l = load(dir.write("game.toml", "\xEF\xBB\xBF[video]\nscreen = x\n[rom]\nsha1 = AB\n"));
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.args.screen, "");
    EXPECT_EQ(l.args.rom_sha1, "ab");
}

TEST(ConfigFile, RegionOverlaysInOrder) {
    ScratchDir dir;
    dir.write("game.toml", "[game]\nshort_name = my_game\ndefault_region = eu\n[video]\nscreen = base\n");
    // Each overlay sets the ROM digest (the last one applied wins) and one
    // field of its own.
    dir.write("config/eu.toml", "[rom]\nsha1 = 01\n[audio]\nshadow = true\n[game]\ndefault_region = jp\n");
    dir.write("config/my_game_eu.toml", "[rom]\nsha1 = 02\n[video]\nscreen = second\n");
    dir.write("config/mygame_eu.toml", "[rom]\nsha1 = 03\n[bios]\nhle = 1\n");
    // A lure: eu.toml sets default_region to jp, and the digest would end as 99 if an overlay
    // could select a further region.
    dir.write("config/jp.toml", "[rom]\nsha1 = 99\n");
    Loaded l = load(dir.file("game.toml"));
    ASSERT_TRUE(l.ok) << l.err;
    // The order is region, short name with region, then the short name without its underscores
    // with region. The digest shows who came last; the next three checks show that each overlay
    // was read.
    EXPECT_EQ(l.args.rom_sha1, "03");
    EXPECT_TRUE(l.args.audio_shadow);
    EXPECT_EQ(l.args.screen, "second");
    EXPECT_TRUE(l.args.bios_hle);

    // Without '_' in the short name only two overlays are tried.
    dir.write("game.toml", "[game]\nshort_name = mygame\ndefault_region = eu\n");
    // Each load starts from fresh Args, so nothing here is left over from the load above.
    l = load(dir.file("game.toml"));
    EXPECT_EQ(l.args.rom_sha1, "03");
    EXPECT_TRUE(l.args.bios_hle);
    EXPECT_EQ(l.args.screen, "");  // my_game_eu.toml was not read

    // An empty or "TBD" region selects nothing.
    dir.write("game.toml", "[game]\nshort_name = my_game\ndefault_region = TBD\n");
    l = load(dir.file("game.toml"));
    // The three eu overlays all set a digest, so an empty one shows that none of them was applied.
    EXPECT_EQ(l.args.rom_sha1, "");

    // A failing overlay fails the load; the later ones are not read.
    dir.write("game.toml", "[game]\nshort_name = my_game\ndefault_region = eu\n");
    dir.write("config/eu.toml", "[save]\nsize = lots\n");
    l = load(dir.file("game.toml"));
    EXPECT_FALSE(l.ok);
    // The error names the overlay that failed, not the game.toml that selected it.
    EXPECT_EQ(l.err, "invalid [save].size value in " + dir.file("config/eu.toml"));
    // my_game_eu.toml is still on disk and would have set this to "second".
    EXPECT_EQ(l.args.screen, "");
}

TEST(ConfigFile, RelativeConfigPathIsMadeAbsolute) {
    ScratchDir dir;
    dir.write("sub/game.toml", "[rom]\npath = roms/x.gba\n");
    halvex::test::CwdGuard cwd;
    fs::current_path(dir.path());
    const Loaded l = load("sub/../sub/game.toml");
    ASSERT_TRUE(l.ok);
    // The ROM path follows the configuration file's folder, not the working folder, and
    // "sub/../sub" is folded to "sub".
    EXPECT_EQ(l.args.rom_path, dir.file("sub/roms/x.gba"));
}
