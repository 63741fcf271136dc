#pragma once
// Colour emoji in the launcher's text: each distinct emoji sequence the
// pages meet gets a sprite, rasterised in colour at the font's size and
// entered into the font atlas as a custom glyph. The emoji text helpers fill
// the sprite list; the frame loop's font rebuild rasterises and packs it.
//
// Debian's Dear ImGui has 16-bit glyph codes (ImWchar), which cannot hold
// code points above U+FFFF, so sprite i is entered under U+E000 + i, in the
// Private Use Area, and display text carries that character in place of the
// sequence.
//
// Process-wide: the list, its lookup and the pixel size outlive one run of
// the frame loop, so a second launcher window re-rasterises only when the
// size changes or the list grew. User-interface thread only.

#include <imgui.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace halvex::launcher_ui {

inline constexpr std::uint32_t kEmojiSpriteBase = 0xE000;
// U+E000 .. U+F8FF.
inline constexpr int kEmojiSpriteMax = 0xF8FF - 0xE000 + 1;
// Sprites are rasterised until their pixels pass this many bytes.
inline constexpr std::uint64_t kEmojiSpriteBudget = 0x7FFFFF;

struct EmojiSprite {
    std::string sequence;         // UTF-8
    std::uint32_t codepoint = 0;  // the glyph it is entered under
    int width = 0;                // pixels
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width x height x 4, straight alpha
    bool ready = false;              // pixels present
    int rect = -1;                   // custom-rectangle index in the atlas, -1 none
};

extern std::vector<EmojiSprite> g_emoji_sprites;
extern std::unordered_map<std::string, int> g_emoji_lookup;
extern int g_emoji_px;                      // raster size of the sprites; 0 before the first
extern std::uint64_t g_emoji_sprite_bytes;  // size of all sprite pixels
extern bool g_emoji_atlas_dirty;            // a sprite was added: rebuild the fonts

// The code point of sprite `index`.
inline std::uint32_t emoji_sprite_codepoint(int index) {
    return kEmojiSpriteBase + static_cast<std::uint32_t>(index);
}

// When `px` differs from g_emoji_px: every sprite again at `px`, in order,
// until the byte budget is passed (the rest stay not ready).
void emoji_rasterise(int px);
// Renders one sprite's sequence at `px` into its pixels and counts them in
// g_emoji_sprite_bytes; true when the sprite is ready. A sequence the
// emoji font cannot draw leaves the sprite as it was.
bool emoji_rasterise_sprite(EmojiSprite& sprite, int px);
// Reserves a glyph in `font` for every ready sprite (advance width + 1,
// centred on a line of `line_px`); clears every sprite's rectangle first.
// Sprites above the Private Use Area's end get none.
void emoji_reserve_glyphs(ImFontAtlas* atlas, ImFont* font, float line_px);
// After the atlas is built: copies each ready sprite into its packed
// rectangle of the atlas's RGBA32 pixels.
void emoji_copy_into_atlas(ImFontAtlas* atlas);

// Empties the list and its lookup and forgets the size (for tests).
void emoji_atlas_reset();

}  // namespace halvex::launcher_ui
