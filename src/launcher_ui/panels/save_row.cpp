/*
 * Draws the password and battery-save rows of the save panel anew each frame from the model's
 * fields. draw_save_row picks the rows; the clicks of a row go back to the model as calls, for
 * commit, import or a request to clear. Between frames this code keeps just the password edit flag
 * and its buffer. The save's presence and name are read from disk for each drawn battery row, so a
 * file that appears or goes shows up without a refresh call.
 */
#include "launcher_ui/panels/save_row.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/model/model_api.h"
#include "launcher_ui/pickers/pick_request.h"
#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"
#include "platform/regular_file.h"

namespace halvex::launcher_ui {

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";  // U+2026
constexpr std::size_t kSaveNameBytes = 127;
constexpr std::size_t kPasswordBytes = 128;
constexpr float kPasswordFieldMin = 80.0f;

// One edit state serves the whole process and is not tied to a title, so the flag and the typed
// text outlast the frame and the page that drew them.
bool s_pw_editing = false;
char s_pw_buf[kPasswordBytes] = {};

bool non_empty(const char* s) {
    return s != nullptr && s[0] != '\0';
}

// UTF-8 bytes after the first of a character have the form 10xxxxxx, which the mask 0xC0 isolates.
bool continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Cut to at most `bytes`, never inside a UTF-8 sequence.
std::string cut_utf8(const std::string& s, std::size_t bytes) {
    if (s.size() <= bytes) return s;
    // s[n] is the first byte to be dropped. While it is a continuation byte the cut would split a
    // character, so it moves left: "aé" is 61 C3 A9, and a limit of 2 lands on A9, steps back to
    // C3 and returns "a".
    std::size_t n = bytes;
    while (n > 0 && continuation(s[n])) --n;
    return s.substr(0, n);
}

const ImVec2 kButton(kSaveRowButtonWidth, kSaveRowButtonHeight);

void draw_password_row(LauncherModel* m, const LauncherTheme& th) {
    const char* label = non_empty(m->password_label) ? m->password_label : "Password";
    ImGui::AlignTextToFramePadding();
    text_coloured(th.text_dim, label);
    ImGui::SameLine(0.0f, th.window_pad);
    if (s_pw_editing) {
        // The field takes what two buttons and two gaps leave: with 400 free and a gap of 8 that
        // is 400 - 168 - 16 = 216. In a narrow window the minimum wins.
        const float w = std::max(
            kPasswordFieldMin, ImGui::GetContentRegionAvail().x - kSaveRowButtonsWidth - 2.0f * th.item_gap);
        ImGui::SetNextItemWidth(w);
        ImGui::InputText("##pwedit", s_pw_buf, sizeof s_pw_buf);
        probe_last_item("##pwedit", "Password field");
        ImGui::SameLine(0.0f, th.item_gap);
        if (ui_button(i18n("Save"), kButton)) {
            launcher_model_password_commit(m, s_pw_buf);
            s_pw_editing = false;
        }
        ImGui::SameLine(0.0f, th.item_gap);
        // Cancel leaves the typed text in the buffer; the next "Edit" overwrites it with the
        // model's text.
        if (ui_button(i18n("Cancel"), kButton)) s_pw_editing = false;
        return;
    }
    if (m->password_text[0] != '\0') {
        ImGui::TextUnformatted(m->password_text);
        probe_last_item("##pwvalue", m->password_text);
    } else {
        text_coloured(th.text_dim, "(Not set)");
        probe_last_item("##pwvalue", i18n("(Not set)"));
    }
    ImGui::SameLine();
    ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - kSaveRowButtonWidth);
    if (ui_button(i18n("Edit"), kButton)) {
        // Editing starts from a copy, so the model's text stays as it is until "Save". snprintf
        // ends the copy with a zero and cuts it at 127 bytes.
        std::snprintf(s_pw_buf, sizeof s_pw_buf, "%s", m->password_text);
        s_pw_editing = true;
    }
}

void draw_battery_row(LauncherModel* m, const LauncherTheme& th) {
    const SaveFileView save = save_file_view(m->save_path);
    ImGui::AlignTextToFramePadding();
    text_coloured(th.text_dim, "Save");
    ImGui::SameLine(kSaveRowValueX);
    if (!save.present) {
        text_coloured(th.text_dim, "no save yet");
        probe_last_item("##save_value", i18n("no save yet"));
    } else {
        const float room = ImGui::GetContentRegionAvail().x - th.item_gap - kSaveRowButtonsWidth - th.pad;
        std::string shown = cut_utf8(save.name, kSaveNameBytes);
        if (room > 0.0f)
            shown = elide_end(shown, room, [](const char* t) { return ImGui::CalcTextSize(t).x; });
        ImGui::TextUnformatted(shown.c_str());
        probe_last_item("##save_value", shown.c_str());
    }

    ImGui::SameLine();
    ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - kSaveRowButtonsWidth - th.item_gap);
    if (ui_button("Import", kButton)) {
        // The callback holds the bare model pointer, so the model must still exist when it runs. A
        // null path imports nothing.
        ui_pick_file(m, "Import SRAM save", {"*.srm", "*.sav"}, "Battery save (.srm .sav)",
                     [m](const char* path) {
                         if (path != nullptr) launcher_model_import_sram(m, path);
                     });
    }
    ImGui::SameLine(0.0f, th.item_gap);
    // The same local flag guards BeginDisabled and EndDisabled, so the pair stays balanced
    // whatever a click does in between.
    if (!save.present) ImGui::BeginDisabled();
    // The root page asks before anything is deleted.
    if (ui_button(i18n("Clear"), kButton)) launcher_model_request_clear_sram(m);
    if (!save.present) ImGui::EndDisabled();

    // What the last import or clear did: the backup's place, or why the save
    // stayed as it was.
    if (m->save_status[0] != '\0') {
        text_wrapped_coloured(m->save_status_alert ? th.warn : th.text_dim, m->save_status);
        probe_last_item("##save_status", m->save_status);
    }
}

}  // namespace

std::string elide_end(const std::string& text, float width,
                      const std::function<float(const char*)>& measure) {
    if (measure(text.c_str()) <= width) return text;
    // Whole characters come off the end until the start and "…" fit.
    std::size_t n = text.size();
    // With characters and "…" each 10 wide and a width of 30, "abcd" measures 40; "abc…" is still
    // 40, "ab…" is 30 and is returned. When no character can stay, the lone "…" comes back even if
    // it is wider than the width.
    while (n > 0) {
        --n;
        while (n > 0 && continuation(text[n])) --n;
        const std::string candidate = text.substr(0, n) + kEllipsis;
        if (n > 0 && measure(candidate.c_str()) <= width) return candidate;
    }
    return kEllipsis;
}

SaveFileView save_file_view(const char* save_path) {
    SaveFileView v;
    if (!non_empty(save_path)) return v;
    const char* name = save_path;
    // Both separators count on every platform, so "a\b/c.srm" gives "c.srm". A path that ends in a
    // separator gives an empty name.
    for (const char* p = save_path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    v.name = name;
    if (std::FILE* f = halvex::platform::open_regular_file(save_path, false, nullptr)) {
        v.present = std::fseek(f, 0, SEEK_END) == 0;
        std::fclose(f);
    }
    return v;
}

bool save_row_password_editing() {
    return s_pw_editing;
}

void draw_save_row(LauncherModel* model, const LauncherTheme& theme) {
    if (model == nullptr) return;
    const bool password_row = non_empty(model->password_file) || non_empty(model->password_text_file);
    if (password_row) {
        draw_password_row(model, theme);
        // A title with a password row gets the battery row only if it has a save path. Without a
        // password row the battery row is drawn regardless and reads "no save yet" when no file
        // opens.
        if (!model->has_save_path) return;
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
    }
    draw_battery_row(model, theme);
}

}  // namespace halvex::launcher_ui
