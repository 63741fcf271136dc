/*
 * Draws the dashboard's game panel from top to bottom: art, status, metadata, browse buttons, last
 * error, patch offer and save rows. The art's height depends on what stands below it, which is
 * only known once drawn, so each frame stores that height in ImGui's window storage and the next
 * frame sizes the art from it. Choosing a file only opens a request; its callback later passes the
 * path to the model, and the following frames show the result. The request builders at the end
 * also serve callers outside this panel.
 */
#include "launcher_ui/panels/game_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/model/model_api.h"
#include "launcher/pickers/file_pickers.h"
#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/frame/ui_state.h"
#include "launcher_ui/panels/panel_registry.h"
#include "launcher_ui/panels/save_row.h"
#include "launcher_ui/pickers/builtin_picker.h"
#include "launcher_ui/setup/setup_windows.h"
#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"
#include "platform/env_catalogue.h"

namespace halvex::launcher_ui {

namespace {

// Estimates in pixels of the room needed below the art. They count only until a drawn frame has
// stored the measured height.
constexpr float kReserveRom = 198.0f;
constexpr float kReserveDisc = 318.0f;
constexpr float kReserveDiscList = 62.0f;
constexpr float kReserveSaveRow = 96.0f;
constexpr float kReserveMsu1 = 198.0f;
// Both label limits leave out the terminator, hence the + 1 where the buffers are declared.
constexpr std::size_t kBrowseLabelChars = 47;
constexpr std::size_t kBuiltinLabelChars = 63;
constexpr float kMarkGap = 6.0f;

bool non_empty(const char* s) {
    return s != nullptr && s[0] != '\0';
}

// Null, empty, missing and folder paths all give false. The error_code overload makes a failed
// file system query a plain false instead of an exception.
bool is_file(const char* path) {
    std::error_code ec;
    return non_empty(path) && std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}

const char* noun_of(const LauncherModel* m) {
    return non_empty(m->media_noun) ? m->media_noun : "ROM";
}

bool disc_media(const LauncherModel* m) {
    return m->profile != nullptr && m->profile->disc_media == 1;
}

bool has_password_row(const LauncherModel* m) {
    return non_empty(m->password_file) || non_empty(m->password_text_file);
}

ImU32 col32(const LauncherRgba& c) {
    return ImGui::GetColorU32(colour(c));
}

void gap(float px) {
    ImGui::Dummy(ImVec2(0.0f, px));
}

// The disc number the browse button names, or 0 when none applies.
int browse_disc_number(LauncherModel* m) {
    // A title with a single disc needs no number on its button.
    if (launcher_model_disc_count(m) < 2) return 0;
    const int n = launcher_model_disc_number(m, launcher_model_disc_selected(m));
    return n > 0 ? n : 0;
}

// The profile's pattern list, when it has one.
void profile_patterns(const LauncherModel* m, const char* const** patterns, int* count,
                      const char** description) {
    *patterns = nullptr;
    *count = 0;
    *description = nullptr;
    const SystemProfile* p = m->profile;
    // Leaves the outputs at null and zero, which the callers take as no filter patterns. On
    // success they point into the profile's own data, so nothing is to be freed.
    if (p == nullptr || p->rom_patterns == nullptr || p->rom_pattern_count <= 0) return;
    *patterns = p->rom_patterns;
    *count = p->rom_pattern_count;
    *description = p->picker_label;
}

// Turns a pick into a ROM change. The bare model pointer is captured, so the model must live until
// the request is answered; a null path means no choice and changes nothing.
PickCallback set_rom_handler(LauncherModel* model) {
    return [model](const char* path) {
        if (path != nullptr) launcher_model_set_rom(model, path);
    };
}

// The drawn stand-in for missing box art: a cartridge in a rounded box.
void draw_cartridge_art(const LauncherTheme& th, float w, float h) {
    // The box is at most 0.72 times as wide as it is high, and centred: in 300 by 200 it is 144
    // wide and starts 78 pixels in.
    const float u = std::min(w, 0.72f * h);
    const ImVec2 cur = ImGui::GetCursorScreenPos();
    const ImVec2 a(cur.x + (w - u) * 0.5f, cur.y);
    const ImVec2 b(a.x + u, a.y + h);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a, b, col32(th.panel_alt), 6.0f);
    dl->AddRect(a, b, col32(th.border), 6.0f, 0, 1.0f);

    // The cartridge's sizes are fractions of the box width, so the drawing keeps its proportions
    // at any art height.
    const float cart_w = 0.52f * u;
    const float cart_h = 1.04f * cart_w;
    const ImVec2 c0(a.x + (u - cart_w) * 0.5f, a.y + (h - cart_h) * 0.5f);
    const ImVec2 c1(c0.x + cart_w, c0.y + cart_h);
    dl->AddRectFilled(c0, c1, col32(th.accent_dim), 0.1f * cart_w);
    // Three ridges that stick out a little above the body. Each is 0.12 wide, so the last ends at
    // 0.8 and the margins left and right are both 0.2.
    for (const float at : {0.2f, 0.44f, 0.68f}) {
        const ImVec2 t0(c0.x + at * cart_w, c0.y - 0.05f * cart_h);
        const ImVec2 t1(t0.x + 0.12f * cart_w, c0.y + 0.1f * cart_h);
        dl->AddRectFilled(t0, t1, col32(th.accent), 0.03f * cart_w);
    }
    const ImVec2 l0(c0.x + 0.16f * cart_w, c0.y + 0.3f * cart_h);
    const ImVec2 l1(c1.x - 0.16f * cart_w, c1.y - 0.16f * cart_h);
    dl->AddRectFilled(l0, l1, col32(th.panel), 0.04f * cart_w);
    // Draw list calls take no room in the layout, so the Dummy reserves the box for the rows that
    // follow.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (w - u) * 0.5f);
    ImGui::Dummy(ImVec2(u, h));
}

void draw_art(const LauncherTheme& th, float w, float h) {
    // No texture, or one without a size, falls back to the drawing. This also keeps zero out of
    // the divisions below.
    if (g_boxart.id == 0 || g_boxart.width <= 0 || g_boxart.height <= 0) {
        draw_cartridge_art(th, w, h);
        return;
    }
    const float tw = static_cast<float>(g_boxart.width);
    const float tht = static_cast<float>(g_boxart.height);
    // Fits the image to the height first, then to the width if that is too wide, keeping its
    // proportions. A 600 by 800 image in 200 by 300 would be 225 wide, so it becomes 200 by about
    // 267.
    float dw = tw * h / tht;
    float dh = h;
    if (dw > w) {
        dw = w;
        dh = tht * w / tw;
    }
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (w - dw) * 0.5f);
    // Read after the cursor has been moved, since the image and its border are drawn at this
    // screen position.
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImTextureID id = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(g_boxart.id));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddImageRounded(id, p, ImVec2(p.x + dw, p.y + dh), ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, 4.0f);
    dl->AddRect(p, ImVec2(p.x + dw, p.y + dh), col32(th.border), 4.0f, 0, 1.0f);
    ImGui::Dummy(ImVec2(dw, dh));
}

// "ROM verified" and its mark, centred as one unit.
void draw_rom_status(LauncherModel* m, const LauncherTheme& th, float w) {
    const char* noun = i18n(noun_of(m));
    char line[64];
    bool ok = false;
    // Verification is asked for only once something is loaded. Only a verified image gets the ok
    // mark and colour; the other two states share the warning colour.
    if (!m->rom_loaded) {
        std::snprintf(line, sizeof line, "No %s loaded", noun);
    } else if (launcher_model_rom_verified(m)) {
        std::snprintf(line, sizeof line, "%s verified", noun);
        ok = true;
    } else {
        std::snprintf(line, sizeof line, "%s not recognized", noun);
    }
    const float mark = ImGui::GetTextLineHeight();
    // Mark, gap and text are measured together, so the pair is centred rather than the text alone.
    // A line wider than the panel starts at the left edge.
    const float unit = mark + kMarkGap + ImGui::CalcTextSize(line).x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (w - unit) * 0.5f));
    state_mark(ok, th);
    ImGui::SameLine(0.0f, kMarkGap);
    ImGui::PushStyleColor(ImGuiCol_Text, colour(ok ? th.ok : th.warn));
    ImGui::TextUnformatted(line);
    ImGui::PopStyleColor();
    probe_last_item("##game_status", line);
}

// Must be called between BeginTable and EndTable. The key also forms the probe name, as in
// ##meta_File, so two rows of one table need different keys.
void draw_meta_row(const LauncherTheme& th, const char* key, const char* value) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    text_coloured(th.text_dim, key);
    ImGui::TableSetColumnIndex(1);
    ImGui::TextUnformatted(value != nullptr ? value : "");
    probe_last_item((std::string("##meta_") + key).c_str(), value != nullptr ? value : "");
}

void draw_meta_table(LauncherModel* m, const LauncherTheme& th, bool with_region) {
    // When BeginTable returns false, EndTable must not be called.
    if (!ImGui::BeginTable("meta", 2, ImGuiTableFlags_SizingStretchProp)) return;
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 76.0f);
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    if (with_region && non_empty(m->subtitle)) draw_meta_row(th, "Region", m->subtitle);
    draw_meta_row(th, "File", m->rom_name);
    ImGui::EndTable();
}

void draw_browse_buttons(LauncherModel* m, const LauncherTheme& th, float w) {
    const char* noun = i18n(noun_of(m));
    const char* const* patterns = nullptr;
    int count = 0;
    const char* description = nullptr;
    profile_patterns(m, &patterns, &count, &description);

    char label[kBrowseLabelChars + 1];
    game_browse_label(m, label, sizeof label);
    if (ui_button(label, ImVec2(w, 34.0f))) {
        char title[128];
        const int disc = browse_disc_number(m);
        // A numbered disc takes precedence in the title, which then leaves out the SBI mention.
        if (disc > 0)
            std::snprintf(title, sizeof title, "Select %s %d", noun, disc);
        else
            std::snprintf(title, sizeof title, "Select %s%s", noun, m->sbi_cb != nullptr ? " / SBI" : "");
        request_rom_picker(m, title, patterns, count, description, false);
    }

    const char* note = nullptr;
    // A picker that has failed is reported ahead of one that was not found. With neither, the
    // function ends here and the built-in button is not shown.
    if (g_native_picker_failed)
        note = "The desktop file picker could not run.";
    else if (!launcher_native_file_picker_available())
        note = "No desktop file picker (zenity/kdialog) found.";
    if (note == nullptr) return;
    text_wrapped_coloured(th.text_dim, note);
    probe_last_item("##picker_note", i18n(note));
    char builtin[kBuiltinLabelChars + 1];
    std::snprintf(builtin, sizeof builtin, "%s %s (built-in)", i18n("Browse For"), noun);
    if (ui_button(builtin, ImVec2(w, 28.0f))) {
        // Built here rather than by rom_pick_request, so no start path is set, and it goes
        // straight to the built-in picker instead of through ui_pick.
        PickRequest request;
        request.kind = kPickOpenFile;
        char title[128];
        std::snprintf(title, sizeof title, "Select %s", noun);
        request.title = title;
        for (int i = 0; i < count; ++i) {
            if (patterns[i] != nullptr) request.patterns.emplace_back(patterns[i]);
        }
        if (description != nullptr) request.description = description;
        request.on_pick = set_rom_handler(m);
        open_builtin_picker(m, std::move(request));
    }
}

// Shown for as long as the model keeps msu1_patch_offered set; the two buttons only report the
// choice to the model.
void draw_msu1_offer(LauncherModel* m, const LauncherTheme& th) {
    gap(10.0f);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, colour(th.panel_alt));
    ImGui::PushStyleColor(ImGuiCol_Border, colour(th.warn));
    compat::begin_auto_height_child("msu1_patch_block", 0.0f, true,
                                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    text_coloured(th.warn, "MSU-1 patch available");
    text_wrapped_coloured(
        th.text_dim,
        non_empty(m->msu1_help_text)
            ? m->msu1_help_text
            : "An MSU-1 patch exists for this game. Patch a copy beside your ROM (the original is "
              "never modified)?");
    gap(8.0f);
    const float w = ImGui::GetContentRegionAvail().x;
    if (ui_button(i18n("Patch ROM"), ImVec2(w, 32.0f))) launcher_model_apply_msu1_patch(m);
    gap(th.gap_small);
    if (ui_button(i18n("Skip (Play Unpatched)"), ImVec2(w, 32.0f))) launcher_model_skip_msu1_patch(m);
    compat::end_auto_height_child();
    // Pops both colours, after the child has ended, so that its background and border are drawn
    // with them.
    ImGui::PopStyleColor(2);
}

void draw_save_section(LauncherModel* m, const LauncherTheme& th) {
    gap(8.0f);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    ImGui::GetWindowDrawList()->AddLine(p, ImVec2(p.x + w, p.y), col32(th.border), 1.0f);
    // The line above is only painted; this gives it one pixel of layout height.
    ImGui::Dummy(ImVec2(w, 1.0f));
    gap(6.0f);
    draw_save_row(m, th);
}

}  // namespace

// 600 available with 294 reserved gives 306. 300 with 198 would give 102 and is raised to 120; 800
// with 198 would give 602 and is cut to 368.
float game_art_height(float available, float reserve) {
    return std::clamp(available - reserve, kGameArtMinHeight, kGameArtMaxHeight);
}

void game_browse_label(LauncherModel* m, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return;
    // The smaller of the caller's buffer and the label limit wins, terminator included. With a
    // size of 16, "Browse For ROM / SBI" is cut to its first 15 characters.
    const std::size_t limit = std::min(size, kBrowseLabelChars + 1);
    const char* noun = i18n(noun_of(m));
    const int disc = browse_disc_number(m);
    char base[128];
    if (disc > 0)
        std::snprintf(base, sizeof base, "%s %s %d", i18n("Browse For"), noun, disc);
    else
        std::snprintf(base, sizeof base, "%s %s", i18n("Browse For"), noun);
    std::string label = base;
    if (m->sbi_cb != nullptr) label += " / SBI";
    if (label.size() > limit - 1) label.resize(limit - 1);
    // The extra byte is the terminator; the cut above guarantees that it fits.
    std::memcpy(out, label.c_str(), label.size() + 1);
}

PickRequest rom_pick_request(LauncherModel* model, const char* title, const char* const* patterns,
                             int pattern_count, const char* description, bool in_setup) {
    // The model may be null here, in which case only the environment hint can supply a start path.
    PickRequest r;
    r.kind = kPickOpenFile;
    r.title = non_empty(title) ? title : "Select game file";
    if (patterns != nullptr) {
        for (int i = 0; i < pattern_count; ++i) {
            if (patterns[i] != nullptr) r.patterns.emplace_back(patterns[i]);
        }
    }
    if (description != nullptr) r.description = description;
    // A ROM path that no longer names a file is passed over for the hint. If neither is a file,
    // start_path is left unset.
    if (model != nullptr && is_file(model->rom_path)) {
        r.start_path = model->rom_path;
    } else if (const char* hint = halvex::platform::env_text(halvex::platform::Env::kLauncherDiscHint);
               is_file(hint)) {
        r.start_path = hint;
    }
    r.in_setup = in_setup;
    return r;
}

void request_rom_picker(LauncherModel* model, const char* title, const char* const* patterns,
                        int pattern_count, const char* description, bool in_setup) {
    PickRequest r = rom_pick_request(model, title, patterns, pattern_count, description, in_setup);
    // rom_pick_request leaves the callback empty, so it must be attached before the request is
    // handed over.
    r.on_pick = set_rom_handler(model);
    ui_pick(model, std::move(r));
}

void panel_game_draw(LauncherModel* model, const LauncherTheme* theme) {
    if (model == nullptr || theme == nullptr) return;
    // The fill flag is shared state set elsewhere; draw_game_panel takes it as an argument and can
    // be called without it.
    draw_game_panel(model, *theme, g_game_fill_h);
}

void draw_game_panel(LauncherModel* model, const LauncherTheme& th, bool fill_height) {
    LauncherModel* m = model;
    // An auto-height child measures nothing yet: the art is sized from the
    // room its parent leaves.
    const float outer_avail = ImGui::GetContentRegionAvail().y;
    bool visible;
    if (fill_height) {
        visible = ImGui::BeginChild("game", ImVec2(0.0f, 0.0f), true);
    } else {
        visible = compat::begin_auto_height_child("game", 0.0f, true);
    }
    // ImGui needs the matching end call even when the child reports itself hidden. Returning here
    // keeps the height stored by the last drawn frame.
    if (!visible) {
        if (fill_height)
            ImGui::EndChild();
        else
            compat::end_auto_height_child();
        return;
    }

    const float w = ImGui::GetContentRegionAvail().x;
    const bool disc = disc_media(m);
    // Adds up the first-frame estimate: a disc title with two discs and a save path reserves 318 +
    // 62 + 96 = 476.
    float reserve = disc ? kReserveDisc : kReserveRom;
    if (launcher_model_disc_count(m) > 1) reserve += kReserveDiscList;
    if (m->has_save_path) reserve += kReserveSaveRow;
    if (non_empty(m->password_file)) reserve += kReserveSaveRow;
    if (m->msu1_patch_offered) reserve += kReserveMsu1;
    // A filling child has a real inner height to share out; a fitted one must use the room
    // measured before it was opened.
    const float avail = fill_height ? ImGui::GetContentRegionAvail().y : outer_avail;
    // The room below the art is what everything under it took in the last
    // frame (the estimate before that), so the art gives way to the rows
    // that are there and the save row stays inside a short window.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // Read and written between the child's begin and end, so both use the storage and id scope of
    // the same window.
    const ImGuiID below_key = ImGui::GetID("##below_art");
    const float below = storage->GetFloat(below_key, reserve);
    // The spacing after the art is not part of the stored height, so it is added here: 500
    // available, 250 below and 8 of spacing leave 242 for the art.
    draw_art(th, w, game_art_height(avail, below + ImGui::GetStyle().ItemSpacing.y));
    const float below_top = ImGui::GetCursorPosY();
    gap(10.0f);

    // Disc titles get the verdict block and a table without the region row; others get the
    // one-line status and the region, if there is one.
    if (disc) {
        draw_verdict_block(m, th, w);
        gap(10.0f);
        draw_meta_table(m, th, false);
    } else {
        draw_rom_status(m, th, w);
        gap(10.0f);
        draw_meta_table(m, th, true);
    }

    gap(12.0f);
    draw_browse_buttons(m, th, w);

    if (m->setup_error[0] != '\0') {
        text_wrapped_coloured(th.warn, m->setup_error, w);
        probe_last_item("##game_error", m->setup_error);
    }
    if (m->msu1_patch_offered) draw_msu1_offer(m, th);
    if (m->has_save_path || has_password_row(m)) draw_save_section(m, th);
    // Must come after the last row and before the child ends. A row that appears or goes changes
    // the art one frame later. The art's own height is not included, so its size does not feed
    // back into the measure.
    storage->SetFloat(below_key, ImGui::GetCursorPosY() - below_top);

    if (fill_height)
        ImGui::EndChild();
    else
        compat::end_auto_height_child();
}

}  // namespace halvex::launcher_ui
