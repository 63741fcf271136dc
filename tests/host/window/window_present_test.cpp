// Presenting frames: read back from the X server and compared with the
// computed layout and colour table.

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/color_lut.h"
#include "host/layout.h"
#include "support/temp_dir.h"
#include "window/window_fixture.h"

using halvex::host_detail::FpsCounter;
using halvex::host_detail::GameRect;
using halvex::testing::pixel;
using halvex::testing::WindowTest;

namespace {

// A frame whose every pixel differs from its neighbours: colour from position.
std::vector<std::uint8_t> pattern(int w, int h) {
    // Widened before multiplying so that the byte count is not computed in int.
    std::vector<std::uint8_t> f(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &f[(static_cast<std::size_t>(y) * w + x) * 3];
            // The casts wrap modulo 256: at x = 239, y = 159 red is 2071, stored as 23. A step in
            // x moves red by 8 and a step in y moves green by 8, so neighbours still differ after
            // the colour table drops the low three bits.
            p[0] = static_cast<std::uint8_t>(x * 8 + y);
            p[1] = static_cast<std::uint8_t>(y * 8 + x * 3);
            p[2] = static_cast<std::uint8_t>((x ^ y) * 8);
        }
    return f;
}

// A single-colour frame makes a sample inside the picture independent of scaling and filtering.
std::vector<std::uint8_t> flat(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> f(static_cast<std::size_t>(w) * h * 3);
    for (std::size_t i = 0; i < f.size(); i += 3) {
        f[i] = r;
        f[i + 1] = g;
        f[i + 2] = b;
    }
    return f;
}

std::vector<int> corrected(const halvex::runtime::ColorLut& lut, const std::vector<int>& rgb) {
    // The table is indexed by a 15-bit colour with red in the low five bits, then green, then
    // blue. For 200, 40, 80 the parts are 25, 5 and 10, so the index is 25 + 5 * 32 + 10 * 1024 =
    // 10425.
    const std::uint8_t* e =
        lut.entry(static_cast<std::uint16_t>((rgb[0] >> 3) | (rgb[1] >> 3) << 5 | (rgb[2] >> 3) << 10));
    return {e[0], e[1], e[2]};
}

// Builds a table separate from the window's, so the expected colours are not read from the object
// under test.
halvex::runtime::ColorLut lut_of(halvex::runtime::ScreenKind kind) {
    halvex::runtime::ColorSettings s;
    s.kind = static_cast<int>(kind);
    return halvex::runtime::ColorLut(s);
}

// The colour expected around the picture where it does not fill the window.
const std::vector<int> kBackground = {7, 11, 20};

}  // namespace

TEST_F(WindowTest, NativeFrameIsScaledExactlyThroughTheColourTable) {
    ASSERT_TRUE(window.open(2, 0, 0, "present", "classic", false, false, false, false));
    const auto frame = pattern(240, 160);
    const auto lut = lut_of(halvex::runtime::ScreenKind::classic);
    // At scale 2 a source pixel covers a 2 x 2 block, so halving a window position finds it: 479,
    // 319 maps to 239, 159.
    auto expect_at = [&](int wx, int wy) { return corrected(lut, pixel(frame, 240, wx / 2, wy / 2)); };
    window.present(frame.data());
    // The X server shows a frame some time after present() returns; matching opposite corners
    // tells that this one has arrived.
    const auto got = read_back(480, 320, [&](const auto& p) {
        return pixel(p, 480, 479, 319) == expect_at(479, 319) && pixel(p, 480, 0, 0) == expect_at(0, 0);
    });
    // Counts all differing pixels but reports the first four, which keeps a wholly wrong picture
    // from flooding the log.
    int mismatches = 0;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 480; ++x)
            if (pixel(got, 480, x, y) != expect_at(x, y) && ++mismatches < 5)
                ADD_FAILURE() << "pixel " << x << "," << y;
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(backend().pres_w, 480);
    EXPECT_EQ(backend().pres_h, 320);
}

TEST_F(WindowTest, AspectStepFrameLandsInTheComputedRectangle) {
    // A wide view (30-pixel margins) in a 1000 x 700 window: unit 15 x 8, k = 66.
    ASSERT_TRUE(window.open(2, 300, 160, "aspect", nullptr, false, false, false, false));
    ASSERT_TRUE(resize(1000, 700));
    const GameRect r = halvex::host_detail::layout_aspect_step(1000, 700, 300, 160);
    // 300:160 reduces to 15:8. The width allows 1000 / 15 = 66 whole steps and the height 87, so
    // 66 wins: 990 x 528, centred at x = 10 / 2 = 5 and y = 172 / 2 = 86.
    ASSERT_EQ(r, (GameRect{5, 86, 990, 528, 0}));
    const auto frame = pattern(300, 160);
    ::testing::internal::CaptureStderr();
    present_after_resize(frame.data());
    const std::string log = ::testing::internal::GetCapturedStderr();
    // One presentation line for the one layout change.
    EXPECT_NE(log.find("host_window: presentation drawable=1000x700"), std::string::npos) << log;
    EXPECT_NE(log.find("layout=5,86 990x528"), std::string::npos) << log;
    // Searching again from just past the first match must find nothing, or the line was logged
    // twice.
    EXPECT_EQ(log.find("presentation", log.find("presentation") + 1), std::string::npos) << log;
    // Sample the middle of every fourth source pixel (nearest filtering: 3.3 window pixels each).
    auto centre = [&](int sx, int sy) {
        // The half aims at the middle of a source pixel, away from its edges where rounding could
        // pick a neighbour. For sx = 299: 5 + 299.5 * 3.3 gives 993.
        return std::pair<int, int>{r.x + static_cast<int>((sx + 0.5) * r.w / 300.0),
                                   r.y + static_cast<int>((sy + 0.5) * r.h / 160.0)};
    };
    const auto got = read_back(1000, 700, [&](const auto& p) {
        const auto [x, y] = centre(299, 159);
        return pixel(p, 1000, x, y) == pixel(frame, 300, 299, 159);
    });
    int mismatches = 0;
    for (int sy = 0; sy < 160; sy += 4)
        for (int sx = 0; sx < 300; sx += 4) {
            const auto [x, y] = centre(sx, sy);
            if (pixel(got, 1000, x, y) != pixel(frame, 300, sx, sy) && ++mismatches < 5)
                ADD_FAILURE() << "source " << sx << "," << sy;
        }
    EXPECT_EQ(mismatches, 0);
    // Outside the rectangle: the background colour.
    EXPECT_EQ(pixel(got, 1000, 2, 350), kBackground);
    // The picture covers rows 86 to 613, so row 80 lies above it and row 616 below; column 2 is
    // left of its start at 5.
    EXPECT_EQ(pixel(got, 1000, 500, 80), kBackground);
    EXPECT_EQ(pixel(got, 1000, 500, 86 + 528 + 2), kBackground);
}

TEST_F(WindowTest, SharpScalerPrescalesAndFallsBackOnceAtTheTextureLimit) {
    // Resize-driven 240 x 160 view in 1000 x 700: rectangle 1000 x 667, prescale x4 = 960 x 640.
    ASSERT_TRUE(window.open(1, 240, 160, "sharp", nullptr, false, true, true, false));
    ASSERT_TRUE(resize(1000, 700));
    const auto frame = flat(240, 160, 200, 40, 80);
    present_after_resize(frame.data());
    // The frame is first enlarged by a whole factor: 1000 / 240 = 4.17 gives 4, hence 960 x 640,
    // and that image is then fitted to the rectangle.
    EXPECT_EQ(backend().sharp_target_w, 960);
    EXPECT_EQ(backend().sharp_target_h, 640);
    auto shows_frame = [&](const auto& p) {
        return pixel(p, 1000, 500, 350) == std::vector<int>{200, 40, 80};
    };
    EXPECT_TRUE(shows_frame(read_back(1000, 700, shows_frame)));

    // Stands in for a renderer with small textures: 960 x 640 no longer fits in 512 x 512.
    backend().max_texture_override_w = 512;
    backend().max_texture_override_h = 512;
    backend().sharp_target_w = 0;  // force the size check on the next present
    ::testing::internal::CaptureStderr();
    // A new colour, so that the picture left from the first half cannot pass for the fallback's
    // output.
    const auto green = flat(240, 160, 10, 220, 30);
    // Several presents meet the same limit, yet the message may appear once.
    for (int i = 0; i < 3; ++i) window.present(green.data());
    const std::string log = ::testing::internal::GetCapturedStderr();
    const std::string line =
        "host_window: sharp scaler target 960x640 exceeds renderer limit 512x512; using nearest fallback\n";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "printed more than once: " << log;
    EXPECT_EQ(backend().sharp_target, nullptr);
    auto shows_green = [&](const auto& p) {
        return pixel(p, 1000, 500, 350) == std::vector<int>{10, 220, 30};
    };
    // The fallback must still show the frame, not merely avoid the oversized target.
    EXPECT_TRUE(shows_green(read_back(1000, 700, shows_green)));
}

TEST_F(WindowTest, PortraitTopAnchorUsesTheSafeInset) {
    setenv("HALVEX_SAFE_INSETS", "0,80,0,0", 1);
    ASSERT_TRUE(window.open(1, 240, 160, "anchor", nullptr, false, false, true, true));
    unsetenv("HALVEX_SAFE_INSETS");
    window.set_presentation_anchor_top(true);
    ASSERT_TRUE(resize(300, 900));
    const auto frame = flat(240, 160, 1, 2, 3);
    window.present(frame.data());
    EXPECT_EQ(backend().pres_y, 80);
    // The width decides the scale: 300 / 240 = 1.25, so the height is 160 * 1.25 = 200. Centred in
    // 900 rows it would start at 350; anchored at the top it starts below the inset of 80.
    EXPECT_EQ(backend().pres_h, 200);
}

TEST(FpsReadout, MeasuresOver500ms) {
    std::uint32_t start = 0, frames = 0;
    double fps = 0;
    // The caller owns the start time and count, passed by reference. A start of 0 means no
    // measurement is running, so this call begins one at 1000 and counts its own present.
    EXPECT_FALSE(FpsCounter::on_present(start, frames, 1000, fps));
    EXPECT_EQ(start, 1000u);
    EXPECT_EQ(frames, 1u);
    frames = 30;
    // 1499 - 1000 = 499 ms, just short of the 500 needed.
    EXPECT_FALSE(FpsCounter::on_present(start, frames, 1499, fps));
    // Set back to 30 because the call above counted a present too.
    frames = 30;
    EXPECT_TRUE(FpsCounter::on_present(start, frames, 1502, fps));
    // The completing present is counted as well: 31 frames in 502 ms give 61.75, shown as 61.8 in
    // the title.
    EXPECT_NEAR(fps, 31 * 1000.0 / 502, 1e-9);
    EXPECT_EQ(start, 1502u);
    EXPECT_EQ(frames, 0u);
    EXPECT_EQ(FpsCounter::title("Tidewake", fps), "Tidewake \xE2\x80\x94 61.8 fps");
    // An overlong name is cut, leaving 191 bytes in all.
    EXPECT_EQ(FpsCounter::title(std::string(300, 't'), fps).size(), 191u);
}

TEST_F(WindowTest, FpsTitleAndItsRestore) {
    ASSERT_TRUE(window.open(1, 0, 0, "Tidewake", nullptr, false, false, false, false));
    window.set_fps_readout(true);
    const auto frame = flat(240, 160, 0, 0, 0);
    // The first present starts a measurement; one at least 500 ms later completes it.
    const Uint32 start = SDL_GetTicks();
    std::string title = SDL_GetWindowTitle(backend().window);
    // The title changes during a present, so frames keep coming; the ten-second limit ends the
    // loop if it never does.
    while (title == "Tidewake" && SDL_GetTicks() - start < 10000) {
        window.present(frame.data());
        SDL_Delay(10);
        title = SDL_GetWindowTitle(backend().window);
    }
    EXPECT_EQ(title.rfind("Tidewake \xE2\x80\x94 ", 0), 0u) << title;
    EXPECT_NE(title.find(" fps"), std::string::npos) << title;
    window.set_fps_readout(false);
    // The plain title returns at once, without waiting for another present.
    EXPECT_STREQ(SDL_GetWindowTitle(backend().window), "Tidewake");
    window.set_fps_readout(true);
    // Switching on again clears the old count and start time, so the pause is not measured as slow
    // frames.
    EXPECT_EQ(backend().fps_frames, 0u);
    EXPECT_EQ(backend().fps_window_start, 0u);
}

TEST_F(WindowTest, PresentCadenceDumpsAtClose) {
    const halvex::testing::TempDir dir("cadence_window");
    const std::string path = dir.path() + "/cadence.csv";
    setenv("HALVEX_PRESENT_CADENCE", "1", 1);
    setenv("HALVEX_PRESENT_CADENCE_DUMP", path.c_str(), 1);
    ASSERT_TRUE(window.open(1, 0, 0, "cadence", nullptr, false, false, false, false));
    // The settings were taken at open(), so removing them now does not stop the recording and
    // keeps them from later tests.
    unsetenv("HALVEX_PRESENT_CADENCE");
    unsetenv("HALVEX_PRESENT_CADENCE_DUMP");
    const auto frame = flat(240, 160, 0, 0, 0);
    for (int i = 0; i < 5; ++i) window.present(frame.data());
    EXPECT_EQ(backend().cadence.presents(), 5u);
    ::testing::internal::CaptureStderr();
    // Closed here rather than left to the fixture, because the dump is written at close and dir,
    // which holds its path, ends with this test body.
    window.close();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[present-cadence] dumped 5 presents -> " + path + "\n");
}
