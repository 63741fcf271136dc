/*
 * Exercises the command-line parser, its integer reader, the help check and the pre-scan for the
 * configuration path, largely through tables of argument lists and expected outcomes. The parse
 * helper runs parse_cli on default Args and returns the verdict, the error text and the fields,
 * including those set before a failure. The configuration path takes a separate route: parse_cli
 * accepts --config and positional arguments without storing them, and prescan_config_path picks
 * the path out in its own walk. That walk has to know which options take a value, or a value would
 * pass for a configuration path.
 */
#include "session/command_line.h"

#include <gtest/gtest.h>

#include "session/config_file.h"
#include "session/config_text.h"
#include "support/argv.h"

using halvex::Args;
using halvex::test::Argv;

namespace {

struct Parsed {
    bool ok;
    std::string err;
    Args args;
};

Parsed parse(std::initializer_list<std::string> list) {
    // This argv is gone when the function returns, and tests read the fields afterwards, so Args
    // has to own its text.
    Argv a(list);
    Parsed p{false, {}, Args{}};
    p.ok = halvex::parse_cli(a.argc(), a.argv(), &p.args, &p.err);
    return p;
}

}  // namespace

TEST(CommandLine, EveryOptionSetsItsField) {
    const Parsed p = parse({"--config",
                            "c.toml",
                            "--bios",
                            "b.bin",
                            "--rom",
                            "r.gba",
                            "--bios-sha1",
                            "ABCDEF",
                            "--rom-sha1",
                            "0123ABCD",
                            "--rom-crc32",
                            "0xDEADbeef",
                            "--steps",
                            "100",
                            "--frames",
                            "0x10",
                            "--scale",
                            "4",
                            "--dump-bmp",
                            "f.bmp",
                            "--dump-png",
                            "f.png",
                            "--load-state",
                            "s.gbas",
                            "--view-width",
                            "300",
                            "--resize-view",
                            "--save",
                            "a.sav",
                            "--save-path",
                            "b.sav",
                            "--screen",
                            "gba",
                            "--fullscreen",
                            "--volume",
                            "0x20",
                            "--linear-filter",
                            "2",
                            "--quiet",
                            "--bios-hle-keep-intro",
                            "--no-window",
                            "--help",
                            "-h",
                            "positional.toml"});
    ASSERT_TRUE(p.ok) << p.err;
    const Args& a = p.args;
    EXPECT_EQ(a.config_path, "game.toml");  // the pre-scan's business
    EXPECT_EQ(a.bios_path, "b.bin");
    EXPECT_EQ(a.rom_path, "r.gba");
    // Digests are stored in lower case whatever case was typed.
    EXPECT_EQ(a.bios_sha1, "abcdef");
    EXPECT_EQ(a.rom_sha1, "0123abcd");
    // The CRC is read as hex with or without "0x" and in either letter case; the launcher test
    // passes one without the prefix.
    EXPECT_EQ(a.rom_crc32, 0xDEADBEEFu);
    EXPECT_EQ(a.steps, 100);
    EXPECT_TRUE(a.steps_given);
    // Counts accept a base prefix: 0x10 is stored as 16.
    EXPECT_EQ(a.frames, 16);
    EXPECT_TRUE(a.frames_given);
    EXPECT_EQ(a.scale, 4);
    EXPECT_EQ(a.dump_bmp, "f.bmp");
    EXPECT_EQ(a.dump_png, "f.png");
    EXPECT_EQ(a.load_state, "s.gbas");
    EXPECT_EQ(a.view_width, 300);
    EXPECT_TRUE(a.resize_view);
    // --save and --save-path fill the same field, so the later b.sav replaces a.sav.
    EXPECT_EQ(a.save_path, "b.sav");
    EXPECT_EQ(a.screen, "gba");
    // The bare option means 1; another mode is written into the option itself, as in
    // --fullscreen=2.
    EXPECT_EQ(a.fullscreen, 1);
    EXPECT_EQ(a.volume, 32);
    // The 2 given here turns the filter on just as 1 does; the field holds only on or off.
    EXPECT_TRUE(a.linear_filter);
    EXPECT_TRUE(a.quiet);
    EXPECT_TRUE(a.bios_hle_keep_intro);
    // window_given records that the choice was made at all, so --no-window can be told from no
    // option.
    EXPECT_TRUE(a.window_given);
    EXPECT_FALSE(a.window);
    EXPECT_EQ(a.tcp_port, 0);
}

TEST(CommandLine, ModesAndLaterOptionsWin) {
    Parsed p = parse({"--tcp", "65535"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.args.tcp_port, 65535);
    // --tcp quiets the session without --quiet being given, and --window below does the same.
    EXPECT_TRUE(p.args.quiet);

    p = parse({"--window"});
    EXPECT_TRUE(p.args.window && p.args.window_given && p.args.quiet);

    p = parse({"--widescreen", "40"});
    // --widescreen counts extra columns for each side: 240 + 2 * 40 = 320.
    EXPECT_EQ(p.args.view_width, 320);

    // These options write one field in the order given, so the last one decides.
    p = parse({"--bios-hle", "--experimental-lle"});
    EXPECT_FALSE(p.args.bios_hle);
    p = parse({"--experimental-lle", "--bios-hle"});
    EXPECT_TRUE(p.args.bios_hle);
    p = parse({"--bios-hle", "--no-bios-hle"});
    EXPECT_FALSE(p.args.bios_hle);

    p = parse({"--rom-crc32", "xyz"});
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.args.rom_crc32, 0u);  // unreadable: no expectation

    p = parse({"--linear-filter", "0"});
    EXPECT_FALSE(p.args.linear_filter);
}

TEST(CommandLine, LauncherHandOverIsAcceptedWhole) {
    const Parsed p =
        parse({"--rom", "x.gba", "--rom-sha1", "AA", "--rom-crc32", "1234ABCD", "--scale", "2", "--volume",
               "80", "--sample-rate", "48000", "--linear-filter", "1", "--screen", "gba", "--fullscreen=2"});
    ASSERT_TRUE(p.ok) << p.err;
    EXPECT_EQ(p.args.fullscreen, 2);
    EXPECT_EQ(p.args.sample_rate, 48000);
    // Both ends of the range are accepted; 7999 and 96001 are refused in the table of bad
    // arguments.
    EXPECT_EQ(parse({"--sample-rate", "8000"}).args.sample_rate, 8000);
    EXPECT_EQ(parse({"--sample-rate", "96000"}).args.sample_rate, 96000);
    EXPECT_EQ(parse({}).args.sample_rate, 0);  // the sound unit's own rate
    EXPECT_EQ(p.args.rom_crc32, 0x1234ABCDu);
    EXPECT_EQ(p.args.config_path, "game.toml");
}

TEST(CommandLine, BadArgumentsGiveTheirMessage) {
    const struct {
        // An initializer_list only refers to its strings. Brace-initialised inside this local
        // table, they live as long as the table does, so use the rows here and do not copy them to
        // anything that lives longer.
        std::initializer_list<std::string> args;
        const char* err;
    } cases[] = {
        {{"--volume", "101"}, "invalid --volume value (expected 0..100)"},
        {{"--volume", "-1"}, "invalid --volume value (expected 0..100)"},
        {{"--volume", "loud"}, "invalid --volume value (expected 0..100)"},
        {{"--sample-rate", "7999"}, "invalid --sample-rate value (expected 8000..96000)"},
        {{"--sample-rate", "96001"}, "invalid --sample-rate value (expected 8000..96000)"},
        {{"--sample-rate", "44.1k"}, "invalid --sample-rate value (expected 8000..96000)"},
        {{"--steps", "1.5"}, "invalid --steps value"},
        {{"--frames", ""}, "invalid --frames value"},
        {{"--frames", "abc"}, "invalid --frames value"},
        {{"--scale", "3x"}, "invalid --scale value"},
        {{"--tcp", "port"}, "invalid --tcp value"},
        {{"--view-width", "239"}, "invalid --view-width value (expected >= 240)"},
        {{"--view-width", "wide"}, "invalid --view-width value (expected >= 240)"},
        {{"--widescreen", "-1"}, "invalid --widescreen value (expected >= 0)"},
        {{"--widescreen", "1073741704"}, "invalid --widescreen value (expected >= 0)"},
        {{"--linear-filter", "on"}, "invalid --linear-filter value (expected 0 or 1)"},
        {{"--config"}, "missing value for --config"},
        {{"--rom", "r.gba", "--bios"}, "missing value for --bios"},
        {{""}, "unknown argument "},
        {{"-x"}, "unknown argument -x"},
        {{"--launcher"}, "unknown argument --launcher"},
        {{"--fullscreen="}, "unknown argument --fullscreen="},
        {{"--fullscreen=max"}, "unknown argument --fullscreen=max"},
        {{"--Window"}, "unknown argument --Window"},
    };
    // The large --widescreen row is about overflow: 240 + 2 * 1073741704 = 2147483648, one more
    // than a 32-bit int holds, so it gets the same message as a negative value. Option names are
    // matched with their case, which is why --Window is unknown, and an empty argument is refused
    // as an unknown one with nothing after the message.
    for (const auto& c : cases) {
        const Parsed p = parse(c.args);
        EXPECT_FALSE(p.ok) << c.err;
        EXPECT_EQ(p.err, c.err);
    }
}

// The options whose message does not say what their value should be give a
// hint of their own, for a line beside the message.
TEST(CommandLine, BareMessagesComeWithAHint) {
    const struct {
        std::initializer_list<std::string> args;
        const char* hint;
    } cases[] = {
        {{"--steps", "x"}, "--steps takes a whole number of guest steps"},
        {{"--frames", "x"}, "--frames takes a whole number of frames"},
        {{"--scale", "x"}, "--scale takes a whole number, the window scale"},
        {{"--tcp", "x"}, "--tcp takes the debug server's port, 1 to 65535"},
        {{"--volume", "x"}, ""},  // its message says it
        {{"-x"}, ""},
    };
    for (const auto& c : cases) {
        Argv a(c.args);
        // Fresh Args and strings for each row, so a hint left by an earlier row cannot satisfy a
        // later one.
        Args args;
        std::string err;
        std::string hint;
        // The hint is an optional last argument; the parse helper leaves it out.
        EXPECT_FALSE(halvex::parse_cli(a.argc(), a.argv(), &args, &err, &hint));
        EXPECT_EQ(hint, c.hint) << err;
    }
}

// Counts and ports read as the session reads them: a negative count is a
// limit already reached or none, "--tcp 0" (or less) runs no debug session
// and still quiets the session, a port above 65535 is the debug server's to
// refuse when it opens.
TEST(CommandLine, CountsAndPortsTakeAnyWholeNumber) {
    Parsed p = parse({"--steps", "-1", "--frames", "-5"});
    ASSERT_TRUE(p.ok) << p.err;
    EXPECT_EQ(p.args.steps, -1);
    EXPECT_TRUE(p.args.steps_given);
    EXPECT_EQ(p.args.frames, -5);
    EXPECT_TRUE(p.args.frames_given);
    for (const char* port : {"0", "-1", "99999"}) {
        p = parse({"--tcp", port});
        ASSERT_TRUE(p.ok) << port << ": " << p.err;
        // The port is stored as given, without clamping, so 99999 and -1 both come back unchanged.
        EXPECT_EQ(p.args.tcp_port, std::stoi(port));
        EXPECT_TRUE(p.args.quiet);
    }
}

TEST(CommandLine, HelpIsAnOptionNotTheValueOfOne) {
    // The rows turn on whether the word stands where an option is expected. After --rom it is that
    // option's value and does not count, while after the unknown --launcher it still does, so help
    // can be had from a line that parse_cli would refuse.
    const struct {
        std::initializer_list<std::string> args;
        bool help;
    } cases[] = {
        {{"--help"}, true},
        {{"--rom", "x.gba", "-h"}, true},
        {{"--launcher", "--help"}, true},
        {{"--rom", "--help"}, false},  // a ROM named "--help"
        {{"--save-path", "-h"}, false},
        {{"--helpme"}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        // Joins the arguments so that a failing row can be recognised in the output.
        std::string label;
        for (const std::string& arg : c.args) label += arg + " ";
        Argv a(c.args);
        EXPECT_EQ(halvex::help_requested(a.argc(), a.argv()), c.help) << label;
    }
}

TEST(CommandLine, FirstFailureStopsButKeepsEarlierFields) {
    const Parsed p = parse({"--scale", "5", "--volume", "101", "--steps", "9"});
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.args.scale, 5);
    // 100 is the default volume; the refused 101 did not reach the field.
    EXPECT_EQ(p.args.volume, 100);
    // --steps comes after the failing option and is not looked at.
    EXPECT_FALSE(p.args.steps_given);
}

// The prefix picks the base, so "010" is octal and gives 8. Leading space is skipped but trailing
// space makes the text unreadable. Numbers beyond int are accepted and held at the nearest limit:
// 9999999999 gives 2147483647. A caller that must refuse large values therefore needs a range
// check of its own.
TEST(CommandLine, ParseIntReadsWholeNumbersWithBasePrefix) {
    const struct {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"42", true, 42},
        {"0x20", true, 32},
        {"010", true, 8},
        {" -7", true, -7},
        {"+3", true, 3},
        {"", false, 0},
        {"5 ", false, 0},
        {"0x", false, 0},
        {"9999999999", true, 2147483647},
        {"-9999999999", true, -2147483647 - 1},
    };
    for (const auto& c : cases) {
        // -123 appears in no row, so finding it afterwards shows that a failed read leaves the
        // target untouched. The 0 in the failing rows is not compared.
        int v = -123;
        EXPECT_EQ(halvex::parse_int(c.text, &v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : -123) << c.text;
    }
}

// The last path found wins, whether it came from --config or stood alone. In "--volume 5 c.toml"
// the 5 is skipped as the value of --volume and c.toml is taken, while --resize-view takes no
// value, so the word after it is a path. A missing value is no error here; parse_cli reports it.
TEST(ConfigPathPrescan, ValueOfConfigOrLastPositional) {
    const struct {
        std::initializer_list<std::string> args;
        const char* path;
    } cases[] = {
        {{}, "game.toml"},
        {{"--config", "a.toml"}, "a.toml"},
        {{"x.toml"}, "x.toml"},
        {{"a.toml", "b.toml"}, "b.toml"},
        {{"--config", "a.toml", "b.toml"}, "b.toml"},
        {{"--rom", "r.gba"}, "game.toml"},
        {{"--volume", "5", "c.toml"}, "c.toml"},
        {{"--sample-rate", "44100"}, "game.toml"},  // the value is no configuration
        {{"--resize-view", "d.toml"}, "d.toml"},    // takes no value
        {{"--config"}, "game.toml"},
        {{"--rom"}, "game.toml"},
        {{"--save-path", "s.sav", "--linear-filter", "1"}, "game.toml"},
        {{""}, "game.toml"},
    };
    for (const auto& c : cases) {
        Argv a(c.args);
        Args args;
        halvex::prescan_config_path(a.argc(), a.argv(), &args);
        EXPECT_EQ(args.config_path, c.path);
        // config_named tells a path the player gave from the default. The comparison works because
        // no row passes game.toml by name.
        EXPECT_EQ(args.config_named, std::string(c.path) != "game.toml") << c.path;
    }
}
