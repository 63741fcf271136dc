/*
 * Checks the launcher's image loading and its colour key: a small PNG is written, decoded to RGBA
 * and freed, bad inputs are refused, and a row of five pixels is keyed at three tolerances.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/window/launcher_texture.h"
#include "platform/image_writer.h"
#include "support/scratch_folder.h"

using halvex::test::ScratchDir;

namespace {

TEST(LauncherImage, DecodesToRgbaAndRefusesWhatIsNoImage) {
    ScratchDir dir;
    const std::vector<std::uint8_t> rgb = {1, 2, 3, 4, 5, 6};
    const std::string png = dir.file("two.png");
    ASSERT_TRUE(halvex::platform::write_png(png, rgb.data(), 2, 1));
    int w = -1;
    int h = -1;
    std::uint8_t* px = launcher_image_load_rgba(png.c_str(), &w, &h);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    // The source has no alpha, so each pixel gains 255 as its fourth byte: six bytes become eight.
    EXPECT_EQ(std::vector<std::uint8_t>(px, px + 8), (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
    launcher_image_free(px);
    px = launcher_image_load_rgba(png.c_str(), nullptr, nullptr);  // the sizes are optional
    EXPECT_NE(px, nullptr);
    launcher_image_free(px);
    launcher_image_free(nullptr);

    // The name says PNG but the content does not, and the content decides.
    const std::string text = dir.write("notes.png", "not a picture");
    for (const char* path : {static_cast<const char*>(nullptr), "", text.c_str(), "/no/such/file.tga"}) {
        // Set again for each path, so one failure cannot hide behind another.
        w = h = -1;
        EXPECT_EQ(launcher_image_load_rgba(path, &w, &h), nullptr) << (path ? path : "null");
        EXPECT_EQ(w, -1) << "untouched on failure";
        EXPECT_EQ(h, -1);
    }
}

TEST(LauncherImage, ColourKeyTable) {
    const std::vector<std::uint8_t> base = {
        10, 20, 30, 255,  // the key (top left)
        10, 20, 30, 128,  // equal colour, other alpha
        13, 20, 30, 255,  // R three above
        10, 17, 30, 255,  // G three below
        10, 20, 34, 255,  // B four above
    };
    const struct {
        int tolerance;
        std::vector<int> alpha;
    } cases[] = {
        {0, {0, 0, 255, 255, 255}},
        {3, {0, 0, 0, 0, 255}},
        {4, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> px = base;
        // The tolerance applies to each channel and includes its limit: at 3, red 13 against 10 is
        // cleared, while blue 34 against 30 stays. Alpha is not compared.
        halvex::launcher::apply_color_key(px.data(), 5, 1, c.tolerance);
        std::vector<int> alpha;
        for (std::size_t i = 3; i < px.size(); i += 4) alpha.push_back(px[i]);
        EXPECT_EQ(alpha, c.alpha) << "tolerance " << c.tolerance;
    }
}

}  // namespace
