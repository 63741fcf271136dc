/*
 * Draws the outcome of the disc check: a centred headline, a disc picker for sets of two or more,
 * a three-column checklist and, for netplay, a warning text. draw_verdict_block is the way in; on
 * each call it has disc_verdict_of gather the model's fields into a DiscVerdict, which the
 * headline and the checklist read. The selector works on the model directly and runs after that,
 * so a disc picked there reaches the headline and the flags on the next call.
 */
#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "launcher/model/model_api.h"
#include "launcher_ui/frame/ui_state.h"
#include "launcher_ui/setup/setup_windows.h"
#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace {

constexpr const char* kDash = "\xE2\x80\x94";  // U+2014
// A fixed colour, where the other verdicts take theirs from the theme.
constexpr LauncherRgba kFailedRed = {0.945f, 0.322f, 0.322f, 1.0f};
// Icon height in text lines, so the icon grows with the font.
constexpr float kIconScale = 1.35f;
constexpr float kIconGap = 6.0f;

// The icon points at a global texture and is never null; a picture that is not loaded shows in the
// texture's own id and size.
struct Headline {
    const char* text;
    const LauncherTexture* icon;
    LauncherRgba colour;
};

Headline headline_of(const DiscVerdict& v, const LauncherTheme& th) {
    // Tested first, so a verdict number left in the model means nothing until a disc is chosen.
    if (!v.chosen) return {"No disc selected", &g_verdict_none, th.text_dim};
    switch (v.verdict) {
        case 1:
            return {"Disc verified", &g_verdict_ok, th.ok};
        case 2:
            return {"Disc verified (warnings)", &g_verdict_warn, th.warn};
        case 3:
            return {"Disc verification failed", &g_verdict_bad, kFailedRed};
        // Any number other than 1, 2 or 3 lands here. It shares the neutral icon with the case of
        // no disc but has the warning colour.
        default:
            return {"Disc not recognized", &g_verdict_none, th.warn};
    }
}

const char* or_dash(const char* s) {
    return s != nullptr && s[0] != '\0' ? s : kDash;
}

// One checklist row: its label, its value and, with `mark` 0 or 1, the mark.
void checklist_row(const LauncherTheme& th, const char* label, const char* value, int mark) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    text_coloured(th.text_dim, label);
    ImGui::TableSetColumnIndex(1);
    ImGui::TextUnformatted(value);
    probe_last_item("##verdict_value", value);
    ImGui::TableSetColumnIndex(2);
    if (mark >= 0) {
        state_mark(mark != 0, th);
        probe_last_item("##verdict_mark", mark != 0 ? "tick" : "cross");
    }
}

void draw_headline(const DiscVerdict& v, const LauncherTheme& th, float width) {
    const Headline h = headline_of(v, th);
    const char* text = i18n(h.text);
    const float line = ImGui::GetTextLineHeight();
    const float icon_h = kIconScale * line;
    // The height test also guards the division below.
    const bool has_icon = h.icon->id != 0 && h.icon->width > 0 && h.icon->height > 0;
    // Keeps the picture's shape: with a text line of 20 the icon is 27 high, and a 64 by 32
    // texture becomes 54 wide. Without a picture a square of that height is kept free.
    const float icon_w =
        has_icon ? icon_h * static_cast<float>(h.icon->width) / static_cast<float>(h.icon->height) : icon_h;
    const float group = icon_w + kIconGap + ImGui::CalcTextSize(text).x;
    const ImVec2 start = ImGui::GetCursorPos();
    // Centres icon, gap and text as one group: a group of 200 in a width of 400 starts 100 to the
    // right. A group that is too wide starts at the left edge instead of before it.
    const float x = start.x + std::max(0.0f, (width - group) * 0.5f);

    ImGui::SetCursorPos(ImVec2(x, start.y));
    if (has_icon) {
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(h.icon->id)),
                     ImVec2(icon_w, icon_h));
    } else {
        if (v.chosen) {
            ImGui::SetCursorPos(ImVec2(x + (icon_w - line) * 0.5f, start.y + (icon_h - line) * 0.5f));
            state_mark(v.verdict == 1, th);
            probe_last_item("##verdict_headline_mark", v.verdict == 1 ? "tick" : "cross");
        }
        // The mark moved the cursor, so it is set back before the full square is reserved.
        ImGui::SetCursorPos(ImVec2(x, start.y));
        ImGui::Dummy(ImVec2(icon_w, icon_h));
    }
    // Text is lower than the icon, so it is dropped by half the difference: 3.5 pixels for 27
    // against 20.
    ImGui::SetCursorPos(ImVec2(x + icon_w + kIconGap, start.y + (icon_h - line) * 0.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, colour(h.colour));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
    probe_last_item("##verdict_headline", text);
    // Goes on below the icon, the taller of the two, and back at the left edge.
    ImGui::SetCursorPos(ImVec2(start.x, start.y + icon_h));
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
}

void draw_disc_selector(LauncherModel* model, const LauncherTheme& th, float width) {
    const int count = launcher_model_disc_count(model);
    // With one disc or none there is nothing to choose, so not even the caption appears.
    if (count < 2) return;
    text_coloured(th.text_dim, "Disc Selection");
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    const int selected = launcher_model_disc_selected(model);
    // An index outside the list gives an empty preview instead of being passed on to the label
    // lookup.
    const char* preview = selected >= 0 && selected < count ? launcher_model_disc_label(model, selected) : "";
    ImGui::SetNextItemWidth(width);
    const bool open = ImGui::BeginCombo("##disc_selection", preview != nullptr ? preview : "");
    probe_last_item("##disc_selection", preview != nullptr ? preview : "");
    if (open) {
        for (int i = 0; i < count; ++i) {
            // The index goes into the ID, so two discs with the same label remain separate
            // entries.
            ImGui::PushID(i);
            const char* label = launcher_model_disc_label(model, i);
            if (ImGui::Selectable(label != nullptr ? label : "", i == selected))
                launcher_model_select_disc(model, i);
            probe_last_item(label != nullptr ? label : "");
            // Puts keyboard and gamepad focus on the current disc when the list opens.
            if (i == selected) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::Dummy(ImVec2(0.0f, 10.0f));
}

}  // namespace

// Maps the model's general fields to what they mean here: accepted carries the verdict number,
// info_aux the SBI state and aux the track count. The strings are pointers, not copies, so the
// result must not outlive the model's disc data.
DiscVerdict disc_verdict_of(const LauncherModel& m) {
    DiscVerdict v{};
    v.chosen = m.rom_loaded != 0;
    v.verdict = m.disc_info.accepted;
    v.serial = m.disc_info.serial;
    v.region = m.disc_info.region;
    v.iso_ok = m.disc_info.identified != 0;
    v.sbi_state = m.disc_info.info_aux;
    v.track_count = m.disc_info.aux;
    v.tracks_ok = m.disc_info.netplay_ok != 0;
    v.message = m.disc_info.message;
    v.netplay = m.netplay_offered != 0;
    return v;
}

void draw_verdict_block(LauncherModel* model, const LauncherTheme& th, float width) {
    if (model == nullptr) return;
    const DiscVerdict v = disc_verdict_of(*model);
    draw_headline(v, th, width);
    draw_disc_selector(model, th, width);

    // Widens the first column when the translated label needs it: a label 90 wide gives 108, a
    // short one the minimum of 96.
    const float key_w = std::max(96.0f, ImGui::CalcTextSize(i18n("ISO header")).x + 18.0f);
    if (ImGui::BeginTable("verdict_checklist", 3, ImGuiTableFlags_SizingStretchProp, ImVec2(width, 0.0f))) {
        ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, key_w);
        ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 28.0f);
        const int no_mark = -1;
        if (v.chosen) {
            // An empty serial shows a dash and a cross; the region row works the same way.
            checklist_row(th, "Serial", or_dash(v.serial), v.serial[0] != '\0' ? 1 : 0);
            checklist_row(th, "Region", or_dash(v.region), v.region[0] != '\0' ? 1 : 0);
            checklist_row(th, "ISO header", i18n(v.iso_ok ? "OK" : "Mismatch"), v.iso_ok ? 1 : 0);
            // State 2 is a tick, state 1 a cross, and any other state reads N/A with no mark, so a
            // disc without an SBI state does not look failed.
            const char* sbi = v.sbi_state == 2 ? "OK" : v.sbi_state == 1 ? "Missing" : "N/A";
            checklist_row(th, "SBI File", i18n(sbi),
                          v.sbi_state == 1 || v.sbi_state == 2 ? (v.sbi_state == 2 ? 1 : 0) : no_mark);
            // Shown only with netplay, and only if there is a count or a message to report. With a
            // count of 0 and a message, the row has a dash and the mark still follows tracks_ok.
            if (v.netplay && (v.track_count > 0 || v.message[0] != '\0')) {
                char tracks[16];
                std::snprintf(tracks, sizeof tracks, "%d", v.track_count);
                checklist_row(th, "Tracks", v.track_count > 0 ? tracks : kDash, v.tracks_ok ? 1 : 0);
            }
        } else {
            // The same four labels without marks, so the table keeps its shape until a disc is
            // chosen.
            checklist_row(th, "Serial", kDash, no_mark);
            checklist_row(th, "Region", kDash, no_mark);
            checklist_row(th, "ISO header", kDash, no_mark);
            checklist_row(th, "SBI File", kDash, no_mark);
        }
        ImGui::EndTable();
    }
    if (v.netplay && v.chosen && v.message[0] != '\0' && !v.tracks_ok) {
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        text_wrapped_coloured(th.warn, v.message, width);
    }
}

}  // namespace halvex::launcher_ui
