/*
 * Finds the launcher's font files, builds the ImGui font atlas from them and applies the theme's
 * style. resolve_fonts picks a file for each role, taking the bundled asset before an installed
 * font. apply_scale then loads those files at the raster size, merges them into one font together
 * with the emoji sprites, and replaces the OpenGL texture. It needs a live ImGui context and an
 * initialised OpenGL3 backend.
 */
#include "launcher_ui/frame/fonts.h"

#include <backends/imgui_impl_opengl3.h>
#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <strings.h>

#include <fstream>
#include <vector>

#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/frame/emoji_atlas.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace {

// Latin-1 and the general punctuation the texts use (dashes, quotes, …).
constexpr ImWchar kRanges[] = {0x20, 0xFF, 0x2010, 0x2027, 0};
// Inclusive first and last pairs, ended by 0. ImGui keeps the pointer until the atlas is built, so
// the array must have static lifetime.
constexpr ImWchar kSymbolRanges[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x24FF, 0x25A0,
                                     0x25FF, 0x2600, 0x26FF, 0x2700, 0x27BF, 0x2B00, 0x2BFF, 0};
// The emoji glyph font's ranges (U+1F300 .. U+1F9FF) lie above what 16-bit
// glyph codes hold; colour emoji come in as sprites instead.

bool readable(const std::string& path) {
    return !path.empty() && std::ifstream(path, std::ios::binary).good();
}

// The whole file in ImGui's heap, which the atlas takes over; null when it
// cannot be read.
void* load_font_data(const std::string& path, int* size) {
    // Opening at the end makes tellg return the file's length.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return nullptr;
    const std::streamoff length = in.tellg();
    // Rejects empty files and keeps the length within what the int size can hold.
    if (length <= 0 || length > (1 << 30)) return nullptr;
    void* data = ImGui::MemAlloc(static_cast<std::size_t>(length));
    in.seekg(0);
    if (!in.read(static_cast<char*>(data), length)) {
        // The atlas never receives this block after a failed read, so it has to be freed here.
        ImGui::MemFree(data);
        return nullptr;
    }
    *size = static_cast<int>(length);
    return data;
}

// With merge set, the glyphs join the font added last, so a base font must already be in the
// atlas. A null result means the file could not be loaded and the atlas is unchanged.
ImFont* add_font(ImFontAtlas* atlas, const FontFile& file, float px, const ImWchar* ranges, bool merge,
                 bool snap) {
    if (!readable(file.path)) return nullptr;
    int size = 0;
    void* data = load_font_data(file.path, &size);
    if (data == nullptr) return nullptr;
    ImFontConfig cfg;
    // Selects the face inside a font collection; plain font files use 0.
    cfg.FontNo = file.index;
    cfg.OversampleH = 2;
    cfg.OversampleV = 2;
    cfg.MergeMode = merge;
    cfg.PixelSnapH = snap;
    // ImFontConfig by default gives the atlas ownership of data, so the caller must not free it.
    return atlas->AddFontFromMemoryTTF(data, size, px, &cfg, ranges);
}

ImFont* add_default_font(ImFontAtlas* atlas, float px) {
    ImFontConfig cfg;
    cfg.SizePixels = px;
    return atlas->AddFontDefault(&cfg);
}

// If neither source has the font, the path comes back empty and add_font later skips it.
FontFile asset_or_system(const char* file, const char* family, const char* style) {
    FontFile f{asset((std::string("assets/fonts/") + file).c_str()), 0};
    if (readable(f.path)) return f;
    return find_system_font(family, style);
}

}  // namespace

FontFile find_system_font(const char* family, const char* style) {
    FontFile found;
    // Each call loads its own configuration, which is destroyed before returning, so no fontconfig
    // state is shared between lookups.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) return found;
    if (FcPattern* pattern = FcPatternCreate(); pattern != nullptr) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
        if (style != nullptr && style[0] != '\0')
            FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(style));
        // fontconfig expects both substitutions before FcFontMatch; they apply the configured
        // rules and fill in unset properties.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config, pattern, &result);
        FcPatternDestroy(pattern);
        // fontconfig always answers with some font: only the family asked for counts.
        FcChar8* got_family = nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &got_family) == FcResultMatch &&
            strcasecmp(reinterpret_cast<const char*>(got_family), family) == 0 &&
            FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
            // The string belongs to the match pattern, so it is copied before that pattern is
            // destroyed. Without a family match the path stays empty.
            found.path = reinterpret_cast<const char*>(file);
            if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) found.index = index;
        }
        if (match != nullptr) FcPatternDestroy(match);
    }
    FcConfigDestroy(config);
    return found;
}

FontSet resolve_fonts() {
    FontSet set;
    set.main = asset_or_system("LatoLatin-Regular.ttf", "Lato", "Regular");
    set.japanese = asset_or_system("NotoSansJP-Subset.ttf", "Noto Sans CJK JP", "Regular");
    set.symbols = asset_or_system("NotoSansSymbols2-Regular.ttf", "Noto Sans Symbols2", "Regular");
    return set;
}

void apply_theme_style(const LauncherTheme& th) {
    // Builds on a fresh default style and replaces the current one at the end, so repeated calls
    // give the same result and no earlier setting survives.
    ImGuiStyle style;
    ImGui::StyleColorsDark(&style);
    style.WindowPadding = ImVec2(th.window_pad, th.window_pad);
    style.FramePadding = ImVec2(th.pad, th.item_gap);
    style.ItemSpacing = ImVec2(th.item_gap, th.item_gap);
    style.WindowRounding = th.panel_rounding;
    style.ChildRounding = th.panel_rounding;
    style.FrameRounding = th.control_rounding;
    style.GrabRounding = th.control_rounding;
    style.ChildBorderSize = 1.0f;
    style.FrameBorderSize = 1.0f;
    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = colour(th.text);
    c[ImGuiCol_TextDisabled] = colour(th.text_dim);
    c[ImGuiCol_WindowBg] = colour(th.bg);
    c[ImGuiCol_ChildBg] = c[ImGuiCol_PopupBg] = c[ImGuiCol_ScrollbarBg] = colour(th.panel);
    c[ImGuiCol_Border] = c[ImGuiCol_Separator] = c[ImGuiCol_ScrollbarGrab] = colour(th.border);
    c[ImGuiCol_FrameBg] = c[ImGuiCol_Button] = colour(th.control);
    const ImVec4 hover = colour(th.control_hover);
    c[ImGuiCol_FrameBgHovered] = c[ImGuiCol_FrameBgActive] = c[ImGuiCol_ButtonHovered] = hover;
    c[ImGuiCol_Header] = c[ImGuiCol_HeaderHovered] = c[ImGuiCol_ScrollbarGrabHovered] = hover;
    c[ImGuiCol_CheckMark] = c[ImGuiCol_ButtonActive] = c[ImGuiCol_HeaderActive] = colour(th.accent);
    c[ImGuiCol_NavHighlight] = colour(th.focus);
    compat::set_link_colour(colour(th.link));
    ImGui::GetStyle() = style;
}

void apply_scale(const LauncherTheme& th, float ui_scale, const FontSet& fonts) {
    // A zero or negative scale is treated as 1.
    const float density = ui_scale > 0.0f ? ui_scale : 1.0f;
    const float s = th.font_px;
    const float px = compat::raster_px(s, density);
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    // Discards every font, so ImFont pointers obtained before this call are no longer valid.
    atlas->Clear();

    ImFont* main = add_font(atlas, fonts.main, px, kRanges, false, false);
    // The main font goes in first because the next two merge into it; the built-in font stands in
    // so that they always have a base.
    if (main == nullptr) main = add_default_font(atlas, px);
    add_font(atlas, fonts.japanese, px, atlas->GetGlyphRangesJapanese(), true, false);
    add_font(atlas, fonts.symbols, px, kSymbolRanges, true, true);

    // Sprites at the font's size in raster pixels (the size itself at density 1).
    emoji_rasterise(static_cast<int>(px + 0.5f));
    // Reserved before the build so that the packer finds room for the sprites beside the ordinary
    // glyphs.
    emoji_reserve_glyphs(atlas, main, px);

    if (!atlas->Build()) {
        // A font file that stb_truetype refuses: the built-in font alone.
        atlas->Clear();
        main = add_default_font(atlas, px);
        // Clearing the atlas also dropped the reserved rectangles and the old main font, so the
        // sprites are entered again. Their pixels live outside the atlas and need no new
        // rendering.
        emoji_reserve_glyphs(atlas, main, px);
        atlas->Build();
    }
    // Needs the packed positions, and must run before the texture upload below or the emoji areas
    // would reach the GPU without their pixels.
    emoji_copy_into_atlas(atlas);
    g_emoji_atlas_dirty = false;
    compat::set_font_density(density);

    // The texture still holds the previous atlas, so it is released and created again from the new
    // pixels.
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    apply_theme_style(th);
}

}  // namespace halvex::launcher_ui
