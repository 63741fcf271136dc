/*
 * Provides the launcher's shared drawing helpers: asset paths, custom-drawn controls, fitted text
 * and images, and thin wrappers over ImGui widgets. Custom controls paint into the window's draw
 * list, which takes no layout space, so each also submits an invisible button or a dummy of the
 * right size. The interactive helpers note their item with the probe straight after submitting it,
 * while ImGui's last-item data still describes it. Colours come from the current theme, or from a
 * fallback when none is set.
 */
#include "launcher_ui/widgets/widgets.h"

#include <SDL.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "launcher_ui/frame/ui_state.h"
#include "launcher_ui/widgets/item_probe.h"

namespace halvex::launcher_ui {

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";  // U+2026
constexpr std::size_t kEllipsisBytes = 3;
// Candidates of elide_left are built in a buffer of this size.
constexpr std::size_t kElideBuffer = 320;

bool s_base_overridden = false;
std::string s_base_override;

bool is_slash(char c) {
    return c == '/' || c == '\\';
}

// Accepts a leading slash of either kind or a drive such as "C:/"; "C:x" counts as relative. The
// cast keeps isalpha defined for bytes above 0x7F.
bool absolute_path(const std::string& p) {
    if (!p.empty() && is_slash(p[0])) return true;
    return p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' && is_slash(p[2]);
}

std::string forward_slashes(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

std::string base_path() {
    if (s_base_overridden) return forward_slashes(s_base_override);
    char* base = SDL_GetBasePath();
    std::string result = base != nullptr ? base : "";
    // SDL allocates the base path, so it is released here after being copied. If SDL has none, the
    // result is empty and asset paths stay relative.
    SDL_free(base);
    return forward_slashes(result);
}

// UTF-8 continuation bytes have 10 as their top two bits.
bool continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Copies at most size - 1 bytes of text, never ending inside a UTF-8 sequence.
void copy_utf8(const char* text, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return;
    std::size_t n = std::strlen(text);
    if (n > size - 1) {
        // Backs up to the start of the character that would be cut. For "ab" plus a three-byte
        // character and a size of 5, n goes from 4 to 2 and only "ab" is copied.
        n = size - 1;
        while (n > 0 && continuation(text[n])) --n;
    }
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// GetColorU32 also applies the style's alpha, so anything drawn inside a disabled scope fades with
// it.
ImU32 col32(const LauncherRgba& c, float alpha_scale = 1.0f) {
    return ImGui::GetColorU32(colour(c, alpha_scale));
}

// The fallback is built once, on first use, so helpers can draw before g_th is set.
const LauncherTheme& theme_or_default() {
    static const LauncherTheme fallback = [] {
        LauncherTheme t{};
        launcher_theme_for_platform(nullptr, &t);
        return t;
    }();
    return g_th != nullptr ? *g_th : fallback;
}

}  // namespace

std::string asset(const char* path) {
    std::string p = forward_slashes(path != nullptr ? path : "");
    if (absolute_path(p)) return p;
    std::string base = base_path();
    if (!base.empty() && !p.empty() && base.back() != '/') base += '/';
    return base + p;
}

// The flag keeps an empty base apart from no override: "" makes asset("a.png") return "a.png",
// while null goes back to SDL's base path.
void set_asset_base(const char* base) {
    s_base_overridden = base != nullptr;
    s_base_override = base != nullptr ? base : "";
}

ImVec4 colour(const LauncherRgba& c) {
    return ImVec4(c.r, c.g, c.b, c.a);
}

ImVec4 colour(const LauncherRgba& c, float alpha_scale) {
    return ImVec4(c.r, c.g, c.b, c.a * alpha_scale);
}

// Uses an invisible button for input and paints everything else over its rectangle. The disabled
// scope stays open until the last draw call so the whole button is dimmed, and every path must
// reach EndDisabled.
bool neon_cta(const char* id, const char* label, const ImVec2& size, bool enabled, bool arrow) {
    const LauncherTheme& th = theme_or_default();
    const float r = th.control_rounding;
    if (!enabled) ImGui::BeginDisabled();
    const bool pressed = ImGui::InvisibleButton(id, size);
    const bool hovered = enabled && ImGui::IsItemHovered();
    // The focus ring shows only while ImGui's navigation highlight is on, so a mouse click alone
    // does not bring it up.
    const bool focused = ImGui::IsItemFocused() && !GImGui->NavDisableHighlight;
    probe_last_item(id, label);
    const ImVec2 a = ImGui::GetItemRectMin();
    const ImVec2 b = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();

    // Glow: six layers, the innermost the strongest.
    const float k = hovered ? 0.16f : 0.1f;
    // Drawn from the outside in: without hover, layer 6 reaches 12 pixels out at alpha 0.1 / 6,
    // and layer 1 reaches 2 pixels at 0.1.
    for (int n = 6; n >= 1; --n) {
        const float grow = 2.0f * static_cast<float>(n);
        const float alpha = static_cast<float>(7 - n) * k / 6.0f;
        dl->AddRectFilled(ImVec2(a.x - grow, a.y - grow), ImVec2(b.x + grow, b.y + grow),
                          col32(th.accent, alpha), r + grow);
    }
    // Body: the dim accent, then a gradient from the accent down to it.
    dl->AddRectFilled(a, b, col32(th.accent_dim), r);
    dl->PushClipRect(a, b, true);
    const ImU32 top = col32(th.accent);
    const ImU32 bottom = col32(th.accent_dim);
    dl->AddRectFilledMultiColor(a, b, top, top, bottom, bottom);
    dl->PopClipRect();
    dl->AddRect(a, b, col32(th.accent, hovered ? 0.9f : 0.5f), r, 0, 1.0f);
    if (focused) {
        dl->AddRect(ImVec2(a.x - 2.0f, a.y - 2.0f), ImVec2(b.x + 2.0f, b.y + 2.0f), col32(th.focus), r + 2.0f,
                    0, th.focus_thickness);
    }

    // Content: arrow and label as one centred group.
    const char* label_end = ImGui::FindRenderedTextEnd(label);
    const ImVec2 text = ImGui::CalcTextSize(label, label_end);
    constexpr float kArrowW = 11.0f;
    constexpr float kArrowGap = 10.0f;
    const float group_w = text.x + (arrow ? kArrowW + kArrowGap : 0.0f);
    // With text 100 wide, an arrow and a 221 wide button, the group is 121 wide: the arrow starts
    // 50 pixels in and the label 71.
    float x = a.x + (size.x - group_w) * 0.5f;
    const float cy = (a.y + b.y) * 0.5f;
    const ImU32 ink = col32(th.on_accent);
    if (arrow) {
        const float h = 1.1f * kArrowW;
        dl->AddTriangleFilled(ImVec2(x, cy - h * 0.5f), ImVec2(x + kArrowW, cy), ImVec2(x, cy + h * 0.5f),
                              ink);
        x += kArrowW + kArrowGap;
    }
    dl->AddText(ImVec2(x, cy - text.y * 0.5f), ink, label, label_end);
    if (!enabled) ImGui::EndDisabled();
    return enabled && pressed;
}

// The points are fractions of the line height, so the mark scales with the font. The closing dummy
// reserves a square of that height, letting the caller continue beside it.
void state_mark(bool ok, const LauncherTheme& theme) {
    const float h = ImGui::GetTextLineHeight();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    auto at = [&](float fx, float fy) { return ImVec2(p.x + fx * h, p.y + fy * h); };
    if (ok) {
        const ImVec2 tick[3] = {at(0.16f, 0.5f), at(0.4f, 0.76f), at(0.84f, 0.24f)};
        dl->AddPolyline(tick, 3, col32(theme.ok), 0, 2.0f);
    } else {
        const ImU32 c = col32(theme.warn);
        dl->AddLine(at(0.22f, 0.26f), at(0.78f, 0.74f), c, 2.0f);
        dl->AddLine(at(0.22f, 0.74f), at(0.78f, 0.26f), c, 2.0f);
    }
    ImGui::Dummy(ImVec2(h, h));
}

// Expects ASCII text, since each byte is measured and drawn as a character of its own. A null text
// still draws the bar.
void eyebrow_tracked(const char* text) {
    const LauncherTheme& th = theme_or_default();
    const float h = ImGui::GetTextLineHeight();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 c = col32(th.link);
    dl->AddRectFilled(ImVec2(p.x, p.y + 0.12f * h), ImVec2(p.x + 3.0f, p.y + 0.9f * h), c, 1.5f);
    float x = p.x + 10.0f;
    constexpr float kTracking = 2.2f;
    for (const char* s = text != nullptr ? text : ""; *s != '\0'; ++s) {
        dl->AddText(ImVec2(x, p.y), c, s, s + 1);
        x += ImGui::CalcTextSize(s, s + 1).x + kTracking;
    }
    // Reserves the width actually used, including the 10 pixel indent and the tracking after the
    // last letter.
    ImGui::Dummy(ImVec2(x - p.x, h));
    ImGui::Spacing();
}

void elide_left(const char* text, float width, char* out, std::size_t out_size) {
    if (out == nullptr || out_size == 0) return;
    const char* t = text != nullptr ? text : "";
    if (ImGui::CalcTextSize(t).x <= width) {
        copy_utf8(t, out, out_size);
        return;
    }
    // "…" and the text from its 2nd character on, then its 3rd, ...: the first
    // candidate that fits wins. Tails too long for the candidate buffer are
    // skipped rather than cut, so a candidate is always a true tail.
    const std::size_t len = std::strlen(t);
    char candidate[kElideBuffer];
    for (std::size_t start = 1; start < len; ++start) {
        // Starting here would split a UTF-8 character, so only character starts are tried.
        if (continuation(t[start])) continue;
        const std::size_t tail = len - start;
        // The largest tail allowed is 316 bytes: 3 for the ellipsis, 316 and the terminator fill
        // the 320 exactly. A 400 byte text is therefore first tried from byte 84.
        if (kEllipsisBytes + tail >= kElideBuffer) continue;
        std::memcpy(candidate, kEllipsis, kEllipsisBytes);
        std::memcpy(candidate + kEllipsisBytes, t + start, tail + 1);
        if (ImGui::CalcTextSize(candidate).x <= width) {
            copy_utf8(candidate, out, out_size);
            return;
        }
    }
    // Nothing fitted, so the ellipsis stands alone even if it is wider than `width`.
    copy_utf8(kEllipsis, out, out_size);
}

void image_fit(const LauncherTexture& texture, float box_w, float box_h) {
    // Without a usable texture the whole box is reserved; this test also keeps zero sizes out of
    // the divisions below.
    if (texture.id == 0 || texture.width <= 0 || texture.height <= 0) {
        ImGui::Dummy(ImVec2(box_w, box_h));
        return;
    }
    // The smaller ratio keeps the aspect and fits both sides: 200x100 in a 100x100 box gives 0.5
    // and draws 100x50. Small images are enlarged the same way.
    const float s =
        std::min(box_w / static_cast<float>(texture.width), box_h / static_cast<float>(texture.height));
    const ImTextureID id = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture.id));
    ImGui::Image(id, ImVec2(static_cast<float>(texture.width) * s, static_cast<float>(texture.height) * s));
}

bool ui_button(const char* label, const ImVec2& size) {
    const bool pressed = ImGui::Button(label, size);
    probe_last_item(label);
    return pressed;
}

bool ui_checkbox(const char* label, bool* value) {
    const bool changed = ImGui::Checkbox(label, value);
    probe_last_item(label);
    return changed;
}

// The probe attaches the text to the item it noted last, so call this before another item is
// noted.
void ui_tooltip(const char* text) {
    if (text == nullptr) return;
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(text);
    ImGui::EndTooltip();
    probe_tooltip(text);
}

void ui_tooltip_on_hover(const char* text) {
    // Disabled items count as hovered here, so a greyed-out control can still show its tooltip.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ui_tooltip(text);
}

}  // namespace halvex::launcher_ui
