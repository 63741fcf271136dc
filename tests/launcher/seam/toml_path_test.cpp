// Quoted paths from the per-game configuration.

#include "launcher/seam/toml_path.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scratch_dir.h"

namespace {

using halvex::testing::ScratchDir;
using halvex::testing::write_text;
namespace fs = std::filesystem;

TEST(TomlPathValue, QuotedValuesOfTheExactSectionAndKey) {
    ScratchDir dir("toml_path");
    // Relative paths come back joined to the resolved folder, so the expected text must be
    // resolved too, or a linked temporary folder would make them differ.
    const std::string folder = fs::canonical(dir.dir()).string();
    const std::string toml = dir.file("game.toml");
    struct Case {
        const char* text;
        std::string expected;
    };
    // The first quoted value wins, unlike in config.ini, and an unquoted one is passed over. The
    // value runs from the first quote on the line to the last. Section names must match in case
    // and spacing, and a header without its closing bracket opens no section.
    const Case cases[] = {
        {"[rom]\npath = \"roms/game.gba\"\n", folder + "/roms/game.gba"},  // need not exist
        {"[rom]\npath = \"/abs/game.gba\"\n", "/abs/game.gba"},
        {"[rom]\npath = roms/x.gba\npath = \"second.gba\"\n", folder + "/second.gba"},
        {"[rom]\npath = \"first.gba\"\npath = \"second.gba\"\n", folder + "/first.gba"},
        {"[rom]\n  path\t= \"a.gba\" # \"note\"\n", folder + "/a.gba\" # \"note"},
        {"[Rom]\npath = \"a.gba\"\n", ""},
        {"[ rom]\npath = \"a.gba\"\n", ""},
        {"path = \"a.gba\"\n[rom]\n", ""},
        {"[bios]\npath = \"a.gba\"\n", ""},
        {"[rom]\n# path = \"a.gba\"\npath = \"\"\n", ""},
        {"[rom\npath = \"a.gba\"\n", ""},
    };
    for (const Case& c : cases) {
        write_text(toml, c.text);
        EXPECT_EQ(halvex_seam::toml_path_value(toml, "rom", "path"), c.expected) << c.text;
    }
    // A missing file gives the same empty result as a missing key.
    EXPECT_EQ(halvex_seam::toml_path_value(dir.file("missing.toml"), "rom", "path"), "");
}

}  // namespace
