/*
 * Converts text between a plain form, where emoji are byte sequences, and a display form, where
 * each drawable sequence is one sprite character. Displaying scans for sequences and looks each
 * one up in the sprite table shared with the frame loop, adding and rasterising a sprite on first
 * sight. Restoring goes back through the same table, using the character's distance from the
 * sprite base as the index. The text-input callback chains the two, restore first, and country
 * flags take the display path as well. A sprite's index must not change while display text that
 * uses it is still held.
 */
#include "launcher_ui/netplay/emoji_text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/emoji/emoji_scan.h"
#include "launcher/flags/flag_sheet.h"
#include "launcher_ui/frame/emoji_atlas.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace {

// UTF-8 of a code point below U+10000 (the sprites' range): 3 bytes for
// U+0800 and above.
std::size_t encode_bmp(std::uint32_t cp, char* out) {
    // The three bytes carry the top 4, middle 6 and low 6 bits, so U+E005 becomes EE 80 85.
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
}

// The ready sprite of a sequence, made on first sight; -1 when the
// sequence keeps its own bytes.
int sprite_for(const char* seq, std::size_t len) {
    // Without a sprite size nothing is entered in the table either, so the sequence gets a fresh
    // try once a size is set.
    if (g_emoji_px <= 0) return -1;
    std::string key(seq, len);
    const auto found = g_emoji_lookup.find(key);
    if (found != g_emoji_lookup.end()) {
        const EmojiSprite& s = g_emoji_sprites[static_cast<std::size_t>(found->second)];
        // A sequence that failed to render is found here too and gives -1 without another attempt.
        return (s.ready && s.codepoint != 0) ? found->second : -1;
    }
    // Past either limit a new sequence is not recorded, while those already in the table keep
    // their sprites.
    const int limit = std::min(kEmojiSpriteLimit, kEmojiSpriteMax);
    if (static_cast<int>(g_emoji_sprites.size()) >= limit || g_emoji_sprite_bytes > kEmojiSpriteBudget)
        return -1;
    // The size before the push is the slot the sprite will take. The code point is derived from
    // it, and emoji_restore relies on that match to find the sequence again.
    const int index = static_cast<int>(g_emoji_sprites.size());
    EmojiSprite sprite;
    sprite.sequence = key;
    sprite.codepoint = emoji_sprite_codepoint(index);
    if (emoji_rasterise_sprite(sprite, g_emoji_px)) g_emoji_atlas_dirty = true;
    // Entered whether or not it rendered: a failed sequence is not tried
    // again at this size (the frame loop retries all on a size change).
    g_emoji_sprites.push_back(std::move(sprite));
    // The key may be moved only now, since the sprite took its own copy of it above.
    g_emoji_lookup.emplace(std::move(key), index);
    return g_emoji_sprites.back().ready ? index : -1;
}

}  // namespace

// Alternates between copying the text before a sequence and writing the sequence itself, as a
// sprite character or as its own bytes. The output is written while the input is still being read,
// so the two buffers must not overlap.
char* emoji_display(const char* text, char* out, std::size_t out_size) {
    if (out == nullptr || out_size == 0) return out;
    // One byte is held back, so the terminator fits even when the text is cut.
    const std::size_t cap = out_size - 1;
    std::size_t o = 0;
    out[0] = '\0';
    if (text == nullptr || text[0] == '\0') return out;
    const std::size_t len = std::strlen(text);
    // Copies n bytes, cut to the room left; false when cut.
    auto copy = [&](const char* p, std::size_t n) {
        const std::size_t k = std::min(n, cap - o);
        std::memcpy(out + o, p, k);
        o += k;
        return k == n;
    };
    std::size_t pos = 0;
    while (pos < len && o < cap) {
        std::size_t at = 0;
        std::size_t n = 0;
        // No further sequence: the rest is ordinary text and goes out in one piece.
        if (!vantry_emoji_scan(text, len, pos, &at, &n)) {
            copy(text + pos, len - pos);
            break;
        }
        if (!copy(text + pos, at - pos)) break;
        pos = at + n;
        const int sprite = sprite_for(text + at, n);
        if (sprite < 0) {
            if (!copy(text + at, n)) break;
            continue;
        }
        char enc[4];
        const std::size_t k = encode_bmp(g_emoji_sprites[static_cast<std::size_t>(sprite)].codepoint, enc);
        if (o + k > cap) break;  // a code point is written whole or not at all
        std::memcpy(out + o, enc, k);
        o += k;
    }
    out[o] = '\0';
    return out + o;
}

// Walks the display text one UTF-8 character at a time. A sequence can be longer than the 3 bytes
// of its sprite character, so the plain text may need more room than the display text; a piece
// that does not fit ends the output and is not split.
void emoji_restore(const char* display, char* out, std::size_t out_size) {
    if (out == nullptr || out_size == 0) return;
    out[0] = '\0';
    if (display == nullptr) return;
    const std::size_t cap = out_size - 1;
    const std::size_t len = std::strlen(display);
    const auto* p = reinterpret_cast<const unsigned char*>(display);
    // Only code points from first up to, but not including, end belong to existing sprites; other
    // private-use characters pass through unchanged.
    const std::uint32_t first = kEmojiSpriteBase;
    const std::uint32_t end = kEmojiSpriteBase + static_cast<std::uint32_t>(g_emoji_sprites.size());
    std::size_t o = 0;
    std::size_t i = 0;
    while (i < len) {
        const unsigned char lead = p[i];
        // A stray continuation byte, or a lead byte with too few bytes after it, is copied as a
        // single byte, so the loop always advances and never reads past the end.
        std::size_t take = 1;
        if (lead >= 0xC0 && lead <= 0xDF && len - i >= 2) take = 2;
        if (lead >= 0xE0 && lead <= 0xEF && len - i >= 3) take = 3;
        if (lead >= 0xF0 && lead <= 0xF7 && len - i >= 4) take = 4;
        const char* piece = display + i;
        std::size_t piece_len = take;
        if (take == 3) {
            const std::uint32_t cp = (static_cast<std::uint32_t>(lead & 0x0F) << 12) |
                                     (static_cast<std::uint32_t>(p[i + 1] & 0x3F) << 6) |
                                     static_cast<std::uint32_t>(p[i + 2] & 0x3F);
            if (cp >= first && cp < end) {
                const std::string& key = g_emoji_sprites[cp - first].sequence;
                piece = key.data();
                piece_len = key.size();
            }
        }
        if (o + piece_len > cap) break;
        std::memcpy(out + o, piece, piece_len);
        o += piece_len;
        i += take;
    }
    out[o] = '\0';
}

// Goes back to plain text before converting, so that a sequence completed by a later keystroke is
// scanned as a whole and not as a sprite character plus loose bytes.
int emoji_input_callback(ImGuiInputTextCallbackData* data) {
    if (data == nullptr || data->EventFlag != ImGuiInputTextFlags_CallbackEdit) return 0;
    constexpr std::size_t kBuf = 1024;
    char plain[kBuf];
    char shown[kBuf];
    emoji_restore(data->Buf, plain, sizeof plain);
    emoji_display(plain, shown, sizeof shown);
    const std::size_t shown_len = std::strlen(shown);
    // Unchanged text is left alone, which also leaves the cursor and selection alone. Text that
    // would not fit the field with its terminator stays unconverted.
    if (std::strcmp(shown, data->Buf) == 0 || shown_len >= static_cast<std::size_t>(data->BufSize)) return 0;

    // The cursor goes where the converted text before it ends.
    int cursor = std::clamp(data->CursorPos, 0, data->BufTextLen);
    cursor = std::min(cursor, static_cast<int>(kBuf) - 1);
    char before[kBuf];
    std::memcpy(before, data->Buf, static_cast<std::size_t>(cursor));
    before[cursor] = '\0';
    char before_plain[kBuf];
    char before_shown[kBuf];
    emoji_restore(before, before_plain, sizeof before_plain);
    emoji_display(before_plain, before_shown, sizeof before_shown);
    const int new_cursor = static_cast<int>(std::strlen(before_shown));

    // Deleting and inserting move the cursor themselves, so the computed position has to be set
    // after both.
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, shown);
    data->CursorPos = new_cursor;
    data->SelectionStart = new_cursor;
    data->SelectionEnd = new_cursor;
    return 0;
}

void np_draw_country_flag(const LauncherTheme& th, const char* code) {
    if (code == nullptr || code[0] == '\0' || code[1] == '\0') return;
    const char a = static_cast<char>(std::toupper(static_cast<unsigned char>(code[0])));
    const char b = static_cast<char>(std::toupper(static_cast<unsigned char>(code[1])));
    if (a < 'A' || a > 'Z' || b < 'A' || b > 'Z') return;
    if (vantry_emoji_flags_has(a, b)) {
        // The regional-indicator pair: U+1F1E6 + letter - 'A', 4 bytes each.
        char pair[9];
        // For F the code point is U+1F1EB, which gives the bytes F0 9F 87 AB.
        for (int k = 0; k < 2; ++k) {
            const std::uint32_t cp = 0x1F1E6u + static_cast<std::uint32_t>((k == 0 ? a : b) - 'A');
            pair[k * 4 + 0] = static_cast<char>(0xF0 | (cp >> 18));
            pair[k * 4 + 1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            pair[k * 4 + 2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            pair[k * 4 + 3] = static_cast<char>(0x80 | (cp & 0x3F));
        }
        pair[8] = '\0';
        char shown[32];
        // If no sprite can be made, the pair's own 8 bytes come back, and they fit here too.
        emoji_display(pair, shown, sizeof shown);
        ImGui::TextUnformatted(shown);
        if (ImGui::IsItemHovered()) {
            const char tip[3] = {a, b, '\0'};
            ui_tooltip(tip);
        }
    } else {
        const char label[5] = {'[', a, b, ']', '\0'};
        ImGui::PushStyleColor(ImGuiCol_Text, colour(th.text_dim));
        ImGui::TextUnformatted(label);
        ImGui::PopStyleColor();
    }
    ImGui::SameLine(0.0f, 6.0f);
}

}  // namespace halvex::launcher_ui
