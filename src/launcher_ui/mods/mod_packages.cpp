// The installed mod packages: install, search, the package list, and the
// selected package's details, versions, removal and (for tables without
// features) its options.

#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/mods/mod_filters.h"
#include "launcher_ui/mods/mod_links.h"
#include "launcher_ui/mods/mod_option_editors.h"
#include "launcher_ui/mods/mod_pages.h"
#include "launcher_ui/mods/mod_records.h"
#include "launcher_ui/pickers/pick_request.h"
#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace {

using mods_detail::terminate;
using mods_detail::text_block;
using mods_detail::text_line;

// The list has a fixed width, and the detail pane beside it takes the rest because its child
// window asks for width 0.
constexpr float kListWidth = 300.0f;
constexpr float kSearchWidth = 300.0f;
constexpr float kRowHeight = 52.0f;
constexpr float kVersionComboWidth = 170.0f;
constexpr float kModalButtonWidth = 110.0f;
// ImGui finds a popup by this text, so OpenPopup and BeginPopupModal must be given the same
// string. It is used untranslated in both places.
constexpr const char* kRemoveModal = "Remove mod package?";

// Returns one of the two pointers without copying, so the result lives only as long as the string
// it came from. Null and empty count the same.
const char* text_or(const char* s, const char* fallback) {
    return s != nullptr && s[0] != '\0' ? s : fallback;
}

// The record is zeroed first, so fields the table leaves alone read as 0 or empty. After false,
// `out` may hold partly written texts that were not terminated, so callers must not read it.
bool fetch_package(const LauncherModCallbacks* t, int index, VantryLauncherCModPackage* out) {
    *out = VantryLauncherCModPackage{};
    if (t->package_get(t->user, index, out) == 0) return false;
    terminate(*out);
    return true;
}

}  // namespace

// The install button both mod pages show.
void draw_mod_install_button(LauncherModel* model, const char* label_format) {
    // The table is used without a null check, so a caller must make sure the model has one.
    // draw_mod_packages does this before it draws the button.
    const LauncherModCallbacks* t = model->mod_callbacks;
    const char* ext = text_or(t->package_extension, kModDefaultExtension);
    const char* desc = text_or(t->package_file_description, kModDefaultFileDescription);
    char label[96];
    if (label_format == nullptr) {
        std::snprintf(label, sizeof label, "%s %s", i18n("Install"), ext);
    } else {
        // The translated text is itself the format, so every translation must keep exactly one %s
        // for the extension.
        std::snprintf(label, sizeof label, i18n(label_format), ext);
    }
    if (!ui_button(label)) return;
    char pattern[64];
    // With the default extension ".trevask" the pattern becomes "*.trevask".
    std::snprintf(pattern, sizeof pattern, "*%s", ext);
    // The callback holds the model and the table as plain pointers, so both must outlive the
    // question. A null path means that nothing was chosen and leaves the status line as it was. A
    // table without an install function ends in the same failure status as a refused install.
    ui_pick_file(model, "Install Mod Package", {pattern}, desc, [model, t](const char* path) {
        if (path == nullptr) return;
        if (t->install_package != nullptr && t->install_package(t->user, path) != 0) {
            set_mod_status(model, i18n("Package installed. Changes apply when you press PLAY."));
        } else {
            set_mod_failure_status(model);
        }
    });
}

// Joins the fields with single spaces and searches the result once, so a query may span two
// neighbouring fields. With name "Sky" and id "a1", "sky a1" matches but "skya1" does not. The
// texts are read up to their zero byte, so the record must have been terminated.
bool mod_text_matches(const char* query, const VantryLauncherCModPackage& package) {
    if (query == nullptr || query[0] == '\0') return true;
    std::string text = package.name;
    text += ' ';
    text += package.id;
    text += ' ';
    text += package.author;
    text += ' ';
    text += package.description;
    return mods_detail::contains_folded(text, query);
}

namespace {

// Draws one row for each package that is listed and matches the search, and repairs the selection
// afterwards. The selection is a position in the table's enumeration, not a row number, so skipped
// packages leave gaps. The features mode omits the enabled state from the label, as the detail
// pane omits its checkbox.
void draw_package_list(LauncherModel* model, const LauncherTheme& th, bool features_mode) {
    const LauncherModCallbacks* t = model->mod_callbacks;
    ImGui::BeginChild("##mod_list", ImVec2(kListWidth, 0.0f), true);
    const int n = t->package_count(t->user);
    if (n < 1) {
        text_line(th.text_dim, i18n("No matching packages."));
        // EndChild must follow BeginChild on every way out, including this early one.
        ImGui::EndChild();
        return;
    }
    int first_listed = -1;
    bool selected_listed = false;
    bool drew_row = false;
    for (int i = 0; i < n; ++i) {
        VantryLauncherCModPackage p;
        // The order matters: the id is read only after fetch_package has succeeded and terminated
        // it.
        if (!fetch_package(t, i, &p) || launcher_mod_package_listed(t, p.id) == 0) continue;
        // Both notes are taken before the search filter. With packages 2 and 5 listed and 5
        // selected, a search that shows only 2 leaves 5 selected, while a selection of 3 moves to
        // 2.
        if (first_listed < 0) first_listed = i;
        if (i == model->mod_package_selected) selected_listed = true;
        if (!mod_text_matches(model->mod_search, p)) continue;
        drew_row = true;
        char label[196];
        if (features_mode) {
            std::snprintf(label, sizeof label, "%s\n%s", p.name, p.version);
        } else {
            std::snprintf(label, sizeof label, "%s\n%s  %s", p.name, p.version,
                          i18n(p.enabled ? "[enabled]" : "[disabled]"));
        }
        // The label doubles as the ImGui ID, so the index keeps two packages with equal name and
        // version apart.
        ImGui::PushID(i);
        if (ImGui::Selectable(label, i == model->mod_package_selected, 0, ImVec2(0.0f, kRowHeight)))
            model->mod_package_selected = i;
        probe_last_item(label);
        if (p.has_notice) text_block(th.warn, p.notice);
        ImGui::PopID();
    }
    if (!drew_row) text_line(th.text_dim, i18n("No matching packages."));
    // A package hidden only by the search keeps the selection; one that is
    // gone (or not listed) gives it to the first listed package.
    if (first_listed >= 0 && !selected_listed) model->mod_package_selected = first_listed;
    ImGui::EndChild();
}

// Draws a combo of the installed versions beside the previous item. It appears only when the table
// has all three version functions and reports at least two versions, since one version leaves
// nothing to choose. The early returns come before SameLine, so the layout is untouched when there
// is no combo.
void draw_versions(LauncherModel* model, const VantryLauncherCModPackage& p) {
    const LauncherModCallbacks* t = model->mod_callbacks;
    if (t->version_count == nullptr || t->version_get == nullptr || t->select_version == nullptr) return;
    const int count = t->version_count(t->user, &p);
    if (count <= 1) return;
    ImGui::SameLine();
    ImGui::SetNextItemWidth(kVersionComboWidth);
    const bool open = ImGui::BeginCombo("##mod_version", p.version);
    probe_last_item("##mod_version", p.version);
    if (ImGui::IsItemHovered()) ui_tooltip(i18n("Select an installed version (rollback)"));
    // EndCombo belongs only to a BeginCombo that returned true, so a closed combo leaves here
    // without it.
    if (!open) return;
    for (int i = 0; i < count; ++i) {
        VantryLauncherCModVersion v{};
        if (t->version_get(t->user, &p, i, &v) == 0) continue;
        terminate(v);
        ImGui::PushID(i);
        if (ImGui::Selectable(v.version, v.current != 0)) {
            // Only a refusal is reported. The combo's preview comes from the package record, which
            // is fetched again in the next frame.
            if (t->select_version(t->user, &p, &v) == 0) set_mod_failure_status(model);
        }
        probe_last_item(v.version);
        // Puts the initial focus on the current version when the list opens.
        if (v.current != 0) ImGui::SetItemDefaultFocus();
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

// The button only opens the modal; the table is called from the modal's own Remove button. The
// modal is submitted in every frame in which this function runs, because ImGui keeps a popup open
// only while it is being drawn.
void draw_remove(LauncherModel* model, const LauncherTheme& th, const VantryLauncherCModPackage& p) {
    const LauncherModCallbacks* t = model->mod_callbacks;
    ImGui::SameLine();
    if (ui_button(i18n("Remove"))) ImGui::OpenPopup(kRemoveModal);
    if (!ImGui::BeginPopupModal(kRemoveModal, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    char question[320];
    std::snprintf(question, sizeof question, i18n("Remove %s %s from this installation?"), p.name, p.version);
    // The window sizes itself to its content, so the wrap position limits how wide a long name can
    // make it. At a font size of 16 the limit is 480 pixels.
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0f);
    text_line(th.text, question);
    ImGui::PopTextWrapPos();
    if (ui_button(i18n("Cancel"), ImVec2(kModalButtonWidth, 0.0f))) ImGui::CloseCurrentPopup();
    ImGui::SameLine();
    if (ui_button(i18n("Remove"), ImVec2(kModalButtonWidth, 0.0f))) {
        // The version is passed as well as the package, so the table is told to remove the one
        // named in the question.
        if (t->remove_package != nullptr && t->remove_package(t->user, &p, p.version) != 0) {
            // The selection steps back by one, from 3 to 2 for example, and stays at 0, so it
            // never becomes negative. If the new position is not a listed package, the next
            // draw_package_list picks the first listed one.
            if (model->mod_package_selected > 0) --model->mod_package_selected;
        } else {
            set_mod_failure_status(model);
        }
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void draw_package_options(LauncherModel* model, const LauncherTheme& th, const VantryLauncherCModPackage& p) {
    const LauncherModCallbacks* t = model->mod_callbacks;
    if (t->package_option_get == nullptr) return;
    // Created anew in each call, so the headers start over in each frame.
    ModSectionHeaders headers("General");
    for (int i = 0; i < p.option_count; ++i) {
        VantryLauncherCModOption o{};
        if (t->package_option_get(t->user, &p, i, &o) == 0) continue;
        terminate(o);
        if (model->mod_search[0] != '\0') {
            // An option is found by its label, description or section, or by
            // the package's id or author.
            VantryLauncherCModPackage probe = p;
            // The label takes the place of the name, and description plus section that of the
            // description, in a copy of the package. This lets mod_text_matches serve options too.
            // Text beyond the size of the record's array is cut and cannot be found.
            mods_detail::copy_cut(probe.name, o.label);
            mods_detail::copy_cut(probe.description, std::string(o.description) + " " + o.section);
            if (!mod_text_matches(model->mod_search, probe)) continue;
        }
        // Called only for options that passed the search, so a section without hits gets no
        // header.
        headers.option(o.section, th);
        // Captures the package and the option by reference, which holds because the control is
        // drawn within the same loop pass.
        const ModChoiceGet choice = [t, &p, &o](int index, VantryLauncherCModChoice* out) {
            return t->package_option_choice_get != nullptr &&
                   t->package_option_choice_get(t->user, &p, &o, index, out) != 0;
        };
        // Left uninitialised on purpose of the editor contract: it has content only when the
        // control returns true, and is read only then.
        char value[kModValueBytes];
        if (!draw_mod_option_control(o, choice, value)) continue;
        if (t->set_package_option == nullptr || t->set_package_option(t->user, &p, &o, value) == 0)
            set_mod_failure_status(model);
    }
}

// Fetches the selected package itself instead of taking it from the list, so a selection hidden by
// the search still shows its details. An index the table rejects, or a package that is not listed,
// gives the placeholder text.
void draw_package_detail(LauncherModel* model, const LauncherTheme& th, bool features_mode) {
    const LauncherModCallbacks* t = model->mod_callbacks;
    ImGui::BeginChild("##mod_detail", ImVec2(0.0f, 0.0f), true);
    VantryLauncherCModPackage p;
    if (!fetch_package(t, model->mod_package_selected, &p) || launcher_mod_package_listed(t, p.id) == 0) {
        text_line(th.text_dim, i18n("Install or select a package to configure it."));
        ImGui::EndChild();
        return;
    }
    text_line(th.link, p.name);
    ImGui::SameLine();
    text_line(th.text_dim, p.version);
    if (p.author[0] != '\0') draw_linkified_mod_author(p.author, p.author_links, p.author_link_count, th);
    if (p.description[0] != '\0') text_block(th.text, p.description);
    if (p.source_url[0] != '\0') {
        text_line(th.text_dim, i18n("Source: "));
        // No spacing is added, because the "Source: " text already ends in a space.
        ImGui::SameLine(0.0f, 0.0f);
        mod_text_link(text_or(p.source_label, i18n("Project page")), p.source_url);
    }
    if (p.license[0] != '\0') {
        char line[96];
        std::snprintf(line, sizeof line, i18n("License: %s"), p.license);
        text_line(th.text_dim, line);
    }
    ImGui::Spacing();
    if (!features_mode) {
        // The checkbox edits a local copy. When the table refuses the change, the record fetched
        // in the next frame decides what the box shows.
        bool enabled = p.enabled != 0;
        if (ui_checkbox(i18n("Enabled"), &enabled)) {
            if (t->set_package_enabled == nullptr ||
                t->set_package_enabled(t->user, &p, enabled ? 1 : 0) == 0)
                set_mod_failure_status(model);
        }
    }
    draw_versions(model, p);
    if (p.removable) draw_remove(model, th, p);
    ImGui::Separator();
    if (!features_mode) draw_package_options(model, th, p);
    ImGui::EndChild();
}

}  // namespace

void draw_mod_packages(LauncherModel* model, const LauncherTheme& theme) {
    if (model == nullptr) return;
    const LauncherModCallbacks* t = model->mod_callbacks;
    // These two functions are required, and the helpers call them unchecked. The table's other
    // functions are optional and are tested where they are used.
    if (t == nullptr || t->package_count == nullptr || t->package_get == nullptr) return;
    const bool features_mode = mod_table_has_features(t);

    draw_mod_install_button(model, nullptr);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(kSearchWidth);
    // Edits the model's search text in place, so the list and the option filter below already use
    // the new text in this frame.
    ImGui::InputTextWithHint("##mod_search", i18n("Search mods and options..."), model->mod_search,
                             sizeof model->mod_search);
    probe_last_item("##mod_search");
    if (model->mod_status[0] != '\0') {
        ImGui::SameLine();
        text_line(theme.warn, model->mod_status);
    }
    ImGui::Spacing();

    // The list comes first because it may change the selection by a click or by its repair, and
    // the detail pane then shows the new package in the same frame.
    draw_package_list(model, theme, features_mode);
    ImGui::SameLine();
    draw_package_detail(model, theme, features_mode);
}

}  // namespace halvex::launcher_ui
