// The [Launcher] section of "config.ini": what a load makes of each value,
// and what a save keeps of the rest of the file.

#include "launcher/seam/seam_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "launcher/seam/seam_solar.h"
#include "support/scratch_dir.h"

namespace {

using halvex::testing::read_text;
using halvex::testing::ScratchDir;
using halvex::testing::write_text;
using halvex_seam::SeamConfig;

// The save tests compare this byte for byte, so it fixes the order of the keys, their spelling and
// the defaults of SeamConfig. A new key or a changed default has to be entered here as well. The
// empty path still keeps the blank after its equals sign.
const char* const kDefaultSection =
    "[Launcher]\n"
    "scale = 3\n"
    "fullscreen = 0\n"
    "linear_filter = 0\n"
    "sharp_filter = -1\n"
    "affine_filter = -1\n"
    "screen = raw\n"
    "volume = 100\n"
    "skip_launcher = 0\n"
    "widescreen = 0\n"
    "aspect_index = 0\n"
    "adaptive_view = 0\n"
    "gyro_sensitivity = 1\n"
    "assist_tools = -1\n"
    "assist_fast_forward_multiplier = 0\n"
    "assist_rewind_key = 30\n"
    "assist_fast_key = 31\n"
    "assist_rewind_pad = 109\n"
    "assist_fast_pad = 111\n"
    "rom_patch_enabled = 0\n"
    "rom_patch_path = \n"
    "sample_rate = 32768\n";

// Loads into a fresh SeamConfig, so a key that the text leaves out shows its default in the
// result.
SeamConfig load_text(const ScratchDir& dir, const std::string& text) {
    const std::string path = dir.file("config.ini");
    write_text(path, text);
    SeamConfig c;
    halvex_seam::seam_config_load(path, &c);
    return c;
}

TEST(SeamConfigLoad, ValuesAreReadAndClamped) {
    ScratchDir dir("seam_load");
    struct Case {
        const char* line;
        // A pointer to member lets one table check different int fields; the loop reads the chosen
        // one with got.*c.field.
        int SeamConfig::*field;
        int expected;
    };
    // Bad values are handled in two ways. Scale is held to 1..8, volume to 0..100 and assist_tools
    // to -1..1, so 12 becomes 8. Fullscreen and sample_rate fall back to their defaults instead: 3
    // gives 0, not 2, and 7999 gives 32768, not 8000. Text without a number, as in "scale = abc",
    // ends up like 0 and is raised to 1, while text after a number is ignored.
    const Case cases[] = {
        {"scale = 12", &SeamConfig::scale, 8},
        {"scale = 0", &SeamConfig::scale, 1},
        {"scale = abc", &SeamConfig::scale, 1},
        {"scale = 5 # five", &SeamConfig::scale, 5},
        {"volume = -5", &SeamConfig::volume, 0},
        {"volume = 250", &SeamConfig::volume, 100},
        {"fullscreen = 3", &SeamConfig::fullscreen, 0},
        {"fullscreen = -1", &SeamConfig::fullscreen, 0},
        {"fullscreen = 2", &SeamConfig::fullscreen, 2},
        {"screen = Unlit", &SeamConfig::screen, 0},
        {"screen = backlit", &SeamConfig::screen, 3},
        {"screen = classic", &SeamConfig::screen, 4},
        {"assist_tools = 7", &SeamConfig::assist_tools, 1},
        {"assist_tools = -9", &SeamConfig::assist_tools, -1},
        {"rom_patch_enabled = 1", &SeamConfig::rom_patch_enabled, 0},  // no path
        {"skip_launcher=1", &SeamConfig::skip_launcher, 1},
        {"sample_rate = 48000", &SeamConfig::sample_rate, 48000},
        {"sample_rate = 8000", &SeamConfig::sample_rate, 8000},
        {"sample_rate = 96000", &SeamConfig::sample_rate, 96000},
        {"sample_rate = 7999", &SeamConfig::sample_rate, 32768},
        {"sample_rate = 96001", &SeamConfig::sample_rate, 32768},
        {"sample_rate = fast", &SeamConfig::sample_rate, 32768},
    };
    for (const Case& c : cases) {
        const SeamConfig got = load_text(dir, std::string("[Launcher]\n") + c.line + "\n");
        EXPECT_EQ(got.*c.field, c.expected) << c.line;
    }
    // The flag stands before the path here and still counts, so whether a path exists is judged
    // after the whole section is read. Any value above zero, such as this 4, is stored as 1.
    // Without a path, as in the table, the flag drops to 0.
    const SeamConfig patch = load_text(dir, "[Launcher]\nrom_patch_enabled = 4\nrom_patch_path = p.ips\n");
    EXPECT_EQ(patch.rom_patch_enabled, 1);
    EXPECT_EQ(patch.rom_patch_path, "p.ips");
    // Gyro sensitivity is held to 0.25..4, so 9 and 0.1 land on the two ends.
    EXPECT_FLOAT_EQ(load_text(dir, "[Launcher]\ngyro_sensitivity = 9\n").gyro_sensitivity, 4.0f);
    EXPECT_FLOAT_EQ(load_text(dir, "[Launcher]\ngyro_sensitivity = 0.1\n").gyro_sensitivity, 0.25f);
}

TEST(SeamConfigLoad, OnlyTheExactSectionCountsAndLineEndsDoNotMatter) {
    ScratchDir dir("seam_sections");
    // A lower-case header is another section; the last of repeated keys wins.
    const SeamConfig lower = load_text(dir, "[launcher]\nscale = 5\nvolume = 40\n");
    // Both are the defaults; the 5 and 40 under the lower-case header were not taken.
    EXPECT_EQ(lower.scale, 3);
    EXPECT_EQ(lower.volume, 100);
    // Only the keys between the [Launcher] and [Touch] headers count. The header is recognised
    // despite the tab before it and the remark behind it. Scale is set to 5, the commented 6 is
    // passed over and the later 4 wins; the 7 and the volume of 1 belong to other sections.
    const SeamConfig crlf =
        load_text(dir,
                  "[KeyMap]\r\nscale = 7\r\n\t[Launcher] ; ours\r\n  scale = 5  \r\n"
                  "# scale = 6\r\nscreen = frontlit\r\nscale = 4\r\n[Touch]\r\nvolume = 1\r\n");
    EXPECT_EQ(crlf.scale, 4);
    EXPECT_EQ(crlf.screen, 2);
    EXPECT_EQ(crlf.volume, 100);

    // A missing file changes nothing, not even by clamping.
    SeamConfig c;
    // 42 lies outside 1..8, so a load that clamped without having read a file would be noticed.
    c.scale = 42;
    halvex_seam::seam_config_load(dir.file("missing.ini"), &c);
    EXPECT_EQ(c.scale, 42);
}

TEST(SeamConfigSave, SectionGoesLastAndEverythingElseIsKept) {
    ScratchDir dir("seam_save");
    const std::string path = dir.file("config.ini");
    // Two [Launcher] sections, CRLF line ends, a comment and two keys the seam does not know: the
    // save has to merge all of this into one section.
    write_text(path,
               "[KeyMap]\r\nFullscreen = Alt+Return\r\n\r\n"
               "[Launcher]\r\nscale = 5\r\n; a comment\r\nexperimental_lle = 1\r\n  \r\n"
               "[Touch]\r\nvisible = 1\r\n  \r\n\r\n"
               "[Launcher]\r\nvolume = 3\r\nother_tool = x = y\r\n");
    halvex_seam::seam_config_save(path, SeamConfig{});
    // Both old sections are gone and one with the saved values stands at the end. The unknown keys
    // follow the known ones in their old order, and other_tool is split at its first equals sign,
    // so its value stays "x = y". Comments and blank lines inside the old sections are dropped,
    // and every line now ends in LF.
    EXPECT_EQ(read_text(path),
              std::string("[KeyMap]\nFullscreen = Alt+Return\n\n[Touch]\nvisible = 1\n  \n\n") +
                  kDefaultSection + "experimental_lle = 1\nother_tool = x = y\n");
    // The new text goes through a file with this suffix, which must not be left behind after a
    // successful save.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // A lower-case section is somebody else's: kept, and ours is added.
    write_text(path, "[launcher]\nscale = 5\n");
    halvex_seam::seam_config_save(path, SeamConfig{});
    // One blank line is put between the sections because the text before did not end in one. In
    // the case above [Touch] already did, and none was added.
    EXPECT_EQ(read_text(path), std::string("[launcher]\nscale = 5\n\n") + kDefaultSection);

    // A missing file gets the section alone.
    const std::string fresh = dir.file("fresh.ini");
    halvex_seam::seam_config_save(fresh, SeamConfig{});
    EXPECT_EQ(read_text(fresh), kDefaultSection);
}

TEST(SeamConfigSave, ValuesAreWrittenInTheirFormsAndReadBack) {
    ScratchDir dir("seam_roundtrip");
    const std::string path = dir.file("config.ini");
    // The values set here differ from the defaults and lie within the limits of a load, so reading
    // them back neither hides a missing key nor clamps a number.
    SeamConfig c;
    c.scale = 6;
    c.fullscreen = 2;
    c.screen = 3;
    c.gyro_sensitivity = 0.25f;
    c.assist_tools = 1;
    c.assist_fast_forward_multiplier = 7;
    c.rom_patch_enabled = 1;
    c.rom_patch_path = "patches/a b.ips";
    c.sample_rate = 44100;
    halvex_seam::seam_config_save(path, c);
    const std::string text = read_text(path);
    // The line breaks on both sides make each search match a whole line, not a part of a longer
    // one.
    EXPECT_NE(text.find("\nscreen = backlit\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\ngyro_sensitivity = 0.25\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nrom_patch_path = patches/a b.ips\n"), std::string::npos) << text;
    // Starts from the defaults, so a key that had not been written would come back with its
    // default and fail.
    SeamConfig back;
    halvex_seam::seam_config_load(path, &back);
    EXPECT_EQ(back.scale, 6);
    EXPECT_EQ(back.fullscreen, 2);
    EXPECT_EQ(back.screen, 3);
    EXPECT_FLOAT_EQ(back.gyro_sensitivity, 0.25f);
    EXPECT_EQ(back.assist_fast_forward_multiplier, 7);
    EXPECT_EQ(back.rom_patch_enabled, 1);
    EXPECT_EQ(back.rom_patch_path, "patches/a b.ips");
    EXPECT_EQ(back.sample_rate, 44100);
}

// Every text value the seam writes, each holding a line break in every
// spelling: the save is refused, the file keeps its bytes (or is not made),
// and no key reaches the readers.
TEST(SeamConfigSave, NoValueCanWriteALineOfItsOwn) {
    // Values go into the file unquoted, one to a line, so a break inside one would start a line
    // that the next load takes for a key or a header.
    ScratchDir dir("seam_inject");
    const std::string path = dir.file("config.ini");
    // Pairs a name for failure messages with a call that puts the value into one text field and
    // saves through the real function.
    struct Writer {
        const char* value_name;
        std::function<void(const std::string& value)> save;
    };
    const Writer writers[] = {
        {"rom_patch_path",
         [&](const std::string& v) {
             SeamConfig c;
             c.rom_patch_enabled = 1;
             c.rom_patch_path = v;
             halvex_seam::seam_config_save(path, c);
         }},
        {"solar zip",
         [&](const std::string& v) {
             halvex_seam::SeamSolar s;
             s.zip = v;
             halvex_seam::seam_solar_save(path, s);
         }},
        {"solar country",
         [&](const std::string& v) {
             halvex_seam::SeamSolar s;
             s.country = v;
             halvex_seam::seam_solar_save(path, s);
         }},
    };
    // The breaks come as LF, CR and both together, in the middle, in front and at the end. The
    // fourth tries to open a section of its own, and the last two have nothing behind the break
    // but are refused as well.
    const char* const values[] = {
        "p.ips\nskip_launcher = 1",
        "p.ips\rskip_launcher = 1",
        "p.ips\r\nskip_launcher = 1",
        "\n[Launcher]\nscale = 8",
        "p.ips\n",
        "\r",
    };
    // Both sections are present, so each of the two save functions has something to replace. The
    // scale of 3 and skip_launcher of 0 differ from what the values try to set, which the checks
    // after the load rely on.
    const std::string before =
        "[KeyMap]\nPause = P\n\n" + std::string(kDefaultSection) + "\n[Solar]\nzip = 1\n";
    for (const Writer& w : writers) {
        for (const char* v : values) {
            SCOPED_TRACE(std::string(w.value_name) + " = " + ::testing::PrintToString(std::string(v)));
            // Written anew for each value because the second half of the pass removes the file.
            write_text(path, before);
            w.save(v);
            EXPECT_EQ(read_text(path), before);
            SeamConfig back;
            halvex_seam::seam_config_load(path, &back);
            EXPECT_EQ(back.skip_launcher, 0);
            EXPECT_EQ(back.scale, 3);

            // The same save is repeated with no file there, since a refusal must come before
            // anything is created.
            std::filesystem::remove(path);
            w.save(v);
            EXPECT_FALSE(std::filesystem::exists(path)) << "no file is made for a refused save";
            EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
        }
        // Other characters a path may hold are written and read back as they are.
        write_text(path, before);
        w.save("a = b [c] #d;\t\xC3\xA9");
        EXPECT_NE(read_text(path), before) << "a value without line breaks is saved";
    }
    // In a path the "#" and ";" are part of the value, unlike the remark after a number in "scale
    // = 5 # five". The patch flag is left off here, and the path is kept all the same.
    SeamConfig odd;
    odd.rom_patch_path = "a = b [c] #d;\t\xC3\xA9";
    halvex_seam::seam_config_save(path, odd);
    SeamConfig back;
    halvex_seam::seam_config_load(path, &back);
    EXPECT_EQ(back.rom_patch_path, odd.rom_patch_path);
}

TEST(SeamConfigSave, AFileThatCannotBeReplacedKeepsItsContents) {
    ScratchDir dir("seam_blocked");
    const std::string path = dir.file("config.ini");
    write_text(path, "[Launcher]\nscale = 5\n");
    // A folder under the temporary name blocks the save even for root, whom file permissions would
    // not stop.
    std::filesystem::create_directories(path + ".tmp");  // no temporary file can be made
    halvex_seam::seam_config_save(path, SeamConfig{});
    EXPECT_EQ(read_text(path), "[Launcher]\nscale = 5\n");
}

}  // namespace
