/*
 * Keeps the emoji sprites in process-wide state and moves their pixels into the font atlas. A
 * rebuild runs in a fixed order: emoji_rasterise, emoji_reserve_glyphs, the atlas build, then
 * emoji_copy_into_atlas, since rectangles have no position until the build has packed them. A
 * sprite's place in the list determines its code point, so reordering the list would change which
 * emoji existing text shows.
 */
#include "launcher_ui/frame/emoji_atlas.h"

#include <algorithm>
#include <cstring>

#include "launcher/emoji/emoji_render.h"

namespace halvex::launcher_ui {

std::vector<EmojiSprite> g_emoji_sprites;
std::unordered_map<std::string, int> g_emoji_lookup;
int g_emoji_px = 0;
std::uint64_t g_emoji_sprite_bytes = 0;
bool g_emoji_atlas_dirty = false;

void emoji_rasterise(int px) {
    // An unchanged size keeps the existing pixels; sprites appended since the last call get none
    // from this one.
    if (px == g_emoji_px) return;
    g_emoji_px = px;
    g_emoji_sprite_bytes = 0;
    for (EmojiSprite& s : g_emoji_sprites) {
        s.ready = false;
        s.rgba.clear();
        s.rgba.shrink_to_fit();
        s.width = s.height = 0;
        // Continues instead of stopping, so later sprites still drop their old-size pixels. The
        // check precedes each render, so the total can pass the budget by one sprite.
        if (g_emoji_sprite_bytes > kEmojiSpriteBudget) continue;
        emoji_rasterise_sprite(s, px);
    }
}

bool emoji_rasterise_sprite(EmojiSprite& s, int px) {
    EmojiBitmap bmp{};
    if (!vantry_emoji_render(s.sequence.data(), s.sequence.size(), px, &bmp)) return false;
    if (bmp.pixels != nullptr && bmp.width > 0 && bmp.height > 0) {
        const std::size_t bytes =
            static_cast<std::size_t>(bmp.width) * static_cast<std::size_t>(bmp.height) * 4;
        // Copies the pixels, which lets the bitmap be freed below; a 64 x 64 sprite adds 16384
        // bytes.
        s.rgba.assign(bmp.pixels, bmp.pixels + bytes);
        s.width = bmp.width;
        s.height = bmp.height;
        s.ready = true;
        g_emoji_sprite_bytes += bytes;
    }
    vantry_emoji_free(&bmp);
    return s.ready;
}

void emoji_reserve_glyphs(ImFontAtlas* atlas, ImFont* font, float line_px) {
    for (std::size_t i = 0; i < g_emoji_sprites.size(); ++i) {
        EmojiSprite& s = g_emoji_sprites[i];
        // An index from the previous build would point into a rectangle list that has since been
        // cleared.
        s.rect = -1;
        if (!s.ready || font == nullptr || i >= static_cast<std::size_t>(kEmojiSpriteMax)) continue;
        s.codepoint = emoji_sprite_codepoint(static_cast<int>(i));
        // The offset centres the sprite: height 20 on a line of 24 moves it down 2 pixels.
        s.rect = atlas->AddCustomRectFontGlyph(font, static_cast<ImWchar>(s.codepoint), s.width, s.height,
                                               static_cast<float>(s.width + 1),
                                               ImVec2(0.0f, (line_px - static_cast<float>(s.height)) * 0.5f));
    }
}

void emoji_copy_into_atlas(ImFontAtlas* atlas) {
    const bool any = std::any_of(g_emoji_sprites.begin(), g_emoji_sprites.end(),
                                 [](const EmojiSprite& s) { return s.ready && s.rect >= 0; });
    // Returning early avoids asking ImGui for a 32-bit copy of the atlas when there is nothing to
    // colour.
    if (!any) return;
    unsigned char* pixels = nullptr;
    int tex_w = 0;
    int tex_h = 0;
    atlas->GetTexDataAsRGBA32(&pixels, &tex_w, &tex_h);
    if (pixels == nullptr) return;
    for (const EmojiSprite& s : g_emoji_sprites) {
        if (!s.ready || s.rect < 0) continue;
        const ImFontAtlasCustomRect* r = atlas->GetCustomRectByIndex(s.rect);
        if (r == nullptr || !r->IsPacked()) continue;
        const int rows = std::min(s.height, static_cast<int>(r->Height));
        const std::size_t row_bytes =
            static_cast<std::size_t>(std::min(s.width, static_cast<int>(r->Width))) * 4;
        for (int y = 0; y < rows; ++y) {
            // Skips whole texture rows, then columns, at 4 bytes a pixel: width 512, X 10 and row
            // 3 give (3 * 512 + 10) * 4 = 6184.
            unsigned char* dst =
                pixels + (static_cast<std::size_t>(r->Y + y) * static_cast<std::size_t>(tex_w) +
                          static_cast<std::size_t>(r->X)) *
                             4;
            const std::uint8_t* src =
                s.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width) * 4;
            std::memcpy(dst, src, row_bytes);
        }
    }
}

void emoji_atlas_reset() {
    g_emoji_sprites.clear();
    g_emoji_lookup.clear();
    g_emoji_px = 0;
    g_emoji_sprite_bytes = 0;
    g_emoji_atlas_dirty = false;
}

}  // namespace halvex::launcher_ui
