/*
 * Draws the save panel in one of two forms: a plain save row, or one or two memory card slots when
 * the profile's save media is memory cards. panel_save_draw picks the form, works out the columns
 * and wraps each slot in two child windows; draw_memcard_slot draws the slot and sends toggles and
 * picked paths to the model. Both read the shared flag g_save_fill_h, which is cleared once the
 * panel is drawn, so the page sets it anew for each frame.
 */
#include "launcher_ui/panels/save_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "launcher/model/model_api.h"
#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/frame/ui_state.h"
#include "launcher_ui/panels/panel_registry.h"
#include "launcher_ui/panels/save_row.h"
#include "launcher_ui/pickers/pick_request.h"
#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace {

constexpr int kMemoryCardMedia = 2;
// A memory card's picture is 37 wide for 41 high.
constexpr float kPictureAspect = 37.0f / 41.0f;
constexpr float kPictureHeight = 108.0f;
constexpr float kFillPictureMin = 92.0f;
constexpr float kFillPictureMax = 200.0f;
// This is 41 / 37, the inverse of kPictureAspect, and turns a picture width into its height.
constexpr float kFillPictureScale = 1.1081081f;
constexpr float kFillMinHeight = 180.0f;
constexpr float kTextColumnGap = 14.0f;
constexpr float kBlockMax = 18.0f;
// kStripSlack is 14 times this value and has to change with it.
constexpr float kBlockGap = 4.0f;
constexpr float kStripSlack = 56.0f;  // the 14 gaps between the 15 blocks
constexpr float kButtonHeight = 32.0f;
constexpr float kDisabledAlpha = 0.4f;
constexpr std::size_t kCardNameBytes = 39;

bool continuation(char c) {
    // In UTF-8 the bytes after a character's first have 10 as their top two bits.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The file-name part of a path, cut to 39 bytes on a character boundary.
void card_name(const char* path, char* out, std::size_t size) {
    // Both kinds of slash count as separators. A path that is empty or ends in one gives an empty
    // name, which the caller replaces.
    const char* base = path;
    for (const char* s = path; *s != '\0'; ++s)
        if (*s == '/' || *s == '\\') base = s + 1;
    std::size_t n = std::min(std::strlen(base), std::min(kCardNameBytes, size - 1));
    // When the cut falls inside a character, it moves back to that character's first byte. With a
    // two-byte character at bytes 38 and 39, base[39] is a continuation byte, so the name ends
    // after 38 bytes.
    if (n < std::strlen(base))
        while (n > 0 && continuation(base[n])) --n;
    std::memcpy(out, base, n);
    out[n] = '\0';
}

int used_blocks(uint16_t mask) {
    int used = 0;
    // Counts only the bits that stand for blocks: a mask of 0x0007 gives 3, and higher bits are
    // ignored.
    for (int i = 0; i < kMemcardBlocks; ++i) used += (mask >> i) & 1;
    return used;
}

// The text, noted for the test harness under `id`.
void probed_text(const char* id, const char* s) {
    ImGui::TextUnformatted(s);
    probe_last_item(id, s);
}

void block_strip(const LauncherTheme& th, uint16_t mask) {
    const float avail = ImGui::GetContentRegionAvail().x;
    // Blocks shrink to fit the width: 326 gives (326 - 56) / 15 = 18, the maximum, and 296 gives
    // 16. Below 56 the size stays at 0 instead of turning negative.
    const float b =
        std::max(0.0f, std::min(kBlockMax, (avail - kStripSlack) / static_cast<float>(kMemcardBlocks)));
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (int i = 0; i < kMemcardBlocks; ++i) {
        const ImVec2 a(p.x + static_cast<float>(i) * (b + kBlockGap), p.y);
        const ImVec2 z(a.x + b, a.y + b);
        const bool lit = ((mask >> i) & 1) != 0;
        dl->AddRectFilled(a, z, ImGui::GetColorU32(colour(lit ? th.accent : th.control)), 3.0f);
        dl->AddRect(a, z, ImGui::GetColorU32(colour(th.border)), 3.0f, 0, 1.0f);
    }
    // The rectangles bypass the layout, so this reserves their space: 15 * 18 + 56 = 326 at full
    // size.
    ImGui::Dummy(ImVec2(static_cast<float>(kMemcardBlocks) * b + kStripSlack, b));
    probe_last_item("##memcard_strip", "memcard_strip");
}

}  // namespace

// Takes a non-null model and a slot within the memory card arrays; panel_save_draw sees to both.
void draw_memcard_slot(LauncherModel* model, const LauncherTheme& th, int slot) {
    ImGui::PushID(slot);
    const bool enabled = model->settings.memcard_enabled[slot] != 0;
    const uint16_t mask = launcher_model_memcard_blocks_used(model, slot);
    const int used = used_blocks(mask);
    const ImVec2 start = ImGui::GetCursorPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();

    float pic_h = kPictureHeight;
    if (g_save_fill_h) {
        // The picture takes about half the width, while 110 pixels of height stay for the rest of
        // the card. An area of 300 by 400 gives min(166, 290) = 166. The lower limit is applied
        // last, so it wins when the space is short.
        pic_h = std::min(kFillPictureScale * avail.x * 0.5f, avail.y - 110.0f);
        pic_h = std::min(pic_h, kFillPictureMax);
        if (pic_h < kFillPictureMin) pic_h = kFillPictureMin;
    }
    float pic_w = pic_h * kPictureAspect;
    if (g_memcard.id != 0 && g_memcard.width > 0 && g_memcard.height > 0) {
        // A loaded texture sets the width from its own proportions. Without one, the default width
        // still leaves room, so the text column has a place to start.
        pic_w = static_cast<float>(g_memcard.width) * pic_h / static_cast<float>(g_memcard.height);
        image_fit(g_memcard, pic_w, pic_h);
    }

    // Text column: switch, name, block count.
    const float tx = start.x + pic_w + kTextColumnGap;
    ImGui::SetCursorPos(ImVec2(tx, start.y));
    bool on = enabled;
    // The state was read before the click, so colours and fade follow a toggle one frame later.
    if (ui_checkbox(i18n("Enabled"), &on)) launcher_model_toggle_memcard(model, slot);
    const float name_y = start.y + ImGui::GetFrameHeight() + 10.0f;
    ImGui::SetCursorPos(ImVec2(tx, name_y));
    char name[64];
    card_name(model->settings.memcard_path[slot], name, sizeof name);
    // A slot without a file name shows its number counted from 1, so slot 0 reads "Memory Card 1".
    if (name[0] == '\0') std::snprintf(name, sizeof name, "%s %d", i18n("Memory Card"), slot + 1);
    ImGui::PushStyleColor(ImGuiCol_Text, colour(enabled ? th.accent : th.text_dim));
    probed_text("##memcard_name", name);
    ImGui::PopStyleColor();
    ImGui::SetCursorPos(ImVec2(tx, name_y + ImGui::GetTextLineHeight() + 6.0f));
    char count[32];
    std::snprintf(count, sizeof count, "%d / 15", used);
    ImGui::PushStyleColor(ImGuiCol_Text, colour(th.text_dim));
    probed_text("##memcard_used", count);
    ImGui::PopStyleColor();

    // The rest of the card fades with a disabled slot.
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * (enabled ? 1.0f : kDisabledAlpha));
    // The text column left the cursor at the right; this returns to the left edge, below the
    // picture.
    ImGui::SetCursorPos(ImVec2(start.x, start.y + pic_h + kTextColumnGap));
    block_strip(th, mask);
    // In fill mode the spacer pushes the buttons to the bottom and keeps 32 for their height: with
    // 100 left it is 68, and never under 16.
    const float spacer = g_save_fill_h ? std::max(16.0f, ImGui::GetContentRegionAvail().y - 32.0f) : 16.0f;
    ImGui::Dummy(ImVec2(0.0f, spacer));

    const float bw = std::max(1.0f, (ImGui::GetContentRegionAvail().x - th.item_gap) * 0.5f);
    if (ui_button(i18n("Browse"), ImVec2(bw, kButtonHeight))) {
        // The callback captures the model pointer and the slot by value, so the model has to
        // outlive the pick. A null path leaves the slot as it was.
        ui_pick_file(model, "Select memory card image", {"*.mcd", "*.mcr", "*.mc"},
                     "PS1 memory card (.mcd .mcr .mc)", [model, slot](const char* path) {
                         if (path != nullptr) launcher_model_set_memcard_path(model, slot, path);
                     });
    }
    ImGui::SameLine(0.0f, th.item_gap);
    if (ui_button(i18n("New"), ImVec2(bw, kButtonHeight))) {
        PickRequest request;
        // A save request lets the user name a file that does not exist yet, and its path goes to
        // launcher_model_new_memcard instead of the call that sets an existing card.
        request.kind = kPickSaveFile;
        request.title = "Create new memory card";
        request.patterns = {"*.mcd", "*.mcr", "*.mc"};
        request.description = "PS1 memory card (.mcd)";
        request.on_pick = [model, slot](const char* path) {
            if (path != nullptr) launcher_model_new_memcard(model, slot, path);
        };
        ui_pick(model, std::move(request));
    }
    // Ends the fade, which only changes the look: Browse and New still respond for a disabled
    // slot.
    ImGui::PopStyleVar();
    ImGui::PopID();
}

void panel_save_draw(LauncherModel* model, const LauncherTheme* theme) {
    if (model == nullptr || theme == nullptr) return;
    const LauncherTheme& th = *theme;
    const SystemProfile* prof = model->profile;
    // A missing profile also lands here, so everything below can use prof freely.
    if (prof == nullptr || prof->save_panel != kMemoryCardMedia) {
        compat::begin_auto_height_child("save", 0.0f, true);
        eyebrow_tracked(i18n("SAVES"));
        draw_save_row(model, th);
        compat::end_auto_height_child();
        g_save_fill_h = false;
        return;
    }

    // A slot count other than 1 or 2 is treated as 2, which keeps the slot index at 0 or 1.
    const int slots = prof->save_slots == 1 || prof->save_slots == 2 ? prof->save_slots : 2;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float g = th.item_gap;
    // One gap is added because two cards have a single gap between them; the clamp never allows
    // more columns than slots.
    const int columns = std::clamp(static_cast<int>((avail.x + g) / (g + kMemcardCardWidth)), 1, slots);
    // Two columns are only chosen when both fit at full width; a single card shrinks with a narrow
    // panel.
    const float card_w = columns == 2 ? kMemcardCardWidth : std::min(avail.x, kMemcardCardWidth);
    // Fill mode: the cards take the column's height when there is room.
    if (g_save_fill_h) g_save_fill_h = avail.y > kFillMinHeight;
    // The height test is written back to the shared flag because draw_memcard_slot reads it too,
    // and its spacer has to match the kind of child opened here.
    const bool fill = g_save_fill_h;

    for (int slot = 0; slot < slots; ++slot) {
        if (slot > 0) {
            if (columns == 2) {
                ImGui::SameLine(0.0f, g);
            } else {
                ImGui::Dummy(ImVec2(0.0f, g));
            }
        }
        char outer[16];
        char inner[16];
        std::snprintf(outer, sizeof outer, "mcc%d", slot);
        std::snprintf(inner, sizeof inner, "mcp%d", slot);
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
        if (fill) {
            // The outer child fixes the height and the inner one fills it. Auto-height children
            // would not do here, since the slot sizes its picture and spacer from the height that
            // is left.
            ImGui::BeginChild(outer, ImVec2(card_w, avail.y), false);
            ImGui::BeginChild(inner, ImVec2(0.0f, 0.0f), true,
                              ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
            draw_memcard_slot(model, th, slot);
            ImGui::EndChild();
            ImGui::EndChild();
        } else {
            compat::begin_auto_height_child(outer, card_w, false);
            compat::begin_auto_height_child(inner, 0.0f, true);
            draw_memcard_slot(model, th, slot);
            compat::end_auto_height_child();
            compat::end_auto_height_child();
        }
        ImGui::PopStyleColor();
    }
    g_save_fill_h = false;
}

}  // namespace halvex::launcher_ui
