// The [Solar] section of "config.ini".

#include "launcher/seam/seam_solar.h"

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

namespace {

using halvex::testing::read_text;
using halvex::testing::ScratchDir;
using halvex::testing::write_text;
using halvex_seam::SeamSolar;

TEST(SeamSolar, LoadReadsTheSectionAsWritten) {
    ScratchDir dir("solar_load");
    const std::string path = dir.file("config.ini");
    // The zip under [Launcher] must not be taken. The indented header with a CRLF end still opens
    // the section, "5x" is read as 5, and 1500 passes through as it is.
    write_text(path,
               "[Launcher]\nzip = 00000\n  [Solar]\r\nzip = 10115\r\ncountry = de\nsource = manual\n"
               "manual_step = 5x\nfull_sun = 1500\n");
    SeamSolar s;
    halvex_seam::seam_solar_load(path, &s);
    EXPECT_EQ(s.zip, "10115");
    EXPECT_EQ(s.country, "de");
    EXPECT_EQ(s.source, 1);
    EXPECT_EQ(s.manual_step, 5);
    EXPECT_EQ(s.full_sun, 1500);  // not clamped

    // The struct still holds source 1 from the first load, so the 0 shows that an unrecognised
    // spelling resets it; "manual" is matched with its case.
    write_text(path, "[Solar]\nsource = Manual\n");
    halvex_seam::seam_solar_load(path, &s);
    EXPECT_EQ(s.source, 0);
}

TEST(SeamSolar, SaveKeepsForeignKeysAndOtherSections) {
    ScratchDir dir("solar_save");
    const std::string path = dir.file("config.ini");
    // [Solar] stands first here and is moved to the end by the save. Its comment is dropped and
    // lamp follows the known keys, while the comment in [KeyMap] stays.
    write_text(
        path, "[Solar]\nzip = 1\n# gone\nlamp = 2\n\n[KeyMap]\n# kept\nPause = P\n\n[Launcher]\nscale = 3\n");
    SeamSolar s;
    s.zip = "94103";
    s.country = "";
    s.source = 1;
    s.manual_step = 4;
    halvex_seam::seam_solar_save(path, s);
    EXPECT_EQ(
        read_text(path),
        "[KeyMap]\n# kept\nPause = P\n\n[Launcher]\nscale = 3\n\n"
        "[Solar]\nzip = 94103\ncountry = \nsource = manual\nmanual_step = 4\nfull_sun = 900\nlamp = 2\n");
}

}  // namespace
