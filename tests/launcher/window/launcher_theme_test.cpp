// The launcher's theme: the palette a platform id chooses and the parts
// every palette shares.

#include "launcher/window/launcher_theme.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Asks launcher_theme_for_platform for the theme of an id and checks both the numbers and the way
// ids are matched. One test reads single colours and all the sizes from the "gba" theme. The other
// treats a theme as one block of bytes and checks which ids share a palette, which fall back to
// the default, and that no two named palettes are alike. Each request starts from a zeroed record,
// so nothing carries over from one id to the next.
LauncherTheme theme_of(const char* id) {
    LauncherTheme t{};
    launcher_theme_for_platform(id, &t);
    return t;
}

bool same_palette(const LauncherTheme& a, const LauncherTheme& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(LauncherTheme, GameBoyAdvancePaletteAndSharedParts) {
    const LauncherTheme t = theme_of("gba");
    EXPECT_FLOAT_EQ(t.bg.r, 0.047f);
    EXPECT_FLOAT_EQ(t.bg.b, 0.09f);
    EXPECT_FLOAT_EQ(t.accent.r, 0.463f);
    EXPECT_FLOAT_EQ(t.accent_dim.b, 0.741f);
    EXPECT_FLOAT_EQ(t.on_accent.g, 1.0f);
    EXPECT_FLOAT_EQ(t.text_dim.r, 0.525f);
    EXPECT_FLOAT_EQ(t.ok.g, 0.89f);
    EXPECT_FLOAT_EQ(t.warn.r, 0.961f);
    EXPECT_FLOAT_EQ(t.focus.b, 0.902f);
    EXPECT_FLOAT_EQ(t.scanline.a, 0.18f);
    // The two arrays are matched by position, so a size added to one needs its value at the same
    // place in the other. The index printed on failure points into this list: 2 is pad, expected
    // 16.
    const float metrics[11] = {t.gap_small,      t.item_gap,   t.pad,     t.window_pad,    t.control_rounding,
                               t.panel_rounding, t.row_height, t.font_px, t.button_height, t.small_font_px,
                               t.focus_thickness};
    const float expected[11] = {4, 8, 16, 24, 6, 14, 44, 18, 34, 13, 2.5f};
    for (int i = 0; i < 11; ++i) EXPECT_FLOAT_EQ(metrics[i], expected[i]) << i;
    EXPECT_EQ(t.scanlines, 0);
}

TEST(LauncherTheme, PaletteByTheFirstLettersOfTheId) {
    struct Case {
        const char* id;
        const char* same_as;
        int scanlines;
    };
    // A null same_as stands for the fallback palette. Case is ignored and the start of the id
    // decides: "gbx" matches neither "gba" nor "gbc" and lands on "gb", while "snes" does not
    // count as "nes" because it starts with another letter, and "n6" is too short for "n64".
    const Case cases[] = {
        {"GBA", "gba", 0},     {"gbadvance", "gba", 0}, {"gbc", "gbc", 0}, {"gb", "gb", 0},
        {"gbx", "gb", 0},      {"PSX", "psx", 0},       {"ps2", "psx", 0}, {"genesis", "genesis", 1},
        {"gen", "genesis", 1}, {"nds", "nds", 0},       {"N64", "n64", 0}, {"nes", "nes", 1},
        {"snes", nullptr, 1},  {"n6", nullptr, 1},      {"", nullptr, 1},  {nullptr, nullptr, 1},
    };
    const LauncherTheme fallback = theme_of(nullptr);
    for (const Case& c : cases) {
        const LauncherTheme t = theme_of(c.id);
        EXPECT_TRUE(same_palette(t, c.same_as != nullptr ? theme_of(c.same_as) : fallback))
            << (c.id != nullptr ? c.id : "(null)");
        EXPECT_EQ(t.scanlines, c.scanlines) << (c.id != nullptr ? c.id : "(null)");
    }
    // The palettes differ from one another.
    const char* ids[] = {"gba", "gbc", "gb", "psx", "genesis", "nds", "n64", "nes"};
    // Without this check the comparisons above would also pass if every id were given the same
    // colours.
    for (const char* a : ids) {
        EXPECT_FALSE(same_palette(theme_of(a), fallback)) << a;
        for (const char* b : ids) {
            if (std::strcmp(a, b) != 0) {
                EXPECT_FALSE(same_palette(theme_of(a), theme_of(b))) << a << " " << b;
            }
        }
    }
    launcher_theme_for_platform("gba", nullptr);  // no record: nothing happens
}

}  // namespace
