// The mod features page: install, switch every feature at once, the grouped
// and sorted feature list with its search, and the selected feature's
// details, files, validation findings and options.

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/model_init.h"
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

constexpr float kListWidth = 330.0f;
constexpr float kSearchWidth = 300.0f;
// Tall enough for the two text lines of a row's label.
constexpr float kRowHeight = 44.0f;
constexpr float kTooltipWrap = 420.0f;

constexpr const char* kExperimentalText =
    "Works, but has not been validated on this game. Expect rough edges, and turn it off if something looks "
    "wrong.";
constexpr const char* kDeveloperText =
    "A work-in-progress instrument rather than a player feature. Released builds do not include it -- you "
    "are "
    "seeing it because this is a local build.";

void tooltip_wrapped(const char* s) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(kTooltipWrap);
    ImGui::TextUnformatted(s);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
    probe_tooltip(s);
}

// Clears the record first, so callers may pass an uninitialised one, and terminates its texts only
// when the table delivered it. On false the record holds nothing to draw.
bool fetch_feature(const LauncherModCallbacks* t, int index, VantryLauncherCModFeature* out) {
    *out = VantryLauncherCModFeature{};
    if (t->feature_get(t->user, index, out) == 0) return false;
    terminate(*out);
    return true;
}

// Null means the feature gets no badge. The drawing code uses that as its test before it asks for
// tier_word or tier_text.
const LauncherRgba* tier_colour(const LauncherTheme& th, int tier) {
    if (tier == 2) return &th.link;
    if (tier == 1) return &th.warn;
    return nullptr;
}

// Every tier other than 2 reads as experimental here, so callers must rule out features without a
// tier first.
const char* tier_word(int tier) {
    return tier == 2 ? "DEVELOPER" : "EXPERIMENTAL";
}

const char* tier_text(int tier) {
    return tier == 2 ? kDeveloperText : kExperimentalText;
}

const char* package_name_of(const VantryLauncherCModFeature& f) {
    return f.package_name[0] != '\0' ? f.package_name : f.package_id;
}

// What one frame lists.
struct FeatureList {
    std::vector<ModFeatureListItem> kept;  // matching the search, sorted
    // Features the page may show, counted before the search. Above zero with an empty kept, it
    // means the search hid them all.
    int listed = 0;
};

// Reads every record anew each frame, filters and sorts them, and repairs the selection on the
// way. mod_feature_selected is an index into the table, not a position in the sorted list, so
// sorting and searching do not disturb it.
FeatureList build_list(LauncherModel* model) {
    const LauncherModCallbacks* t = model->mod_callbacks;
    FeatureList list;
    const int n = t->feature_count(t->user);
    if (n < 1) {
        model->mod_feature_selected = 0;
        return list;
    }
    // The table may have shrunk since the last frame: with 5 features left, a selection of 7
    // becomes 4.
    if (model->mod_feature_selected >= n) model->mod_feature_selected = n - 1;
    int first_listed = -1;
    bool selected_listed = false;
    for (int i = 0; i < n; ++i) {
        ModFeatureListItem item{};
        item.index = i;
        if (!fetch_feature(t, i, &item.feature) || launcher_mod_feature_listed(t, &item.feature) == 0)
            continue;
        ++list.listed;
        if (first_listed < 0) first_listed = i;
        // Noted before the search is applied, so a selected feature that the search hides stays
        // selected and its details stay on screen.
        if (i == model->mod_feature_selected) selected_listed = true;
        if (mod_feature_text_matches(model->mod_search, item.feature)) list.kept.push_back(item);
    }
    std::stable_sort(list.kept.begin(), list.kept.end(), mod_feature_less);
    // Only a selection that is not listed at all moves: to the top row of the sorted matches, or
    // to the first listed feature when the search matches none.
    if (list.listed > 0 && !selected_listed)
        model->mod_feature_selected = list.kept.empty() ? first_listed : list.kept.front().index;
    return list;
}

void draw_feature_row(LauncherModel* model, const LauncherTheme& th, const ModFeatureListItem& item) {
    const LauncherModCallbacks* t = model->mod_callbacks;
    const VantryLauncherCModFeature& f = item.feature;
    // Both IDs are pushed because two packages may use the same feature id; the checkbox and row
    // below would otherwise share ImGui IDs.
    ImGui::PushID(f.package_id);
    ImGui::PushID(f.id);
    bool enabled = f.enabled != 0;
    // The checkbox works on a local copy. If the table refuses the switch, the next frame shows
    // the record's own state again, so nothing has to be undone here.
    if (ui_checkbox("##enabled", &enabled)) {
        if (t->set_feature_enabled(t->user, f.package_id, &f, enabled ? 1 : 0) == 0)
            set_mod_failure_status(model);
    }
    if (ImGui::IsItemHovered()) {
        char tip[192];
        // Names what the next click would do, so an enabled feature offers "Disable".
        std::snprintf(tip, sizeof tip, "%s %s", i18n(enabled ? "Disable" : "Enable"), f.name);
        ui_tooltip(tip);
    }
    if (f.warning) {
        ImGui::SameLine();
        text_line(th.warn, "!");
        if (ImGui::IsItemHovered() && f.notice[0] != '\0') ui_tooltip(f.notice);
    }
    if (const LauncherRgba* c = tier_colour(th, f.tier)) {
        ImGui::SameLine();
        text_line(*c, i18n(f.tier == 2 ? "DEV" : "EXP"));
        if (ImGui::IsItemHovered()) {
            char tip[320];
            std::snprintf(tip, sizeof tip, "%s\n%s", i18n(tier_word(f.tier)), i18n(tier_text(f.tier)));
            tooltip_wrapped(tip);
        }
    }
    ImGui::SameLine();
    char label[320];
    // Gives the name on the first line and the package on the second, such as "Name" over "Package
    // 1.2"; the two spaces vanish when there is no version.
    std::snprintf(label, sizeof label, "%s\n%s%s%s", f.name, package_name_of(f),
                  f.package_version[0] != '\0' ? "  " : "", f.package_version);
    if (ImGui::Selectable(label, item.index == model->mod_feature_selected, 0, ImVec2(0.0f, kRowHeight)))
        model->mod_feature_selected = item.index;
    probe_last_item(label);
    ImGui::PopID();
    ImGui::PopID();
}

// Walks the sorted list in runs of equal group names and draws one header per run. It relies on
// mod_feature_less ordering by group first; otherwise a group would show up under several headers.
void draw_feature_list(LauncherModel* model, const LauncherTheme& th, const FeatureList& list) {
    ImGui::BeginChild("##mod_feature_list", ImVec2(kListWidth, 0.0f), true);
    std::size_t i = 0;
    while (i < list.kept.size()) {
        const char* group = list.kept[i].feature.group;
        // Finds the end of the run that starts at i. For groups A, A, B the first pass covers 0 to
        // 1 with end = 2, and the second starts at 2.
        std::size_t end = i;
        while (end < list.kept.size() && std::strcmp(list.kept[end].feature.group, group) == 0) ++end;
        // The separate ID keeps features without a group apart from a group that is really called
        // "General".
        ImGui::PushID(group[0] != '\0' ? group : "##general");
        // Forced open on every frame while a search is active, so matches cannot hide inside a
        // header the user collapsed earlier.
        if (model->mod_search[0] != '\0') ImGui::SetNextItemOpen(true);
        const bool open = ImGui::CollapsingHeader(group[0] != '\0' ? group : i18n("General"),
                                                  ImGuiTreeNodeFlags_DefaultOpen);
        probe_last_item(group[0] != '\0' ? group : i18n("General"));
        if (open) {
            for (std::size_t k = i; k < end; ++k) draw_feature_row(model, th, list.kept[k]);
        }
        ImGui::PopID();
        i = end;
    }
    if (list.kept.empty())
        text_line(th.text_dim,
                  i18n(list.listed > 0 ? "No matching features." : "No mod features installed."));
    // ImGui wants EndChild after each BeginChild, whatever BeginChild returned.
    ImGui::EndChild();
}

bool folder_kind(const char* kind) {
    return std::strcmp(kind, "directory") == 0 || std::strcmp(kind, "folder") == 0;
}

// Accepts both kinds of separator: "C:\mods\a.pak" gives "a.pak". A path without one is returned
// whole, and one that ends in a separator gives an empty text. The result points into path.
const char* last_component(const char* path) {
    const char* last = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') last = p + 1;
    }
    return last;
}

// What a resource's pick or clear needs after the frame that asked for it.
struct ResourceTarget {
    // The model and table are plain pointers and must outlive a pending pick. The ids and the
    // label are copied, since the records they come from are locals of a single frame's drawing.
    LauncherModel* model;
    const LauncherModCallbacks* table;
    std::string package_id;
    std::string feature_id;
    std::string resource_id;
    std::string label;

    // An empty path clears the resource. done_format is translated first and then filled with the
    // label, so it and its translations must hold exactly one %s.
    void set(const char* path, const char* done_format) const {
        if (table->set_resource(table->user, package_id.c_str(), feature_id.c_str(), resource_id.c_str(),
                                path) != 0) {
            char status[256];
            std::snprintf(status, sizeof status, i18n(done_format), label.c_str());
            set_mod_status(model, status);
        } else {
            set_mod_failure_status(model);
        }
    }
};

// Draws one file or folder slot: label, description, state, path and buttons. Changes go through
// ResourceTarget::set, at once for a clear and from the picker's callback for a pick.
void draw_resource(LauncherModel* model, const LauncherTheme& th, const VantryLauncherCModFeature& f,
                   const VantryLauncherCModResource& r) {
    const ResourceTarget target{model, model->mod_callbacks, f.package_id, f.id, r.id, r.label};
    ImGui::PushID(r.id);
    if (r.required) {
        ImGui::TextUnformatted(r.label);
    } else {
        char line[192];
        std::snprintf(line, sizeof line, "%s %s", r.label, i18n("(optional)"));
        ImGui::TextUnformatted(line);
    }
    if (r.description[0] != '\0') text_block(th.text, r.description);
    const bool has_path = r.path[0] != '\0';
    // An optional resource with no path is merely dim. A missing required one, or a chosen path
    // that is not ok, gets the warning colour.
    const LauncherRgba& shown = r.ok ? th.link : (r.required || has_path ? th.warn : th.text_dim);
    text_line(shown, r.shown_value[0] != '\0' ? r.shown_value : i18n("Not selected"));
    if (has_path) {
        text_line(th.text_dim, last_component(r.path));
        if (ImGui::IsItemHovered()) ui_tooltip(r.path);
    }
    if (folder_kind(r.kind)) {
        if (ui_button(i18n(has_path ? "Change folder" : "Select folder"))) {
            // The lambda holds its own copy of target because it can run after this frame. A null
            // path leaves the resource as it was.
            ui_pick_folder(model, r.label, [target](const char* path) {
                if (path != nullptr) target.set(path, "%s verified. Changes apply on PLAY.");
            });
        }
    } else if (ui_button(i18n(has_path ? "Change file" : "Select file"))) {
        ui_pick_file(model, r.label, mod_filter_patterns(r.filters),
                     r.filter_description[0] != '\0' ? r.filter_description : nullptr,
                     [target](const char* path) {
                         if (path != nullptr) target.set(path, "%s verified. Changes apply on PLAY.");
                     });
    }
    // A required resource can be changed but not cleared.
    if (!r.required && has_path) {
        ImGui::SameLine();
        if (ui_button(i18n("Clear selection")))
            target.set("", "%s selection cleared. Changes apply on PLAY.");
    }
    ImGui::Spacing();
    ImGui::PopID();
}

void draw_resources(LauncherModel* model, const LauncherTheme& th, const VantryLauncherCModFeature& f) {
    const LauncherModCallbacks* t = model->mod_callbacks;
    // mod_table_has_features does not ask for the resource callbacks, so a table without them is
    // valid and this section is left out.
    if (t->resource_count == nullptr || t->resource_get == nullptr || t->set_resource == nullptr) return;
    const int count = t->resource_count(t->user, f.package_id, &f);
    if (count <= 0) return;
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    text_line(th.accent, i18n("Files"));
    for (int i = 0; i < count; ++i) {
        VantryLauncherCModResource r{};
        // A record the table does not deliver is skipped, and the remaining ones are still drawn.
        if (t->resource_get(t->user, f.package_id, &f, i, &r) == 0) continue;
        terminate(r);
        draw_resource(model, th, f, r);
    }
}

void draw_validation(LauncherModel* model, const LauncherTheme& th, const VantryLauncherCModFeature& f) {
    const LauncherModCallbacks* t = model->mod_callbacks;
    // These callbacks are optional too; without them, or with no findings, not even the heading
    // appears.
    if (t->validation_count == nullptr || t->validation_get == nullptr) return;
    const int count = t->validation_count(t->user, f.package_id, &f);
    if (count <= 0) return;
    ImGui::Spacing();
    text_line(th.accent, i18n("Validation"));
    ImGui::Separator();
    for (int i = 0; i < count; ++i) {
        VantryLauncherCModValidation v{};
        if (t->validation_get(t->user, f.package_id, &f, i, &v) == 0) continue;
        terminate(v);
        ImGui::PushID(i);
        // Severity 2 stands out in the warning colour; every other value is dim.
        text_line(v.severity == 2 ? th.warn : th.text_dim, v.message);
        char line[400];
        if (v.resource[0] != '\0') {
            std::snprintf(line, sizeof line, i18n("Resource: %s"), v.resource);
            text_line(th.text_dim, line);
        }
        if (v.involved_more[0] != '\0') {
            std::snprintf(line, sizeof line, i18n("Also involved: %s%s%s"), v.involved,
                          v.involved[0] != '\0' ? " / " : "", v.involved_more);
            text_line(th.text_dim, line);
        }
        ImGui::PopID();
    }
}

// Draws the options in table order and sends each committed value straight back to the table.
// feature_option_get and set_feature_option need no null test here, because draw_mod_features has
// already required them through mod_table_has_features.
void draw_feature_options(LauncherModel* model, const LauncherTheme& th, const VantryLauncherCModFeature& f) {
    const LauncherModCallbacks* t = model->mod_callbacks;
    if (f.option_count <= 0) return;
    ImGui::Spacing();
    ImGui::Separator();
    // Lives across the loop because it remembers the last section: options in sections A, A, B get
    // two headers, while A, B, A gets three. Options with an empty section come under
    // "Configuration".
    ModSectionHeaders headers("Configuration");
    for (int i = 0; i < f.option_count; ++i) {
        VantryLauncherCModOption o{};
        if (t->feature_option_get(t->user, f.package_id, &f, i, &o) == 0) continue;
        terminate(o);
        headers.option(o.section, th);
        // Holds f and o by reference, so it must not be kept beyond this pass of the loop. The
        // choice callback is optional; without it each choice counts as unavailable.
        const ModChoiceGet choice = [t, &f, &o](int index, VantryLauncherCModChoice* out) {
            return t->feature_option_choice_get != nullptr &&
                   t->feature_option_choice_get(t->user, f.package_id, &f, &o, index, out) != 0;
        };
        // Filled only when draw_mod_option_control returns true, so it may be read only behind
        // changed.
        char value[kModValueBytes];
        if (o.disabled) ImGui::BeginDisabled();
        const bool changed = draw_mod_option_control(o, choice, value);
        if (o.disabled) ImGui::EndDisabled();
        // A change reported while the option is disabled is dropped, not sent.
        if (changed && !o.disabled && t->set_feature_option(t->user, f.package_id, &f, &o, value) == 0)
            set_mod_failure_status(model);
    }
}

// Fetches the selected record again instead of searching list.kept. A click in the list may have
// moved the selection this frame, and the selected feature can be absent from kept while a search
// hides it.
void draw_feature_detail(LauncherModel* model, const LauncherTheme& th, const FeatureList& list) {
    const LauncherModCallbacks* t = model->mod_callbacks;
    ImGui::BeginChild("##mod_feature_detail", ImVec2(0.0f, 0.0f), true);
    VantryLauncherCModFeature f;
    // The order matters: f is uninitialised until fetch_feature has run, and with nothing listed
    // there is no index worth asking for.
    if (list.listed == 0 || !fetch_feature(t, model->mod_feature_selected, &f) ||
        launcher_mod_feature_listed(t, &f) == 0) {
        text_line(th.text_dim, i18n("Install or select a feature to configure it."));
        ImGui::EndChild();
        return;
    }
    const LauncherRgba* tc = tier_colour(th, f.tier);
    text_line(th.link, f.name);
    if (tc != nullptr) {
        ImGui::SameLine();
        text_line(*tc, i18n(tier_word(f.tier)));
    }
    if (f.group[0] != '\0') {
        ImGui::SameLine();
        text_line(th.text_dim, f.group);
    }
    char from[320];
    std::snprintf(from, sizeof from, "%s %s%s%s", i18n("From"), package_name_of(f),
                  f.package_version[0] != '\0' ? " " : "", f.package_version);
    text_line(th.text_dim, from);
    if (f.author[0] != '\0') draw_linkified_mod_author(f.author, f.author_links, f.author_link_count, th);
    if (f.source_url[0] != '\0') {
        text_line(th.text_dim, i18n("Source: "));
        // Zero spacing puts the link directly behind "Source: ", whose text already ends in a
        // space.
        ImGui::SameLine(0.0f, 0.0f);
        mod_text_link(f.source_label[0] != '\0' ? f.source_label : i18n("Project page"), f.source_url);
    }
    if (tc != nullptr) {
        text_block(*tc, i18n(tier_text(f.tier)));
        ImGui::Spacing();
    }
    if (f.description[0] != '\0') text_block(th.text, f.description);
    ImGui::Spacing();
    if (f.camera_controls) {
        ImGui::Separator();
        ImGui::Spacing();
        text_line(th.accent, i18n("3D camera controls"));
        text_block(
            th.text,
            i18n(f.enabled ? "This mod adds live camera input. Review the current right-stick and keyboard "
                             "bindings before playing."
                           : "Enable this feature to expose its camera bindings on the Controller page."));
        // The enabled test comes first, so the button is not even drawn for a feature that is off.
        if (f.enabled && ui_button(i18n("Review Camera Bindings"))) launcher_model_open_config(model, 0);
        ImGui::Spacing();
    }
    draw_resources(model, th, f);
    if (f.notice[0] != '\0') {
        ImGui::Spacing();
        text_block(f.warning ? th.warn : th.text_dim, f.notice);
    }
    draw_validation(model, th, f);
    draw_feature_options(model, th, f);
    ImGui::EndChild();
}

}  // namespace

// Names the callbacks the page cannot work without. Those for resources, validation, option
// choices and the last error may be null and are tested where they are used.
bool mod_table_has_features(const LauncherModCallbacks* t) {
    return t != nullptr && t->feature_count != nullptr && t->feature_get != nullptr &&
           t->feature_option_get != nullptr && t->set_feature_enabled != nullptr &&
           t->set_feature_option != nullptr;
}

// Joins the searchable texts with spaces and looks for the query as one unbroken run, ignoring
// case. Words of a query are not matched separately: "red car" does not find "car red".
bool mod_feature_text_matches(const char* query, const VantryLauncherCModFeature& f) {
    if (query == nullptr || query[0] == '\0') return true;
    std::string text;
    for (const char* part : {f.name, f.id, f.group, f.author, f.description, f.package_name, f.package_id}) {
        text += part;
        text += ' ';
    }
    text += f.notice;
    // Lets a search for the badge word find the feature, in the language shown. The test keeps
    // features without a tier from matching "EXPERIMENTAL", which tier_word would return for them.
    if (f.tier == 1 || f.tier == 2) {
        text += ' ';
        text += i18n(tier_word(f.tier));
    }
    return mods_detail::contains_folded(text, query);
}

// Group comes first because draw_feature_list builds its headers from neighbouring rows. The
// comparison is by bytes, so "Zoom" sorts before "aim"; the two ids settle equal names.
bool mod_feature_less(const ModFeatureListItem& a, const ModFeatureListItem& b) {
    int c = std::strcmp(a.feature.group, b.feature.group);
    if (c == 0) c = std::strcmp(a.feature.name, b.feature.name);
    if (c == 0) c = std::strcmp(a.feature.package_id, b.feature.package_id);
    if (c == 0) c = std::strcmp(a.feature.id, b.feature.id);
    return c < 0;
}

// Works in two passes: it copies every record, then switches those that differ from the wanted
// state. The copies supply both the records for the calls and the old states for the way back. It
// tests the table itself and needs fewer callbacks than the page does.
void set_all_mod_features(LauncherModel* model, bool enable) {
    if (model == nullptr) return;
    const LauncherModCallbacks* t = model->mod_callbacks;
    if (t == nullptr || t->feature_count == nullptr || t->feature_get == nullptr ||
        t->set_feature_enabled == nullptr)
        return;
    const char* done = enable ? "All mod features enabled. Changes apply on PLAY."
                              : "All mod features disabled. Changes apply on PLAY.";
    const int n = t->feature_count(t->user);
    if (n < 1) {
        set_mod_status(model, i18n(done));
        return;
    }
    // Grown as the records arrive, so a count the table cannot back up ends
    // at its first missing record instead of in one huge allocation.
    std::vector<VantryLauncherCModFeature> snapshot;
    snapshot.reserve(static_cast<std::size_t>(std::min(n, 1024)));
    for (int i = 0; i < n; ++i) {
        VantryLauncherCModFeature f;
        // Nothing has been switched yet at this point, so a failed read can simply stop.
        if (!fetch_feature(t, i, &f)) {
            set_mod_failure_status(model);
            return;
        }
        snapshot.push_back(f);
    }
    const int want = enable ? 1 : 0;
    // Points into snapshot, which must not grow from here on, as a reallocation would leave these
    // pointers dangling.
    std::vector<const VantryLauncherCModFeature*> changed;
    for (const VantryLauncherCModFeature& f : snapshot) {
        // Concealed features keep their state, and those already as wanted are not touched, so a
        // rollback concerns only what this call switched.
        if (launcher_mod_feature_concealed(t, &f) != 0 || (f.enabled != 0) == enable) continue;
        if (t->set_feature_enabled(t->user, f.package_id, &f, want) != 0) {
            changed.push_back(&f);
            continue;
        }
        // All or nothing: put back every feature already switched.
        char error[256] = {};
        // The error is copied before the rollback, since the calls that put features back may
        // replace the table's last error.
        const char* e = t->last_error != nullptr ? t->last_error(t->user) : nullptr;
        std::snprintf(error, sizeof error, "%s", e != nullptr ? e : "");
        // Goes backwards, undoing the latest switch first, and passes the enabled value each copy
        // had before.
        for (auto it = changed.rbegin(); it != changed.rend(); ++it)
            t->set_feature_enabled(t->user, (*it)->package_id, *it, (*it)->enabled);
        if (error[0] != '\0') {
            set_mod_status(model, error);
        } else {
            set_mod_failure_status(model);
        }
        return;
    }
    set_mod_status(model, i18n(done));
}

// Draws the whole page. The buttons and the search field come before build_list, so their effect
// on the list already shows in the same frame.
void draw_mod_features(LauncherModel* model, const LauncherTheme& theme) {
    if (model == nullptr || !mod_table_has_features(model->mod_callbacks)) return;
    draw_mod_install_button(model, "Install %s");
    ImGui::SameLine();
    if (ui_button(i18n("Enable all"))) set_all_mod_features(model, true);
    ui_tooltip_on_hover(i18n("Enable every installed mod feature"));
    ImGui::SameLine();
    if (ui_button(i18n("Disable all"))) set_all_mod_features(model, false);
    ui_tooltip_on_hover(i18n("Disable every installed mod feature"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(kSearchWidth);
    ImGui::InputTextWithHint("##mod_search", i18n("Search features, groups, packages..."), model->mod_search,
                             sizeof model->mod_search);
    probe_last_item("##mod_search");
    if (model->mod_status[0] != '\0') text_block(theme.warn, model->mod_status);
    ImGui::Spacing();

    // Built once and shared by both panes. It has to precede them because it also moves the
    // selection off features that are no longer listed.
    const FeatureList list = build_list(model);
    draw_feature_list(model, theme, list);
    ImGui::SameLine();
    draw_feature_detail(model, theme, list);
}

}  // namespace halvex::launcher_ui
