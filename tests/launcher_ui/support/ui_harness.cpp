/*
 * Sets up process-wide launcher state around a scratch folder, then feeds the frame loop through
 * SDL's event queue. The constructor installs the program folder, asset base, BIOS loader and item
 * probe, and the destructor clears them, so two harnesses must not overlap. A test calls open(),
 * init_gba() and start() in that order, then mixes input with frame() and looks up what was drawn.
 * move_to() and key() leave their events queued until the next frame, while click() runs its own
 * frames.
 */
#include "support/ui_harness.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "launcher/digest/digests.h"
#include "launcher/model/gba_bios_verify.h"
#include "launcher/script/script_driver.h"
#include "launcher_ui/widgets/widgets.h"
#include "support/xvfb.h"

namespace halvex::launcher_ui::test {

namespace {

// Shared by the loader and prepare(), so the generated BIOS has the size the check wants.
constexpr std::size_t kBiosBytes = 16384;

// Accepts exactly 16 KiB, as the game's loader accepts the retail dump's size.
bool fake_bios_loader(const char* path, std::string* reason) {
    // The error_code overload reports a missing file through `ec` instead of throwing, and `size`
    // counts only when `ec` is clear.
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size == kBiosBytes) return true;
    if (reason != nullptr) *reason = "Not a Game Boy Advance BIOS (16 KB expected).";
    return false;
}

// Repeatable filler bytes. i * 31 repeats every 256 bytes, so the i >> 9 term shifts each 512-byte
// block by one: with seed 3, byte 0 is 21 and byte 512 is 22.
std::vector<std::uint8_t> pattern(std::size_t n, unsigned seed) {
    std::vector<std::uint8_t> b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 31 + seed * 7 + (i >> 9));
    return b;
}

}  // namespace

// The digest comes from the same buffer that was written, so the ROM matches by construction. The
// descriptor points into this object (desc to sha1_list, sha1_list to rom_sha1's text), so do not
// copy or move the object, or change rom_sha1, while the descriptor is in use.
void GbaTitle::prepare(const halvex::test::ScratchDir& dir) {
    const std::vector<std::uint8_t> rom = pattern(256 * 1024, 3);
    rom_path = dir.write("Tidewake.gba", rom);
    bios_path = dir.write("gba_bios.bin", pattern(kBiosBytes, 5));
    std::uint8_t digest[20];
    sornet_sha1_compute(rom.data(), rom.size(), digest);
    // 40 hex digits and the terminator.
    char hex[41];
    sornet_sha1_hex(digest, hex);
    rom_sha1 = hex;
    sha1_list[0] = rom_sha1.c_str();

    desc = LauncherDescriptor{};
    desc.title = "Tidewake";
    desc.console_name = "GAME BOY ADVANCE";
    desc.platform_id = "gba";
    desc.media_noun = "ROM";
    desc.player_count = 1;
    desc.screen_kind_flag = 1;
    desc.bios_required_flag = 1;
    desc.rom_expected_sha1 = sha1_list;
    desc.rom_expected_sha1_count = 1;
    desc.bios_verify_cb = halvex_seam::verify_retail_gba_bios;
}

UiHarness::UiHarness() {
    env.unset_all();
    std::filesystem::current_path(dir.path());
    std::filesystem::create_directories(dir.file("program"));
    halvex::launcher::set_program_folder(dir.file("program").c_str());
    // The launcher's pictures are looked for in the scratch folder, which has none.
    set_asset_base(dir.path().c_str());
    halvex_seam::set_gba_bios_loader(fake_bios_loader);
    halvex::launcher::script_driver_reset();
    model = std::make_unique<LauncherModel>();
    std::memset(model.get(), 0, sizeof *model);
    launcher_theme_for_platform("gba", &theme);
    probe_set_enabled(true);
}

// The loop works on `platform` and `model`, so a started loop is finished before the window
// closes. Members then go in reverse order: `cwd` before `dir`, so the scratch folder is no longer
// the working folder when it is removed.
UiHarness::~UiHarness() {
    if (started_ && !finished_) finish();
    launcher_platform_close(&platform);
    // Set after the close, which must still see the 0 from open() to leave SDL running.
    launcher_platform_set_quit_sdl(1);
    probe_set_enabled(false);
    set_asset_base(nullptr);
    halvex_seam::set_gba_bios_loader(nullptr);
    halvex::launcher::set_program_folder(nullptr);
    halvex::launcher::script_driver_reset();
}

// The two Xvfb checks return false without recording a failure, so a test can skip; a window that
// does not open is a test failure.
bool UiHarness::open(int w, int h) {
    if (!halvex::testing::xvfb_installed()) return false;
    if (!halvex::testing::ensure_xvfb()) return false;
    // SDL stays up between the tests: shutting it down unloads the X
    // libraries the leak checker needs to name.
    launcher_platform_set_quit_sdl(0);
    if (launcher_platform_open(&platform, "Launcher test", w, h) != 1) {
        ADD_FAILURE() << "the launcher window did not open";
        return false;
    }
    // The metrics are read after the resize so that they describe the final size. The flush comes
    // last and drops events queued by opening, hiding and resizing, which would otherwise reach
    // the first frame as input.
    SDL_HideWindow(platform.window);
    SDL_SetWindowSize(platform.window, w, h);
    launcher_platform_refresh_metrics(&platform);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    return true;
}

// Both files are written whatever the flags say; the flags decide whether their paths reach the
// model. Without them the model gets an empty path.
void UiHarness::init_gba(bool with_rom, bool with_bios) {
    title.prepare(dir);
    LauncherSettings settings{};
    if (with_bios)
        std::snprintf(settings.bios_path, sizeof settings.bios_path, "%s", title.bios_path.c_str());
    launcher_model_init(model.get(), &settings, &title.desc, with_rom ? title.rom_path.c_str() : "");
}

void UiHarness::start() {
    // A failed assertion returns from start() alone, leaving started_ false, so the destructor
    // does not finish a loop that never began.
    ASSERT_TRUE(loop.start(&platform, model.get(), &theme));
    started_ = true;
}

bool UiHarness::frame() {
    return loop.frame();
}

void UiHarness::frames(int n) {
    for (int i = 0; i < n; ++i) {
        // Stops early once the loop asks to end.
        if (!loop.frame()) return;
    }
}

int UiHarness::finish() {
    // Set first, so the destructor does not finish the loop a second time.
    finished_ = true;
    return loop.finish();
}

const ProbeItem* UiHarness::find(const std::string& label) const {
    for (const ProbeItem& item : probe_items()) {
        if (item.label == label) return &item;
    }
    return nullptr;
}

// Item positions are in ImGui units and SDL wants window units: at a scale of 1.5, x = 100 becomes
// 150. A scale that is not positive counts as 1, since zero would send every event to the corner.
void UiHarness::push_mouse(Uint32 type, float x, float y) {
    const float s = platform.mouse_scale > 0.0f ? platform.mouse_scale : 1.0f;
    SDL_Event e{};
    e.type = type;
    const int wx = static_cast<int>(x * s);
    const int wy = static_cast<int>(y * s);
    if (type == SDL_MOUSEMOTION) {
        e.motion.windowID = SDL_GetWindowID(platform.window);
        e.motion.x = wx;
        e.motion.y = wy;
    } else {
        e.button.windowID = SDL_GetWindowID(platform.window);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = wx;
        e.button.y = wy;
    }
    SDL_PushEvent(&e);
}

void UiHarness::move_to(const ProbeItem& item) {
    push_mouse(SDL_MOUSEMOTION, (item.min.x + item.max.x) * 0.5f, (item.min.y + item.max.y) * 0.5f);
}

// Needs a frame already drawn with the item in it. The motion gets its own frame so the item is
// hovered before the press, and press and release fall in separate frames so ImGui sees both
// changes.
void UiHarness::click(const std::string& label) {
    const ProbeItem* item = find(label);
    ASSERT_NE(item, nullptr) << "no item \"" << label << "\" in the last frame";
    const float x = (item->min.x + item->max.x) * 0.5f;
    const float y = (item->min.y + item->max.y) * 0.5f;
    push_mouse(SDL_MOUSEMOTION, x, y);
    frame();
    push_mouse(SDL_MOUSEBUTTONDOWN, x, y);
    frame();
    push_mouse(SDL_MOUSEBUTTONUP, x, y);
    frame();
}

void UiHarness::key(SDL_Scancode code) {
    // Both events are queued with no frame between them; the caller runs the frames that handle
    // them.
    for (const Uint8 state : {Uint8{SDL_PRESSED}, Uint8{SDL_RELEASED}}) {
        SDL_Event e{};
        e.key.type = state == SDL_PRESSED ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = state;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        SDL_PushEvent(&e);
    }
}

ImGuiWindow* UiHarness::window_named(const char* id) {
    // ImGui names a child "parent/id_" plus a hash, so id "list" is searched as "/list_". Windows
    // outlive their last use, hence the check that this one was active in the current frame.
    const std::string child = std::string("/") + id + "_";
    for (ImGuiWindow* w : GImGui->Windows) {
        const std::string n = w->Name;
        if (n.find(child) != std::string::npos && w->LastFrameActive == GImGui->FrameCount) return w;
    }
    return nullptr;
}

}  // namespace halvex::launcher_ui::test
