// The launcher's frame loop on a private X server: start-up and shut-down
// marks, the frame limit, the result, the scripted driver's screenshots,
// missing fonts and pictures, and the colour emoji glyphs.

#include <SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/boot_timing.h"
#include "launcher/emoji/emoji_render.h"
#include "launcher/facade/binds_facade.h"
#include "launcher_art/launcher_art.h"
#include "launcher_ui/frame/emoji_atlas.h"
#include "launcher_ui/frame/textures.h"
#include "launcher_ui/frame/ui_state.h"
#include "launcher_ui/root/root_page.h"
#include "support/fake_netplay.h"
#include "support/ui_harness.h"

using namespace halvex::launcher_ui;
using halvex::launcher_ui::test::UiHarness;

namespace {

// Runs the launcher's frame loop in a window on the X server and checks what it leaves behind: the
// returned action, the frame count, log lines, files and the pixels of a screenshot. UiHarness
// holds the platform, model and theme that run passes to launcher_backend_run. Frame limits and
// scripts reach the loop through environment variables, so they must be set before run. Tests that
// look into fonts or textures use start, frames and finish instead, and make those checks before
// finish, while the objects still exist. lines_with picks the log lines that matter.
std::vector<std::string> lines_with(const std::string& text, const std::string& needle) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find(needle) != std::string::npos) out.push_back(line);
    }
    return out;
}

class FrameLoopTest : public ::testing::Test {
protected:
    UiHarness ui;
    void SetUp() override {
        // The skip returns from SetUp at once, so the model is not initialised, and gtest then
        // leaves out the test body.
        if (!ui.open()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
        ui.init_gba(false, false);
    }
    // An action already in the model ends the loop before its first frame, so a second run in the
    // same test needs the action set back to LAUNCHER_ACTION_NONE.
    int run() { return launcher_backend_run(&ui.platform, ui.model.get(), &ui.theme); }
};

TEST_F(FrameLoopTest, SmokeFramesEndWithQuitAndTheBootMarksInOrder) {
    ui.env.set("LNG_SMOKE_FRAMES", "3");
    ui.env.set("LNG_BOOT_TIMING", "1");
    // The boot marks are kept outside the fixture. They are cleared before the run, so that only
    // its own marks are logged, and again afterwards for the next test.
    halvex::launcher::boot_timing_reset();
    ::testing::internal::CaptureStderr();
    const int action = run();
    const std::string log = ::testing::internal::GetCapturedStderr();
    halvex::launcher::boot_timing_reset();

    EXPECT_EQ(action, LAUNCHER_ACTION_QUIT);
    EXPECT_EQ(probe_frame_count(), 3);
    EXPECT_EQ(ui.platform.quit_requested, 1);
    std::vector<std::string> labels;
    // The label is whatever follows the last space. A line without a space would be taken whole,
    // since npos + 1 wraps round to 0.
    for (const std::string& line : lines_with(log, "[boot-timing]"))
        labels.push_back(line.substr(line.rfind(' ') + 1));
    // The lists are compared as a whole, so an extra, missing or swapped mark fails the test.
    const std::vector<std::string> expected = {
        "snt:backend_run:begin", "snt:imgui_gl_ready",   "snt:textures_loaded", "snt:fonts_built",
        "snt:first_swap",        "snt:action_requested", "snt:input_closed",    "snt:backend_closed"};
    EXPECT_EQ(labels, expected) << log;
    // Dear ImGui by default saves its settings as imgui.ini in the working directory; neither that
    // folder nor the program folder may end up with one.
    EXPECT_FALSE(std::filesystem::exists("imgui.ini"));
    EXPECT_FALSE(std::filesystem::exists(ui.dir.file("program/imgui.ini")));
}

TEST_F(FrameLoopTest, SmokeFramesThatAreNoNumberSetNoLimit) {
    ui.env.set("LNG_SMOKE_FRAMES", "abc");
    // The script waits longer than the three frames checked below, so a loop that took "abc" as a
    // small limit would stop too early and fail.
    ui.env.set("LNG_SCRIPT", "wait:5;quit");
    EXPECT_EQ(run(), LAUNCHER_ACTION_QUIT);
    EXPECT_EQ(ui.platform.quit_requested, 0) << "the script ended the loop, not a frame limit";
    EXPECT_GT(probe_frame_count(), 3);
}

TEST_F(FrameLoopTest, AnActionSetOnEntryDrawsNoFrame) {
    ui.model->action = LAUNCHER_ACTION_RELAUNCH;
    EXPECT_EQ(run(), LAUNCHER_ACTION_RELAUNCH);
    EXPECT_EQ(probe_frame_count(), 0);
}

TEST_F(FrameLoopTest, ClosingTheWindowQuitsOrResumes) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // The event is queued before the loop starts and waits there until the loop reads it. SDL
    // copies it, so the same variable can be pushed again later.
    SDL_PushEvent(&quit);
    EXPECT_EQ(run(), LAUNCHER_ACTION_QUIT);

    // Over a running game the close counts as Play; a failing mod step keeps
    // its message.
    struct Mods {
        // Returning 0 reports a failed mod step. The loop still returns LAUNCH, and the text from
        // error ends up in mod_status.
        static int apply(void*, const char*) { return 0; }
        static const char* error(void*) { return "mods refused"; }
    };
    LauncherModCallbacks mods{};
    mods.apply_mods = Mods::apply;
    mods.last_error = Mods::error;
    // The first run left its action in the model and may have left the quit request set; both are
    // cleared, or the second run would end on old state.
    ui.model->action = LAUNCHER_ACTION_NONE;
    ui.model->resume_mode = 1;
    ui.model->mod_callbacks = &mods;
    ui.platform.quit_requested = 0;
    SDL_PushEvent(&quit);
    EXPECT_EQ(run(), LAUNCHER_ACTION_LAUNCH);
    EXPECT_STREQ(ui.model->mod_status, "mods refused");
    // mods lives only as long as this test body, while the model belongs to the fixture and lasts
    // longer, so the pointer is taken out first.
    ui.model->mod_callbacks = nullptr;
}

// A pixel of an RGB PNG.
struct Png {
    int w = 0;
    int h = 0;
    std::vector<unsigned char> rgb;
    bool load(const std::string& path) {
        int n = 0;
        // The last argument asks for three channels whatever the file has, so the size of the copy
        // below is w * h * 3. The file's own channel count in n is not used.
        unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 3);
        if (data == nullptr) return false;
        rgb.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
        stbi_image_free(data);
        return true;
    }
    // Channel c of (x, y), 0..1.
    float at(int x, int y, int c) const {
        // Rows are stored top to bottom without padding. There is no range check: x must be below
        // w and y below h.
        return rgb[(static_cast<std::size_t>(y) * w + x) * 3 + c] / 255.0f;
    }
    // Each channel is compared on its own. The default tolerance of 0.03 is a little over 7 of the
    // 255 steps of a colour channel.
    bool near(int x, int y, const LauncherRgba& col, float tol = 0.03f) const {
        return std::fabs(at(x, y, 0) - col.r) <= tol && std::fabs(at(x, y, 1) - col.g) <= tol &&
               std::fabs(at(x, y, 2) - col.b) <= tol;
    }
};

TEST_F(FrameLoopTest, ScreenshotShowsTheBackgroundAndTheHeaderButton) {
    const std::string shot = ui.dir.file("s.png");
    ui.env.set("LNG_SCRIPT", ("view:settings;wait:3;shot:" + shot + ";quit").c_str());
    EXPECT_EQ(run(), LAUNCHER_ACTION_QUIT);
    Png png;
    ASSERT_TRUE(png.load(shot));
    EXPECT_EQ(png.w, ui.platform.drawable_width);
    EXPECT_EQ(png.h, ui.platform.drawable_height);
    const LauncherTheme& th = ui.theme;
    // Screenshot pixels per layout unit. With a drawable twice as wide as the window s is 2, and
    // the sample column 6 units from the left is pixel 12.
    const float s = static_cast<float>(png.w) / static_cast<float>(ui.platform.width);

    // Left margin, below the top band: the gradient runs from bg at the top
    // to bg_alt at 42 % of the height and back to bg at the bottom.
    const int x = static_cast<int>(6 * s);
    EXPECT_TRUE(png.near(x, static_cast<int>(0.42f * png.h), th.bg_alt));
    EXPECT_TRUE(png.near(x, png.h - 1, th.bg, 0.02f));
    // 21 % is half the way to 42 %, so green must lie strictly between the two colours. The margin
    // of 0.005 is slightly more than one step of 1/255.
    const float mid = png.at(x, static_cast<int>(0.21f * png.h), 1);
    EXPECT_GT(mid, th.bg.g + 0.005f);
    EXPECT_LT(mid, th.bg_alt.g - 0.005f);

    // "< Back" at the content edge: 110 x 34 at (width - 24 - 110, 24 + 6).
    const float pad = th.window_pad;
    // The sample lies 4 units inside the button's top left corner, so it does not fall on the
    // edge. With a padding of 24 its height is 24 + 6 + 4 = 34 units before scaling.
    const int bx =
        static_cast<int>((static_cast<float>(ui.platform.width) - pad - kPageButtonWidth + 4.0f) * s);
    const int by = static_cast<int>((pad + 6.0f + 4.0f) * s);
    EXPECT_TRUE(png.near(bx, by, th.control))
        << png.at(bx, by, 0) << "," << png.at(bx, by, 1) << "," << png.at(bx, by, 2);
    // Just left of it, the background again.
    EXPECT_FALSE(png.near(bx - static_cast<int>(10 * s), by, th.control));
}

// Must match the logged text exactly. If the message changes and this does not, the checks that
// expect no such line would pass without testing anything.
constexpr const char* kNoFlagSheet =
    "[snt] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider";
constexpr const char* kEmojiBackend = "[snt] color emoji backend: ";

TEST_F(FrameLoopTest, MissingFontsAndPicturesStillRunAndNetplayNoticesStayAway) {
    // A fontconfig without font folders finds nothing; the scratch asset
    // folder has no pictures.
    ui.dir.write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
    // fontconfig reads this variable when it loads its configuration, so it has to be in place
    // before the loop builds its fonts.
    ui.env.set("FONTCONFIG_FILE", ui.dir.file("fonts.conf").c_str());
    ui.env.set("LNG_SMOKE_FRAMES", "2");
    ::testing::internal::CaptureStderr();
    const int action = run();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(action, LAUNCHER_ACTION_QUIT);
    EXPECT_EQ(probe_frame_count(), 2);
    // Flags and colour emoji belong to the netplay pages, which this title
    // does not have.
    EXPECT_TRUE(lines_with(log, kNoFlagSheet).empty()) << log;
    EXPECT_TRUE(lines_with(log, kEmojiBackend).empty()) << log;
}

TEST_F(FrameLoopTest, ATitleWithNetplayIsToldOnceThatTheFlagSheetIsMissing) {
    halvex::launcher_ui::test::FakeNetplay fake;
    ui.model->netplay_offered = 1;
    ui.model->netplay_callbacks = &fake.table;
    // Two frames, so that a message repeated for each frame would show up as two lines.
    ui.env.set("LNG_SMOKE_FRAMES", "2");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run(), LAUNCHER_ACTION_QUIT);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines_with(log, kNoFlagSheet).size(), 1u) << log;
    // No line at all is fine too, because an earlier test in the same process may already have
    // caused it.
    EXPECT_LE(lines_with(log, kEmojiBackend).size(), 1u) << log;  // once per process
}

TEST_F(FrameLoopTest, EmojiSpritesBecomePrivateUseGlyphs) {
    if (!vantry_emoji_backend_available()) GTEST_SKIP() << "no colour emoji font (fonts-noto-color-emoji)";
    // The sprite list and lookup are global. Starting from empty lists is what makes index 0 right
    // for the entry added below.
    emoji_atlas_reset();
    EmojiSprite sprite;
    sprite.sequence = "\xF0\x9F\x98\x80";  // U+1F600
    g_emoji_sprites.push_back(sprite);
    g_emoji_lookup[sprite.sequence] = 0;
    // Marks the atlas as out of date, so that the new sprite is drawn into it during start or the
    // frames after it.
    g_emoji_atlas_dirty = true;
    ui.start();
    ui.frames(2);
    ASSERT_TRUE(g_emoji_sprites[0].ready);
    // Adding 0.5 before the cut rounds to the nearest pixel: a font of 18 at scale 1.25 is 22.5
    // and gives 23.
    EXPECT_EQ(g_emoji_px, static_cast<int>(ui.theme.font_px * ui.platform.scale + 0.5f));
    EXPECT_EQ(g_emoji_sprites[0].codepoint, 0xE000u);
    ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(0xE000));
    ASSERT_NE(glyph, nullptr);
    // The advance is one pixel wider than the picture, which keeps neighbouring emoji apart.
    EXPECT_FLOAT_EQ(glyph->AdvanceX, static_cast<float>(g_emoji_sprites[0].width + 1));
    // The sprite's pixels are in the atlas: some are opaque.
    unsigned char* pixels = nullptr;
    int tw = 0;
    int th = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &tw, &th);
    // The rectangle is the sprite's place in the shared atlas. The loop below adds its X and Y to
    // reach the right texel, 4 bytes each, and reads the alpha byte at offset 3.
    const ImFontAtlasCustomRect* r = ImGui::GetIO().Fonts->GetCustomRectByIndex(g_emoji_sprites[0].rect);
    int opaque = 0;
    for (int y = 0; y < r->Height; ++y)
        for (int x = 0; x < r->Width; ++x) opaque += pixels[((r->Y + y) * tw + r->X + x) * 4 + 3] > 200;
    EXPECT_GT(opaque, 10);
    ui.finish();
    emoji_atlas_reset();
}

}  // namespace

namespace {

TEST_F(FrameLoopTest, TheProjectsPicturesLoad) {
    std::string error;
    // The pictures must be on disk before start, as textures are loaded during start-up.
    ASSERT_TRUE(halvex::tools::write_launcher_art(ui.dir.file("assets/img"), &error)) << error;
    for (const std::string& name : halvex::tools::launcher_art_files())
        EXPECT_TRUE(std::filesystem::exists(ui.dir.file("assets/img/" + name))) << name;
    EXPECT_TRUE(tga_has_alpha(ui.dir.file("assets/img/pad_gba.tga").c_str()));
    ui.start();
    ui.frames(1);
    EXPECT_NE(g_brand.id, 0u);
    EXPECT_EQ(g_brand.width, 88);
    EXPECT_NE(g_pad.id, 0u);
    EXPECT_NE(g_boxart.id, 0u);
    for (const LauncherTexture* t :
         {&g_verdict_ok, &g_verdict_warn, &g_verdict_bad, &g_verdict_none, &g_memcard})
        EXPECT_NE(t->id, 0u);
    EXPECT_EQ(g_cart[0].id, 0u) << "no pak ports: the cartridge icons stay unloaded";
    ui.finish();
    // After finish the id is 0 again, so a freed texture cannot be mistaken for a loaded one.
    EXPECT_EQ(g_brand.id, 0u);
}

}  // namespace

namespace {

TEST_F(FrameLoopTest, DebianFontsAreFoundAndMerged) {
    const FontSet fonts = resolve_fonts();
    if (fonts.main.path.empty() || fonts.japanese.path.empty() || fonts.symbols.path.empty())
        GTEST_SKIP()
            << "fonts-lato, fonts-noto-core or fonts-noto-cjk missing (scripts/setup.sh installs them)";
    EXPECT_NE(fonts.main.path.find("Lato"), std::string::npos) << fonts.main.path;
    EXPECT_NE(fonts.japanese.path.find("CJK"), std::string::npos) << fonts.japanese.path;
    EXPECT_NE(fonts.symbols.path.find("Symbols2"), std::string::npos) << fonts.symbols.path;
    ui.start();
    ui.frames(1);
    // Merged fonts add their glyphs to the first font, so this one must hold Latin, Japanese and
    // symbols alike. The lookups use the variant without a fallback, which returns null for a
    // missing character rather than a substitute glyph.
    ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>('A')), nullptr);
    EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(0x3042)),
              nullptr);  // あ, merged from Noto Sans CJK
    EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(0x2B50)),
              nullptr);  // ⭐, from Noto Sans Symbols2
    EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(0x2026)), nullptr);  // …
    EXPECT_FLOAT_EQ(font->FontSize, ui.theme.font_px * ui.platform.scale);
    ui.finish();
}

}  // namespace

namespace {

TEST_F(FrameLoopTest, ScriptedHotkeyCaptureWritesTheKeyMap) {
    const std::string config = ui.dir.file("config.ini");
    launcher_binds_load(ui.model.get(), config.c_str(), ui.dir.file("keybinds.ini").c_str());
    // Each script ends with an action stored in the model, so it is cleared before the next one.
    auto run_script = [&](const char* script) {
        ui.model->action = LAUNCHER_ACTION_NONE;
        ui.env.set("LNG_SCRIPT", script);
        return run();
    };
    EXPECT_EQ(run_script("caphk:0;key:F5;wait:1;quit"), LAUNCHER_ACTION_QUIT);
    EXPECT_NE(ui.dir.read("config.ini").find("[KeyMap]\nFullscreen = F5\n"), std::string::npos)
        << ui.dir.read("config.ini");
    EXPECT_EQ(ui.model->hk_capture_active, 0);

    const std::string before = ui.dir.read("config.ini");
    run_script("caphk:0;key:escape;wait:1;quit");
    EXPECT_EQ(ui.dir.read("config.ini"), before) << "Escape keeps the old value";
    EXPECT_EQ(ui.model->hk_capture_active, 0);

    run_script("caphk:0;key:Left Ctrl;wait:2;quit");
    EXPECT_EQ(ui.model->hk_capture_active, 1) << "Ctrl alone keeps the capture going";
    EXPECT_EQ(ui.dir.read("config.ini"), before);
    // The end of the loop does not close an open capture, so the test does it here.
    launcher_model_cancel_hk_capture(ui.model.get());
}

}  // namespace
