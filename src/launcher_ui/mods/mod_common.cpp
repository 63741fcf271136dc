/*
 * Holds the helpers the mod pages share. Records filled by the mod callback table pass through a
 * terminate overload before their texts are read as C strings. Text drawing goes through
 * text_line, which also reports to the item probe, and text_block adds wrapping to it. Results of
 * table calls end up in the model's mod_status, either as a given text or as the table's own last
 * error.
 */
#include <imgui.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher_ui/mods/mod_pages.h"
#include "launcher_ui/mods/mod_records.h"
#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace mods_detail {

namespace {

// Taking the array by reference keeps its length of 8 in the type, so all slots are handled
// whatever link count the record states.
void terminate_links(VantryLauncherCModAuthorLink (&links)[8]) {
    for (VantryLauncherCModAuthorLink& l : links) {
        terminate(l.name);
        terminate(l.url);
    }
}

std::string folded(std::string s) {
    // The cast matters: std::tolower is undefined for negative values, which bytes above 127 have
    // where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

void terminate(VantryLauncherCModPackage& r) {
    terminate(r.id);
    terminate(r.version);
    terminate(r.name);
    terminate(r.author);
    terminate_links(r.author_links);
    terminate(r.description);
    terminate(r.license);
    terminate(r.source_label);
    terminate(r.source_url);
    terminate(r.notice);
}

void terminate(VantryLauncherCModFeature& r) {
    terminate(r.id);
    terminate(r.package_id);
    terminate(r.package_version);
    terminate(r.package_name);
    terminate(r.name);
    terminate(r.author);
    terminate_links(r.author_links);
    terminate(r.description);
    terminate(r.source_label);
    terminate(r.source_url);
    terminate(r.group);
    terminate(r.notice);
}

void terminate(VantryLauncherCModOption& r) {
    terminate(r.key);
    terminate(r.label);
    terminate(r.description);
    terminate(r.section);
    terminate(r.value);
}

void terminate(VantryLauncherCModVersion& r) {
    terminate(r.version);
}

void terminate(VantryLauncherCModResource& r) {
    terminate(r.id);
    terminate(r.label);
    terminate(r.description);
    terminate(r.path);
    terminate(r.shown_value);
    terminate(r.filters);
    terminate(r.filter_description);
    terminate(r.kind);
}

void terminate(VantryLauncherCModValidation& r) {
    terminate(r.resource);
    terminate(r.message);
    terminate(r.involved);
    terminate(r.involved_more);
}

// A null end means the text runs to its terminator. The probe needs a terminated string, so a
// piece of a longer text is copied, but only while the probe is on.
void text_line(const LauncherRgba& c, const char* begin, const char* end) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour(c));
    ImGui::TextUnformatted(begin, end);
    ImGui::PopStyleColor();
    if (probe_enabled())
        probe_last_item("", std::string(begin, end != nullptr ? end : begin + std::strlen(begin)).c_str());
}

void text_block(const LauncherRgba& c, const char* text) {
    ImGui::PushTextWrapPos(0.0f);
    text_line(c, text);
    ImGui::PopTextWrapPos();
}

// A null or empty query matches every text.
bool contains_folded(const std::string& text, const char* query) {
    return folded(text).find(folded(query != nullptr ? query : "")) != std::string::npos;
}

}  // namespace mods_detail

void set_mod_status(LauncherModel* model, const char* text) {
    std::snprintf(model->mod_status, sizeof model->mod_status, "%s", text != nullptr ? text : "");
}

// Call it right after the table call that failed, before another one can replace the error text.
void set_mod_failure_status(LauncherModel* model) {
    const LauncherModCallbacks* t = model->mod_callbacks;
    const char* error = t != nullptr && t->last_error != nullptr ? t->last_error(t->user) : nullptr;
    set_mod_status(model, error != nullptr && error[0] != '\0' ? error : i18n(kModFailed));
}

// Splits at commas and drops empty pieces: "*.a,,*.b" gives "*.a" and "*.b". Spaces are kept as
// part of a pattern, and null gives no patterns.
std::vector<std::string> mod_filter_patterns(const char* filters) {
    std::vector<std::string> patterns;
    std::string piece;
    for (const char* p = filters != nullptr ? filters : "";; ++p) {
        // The terminator is handled like a comma so that the last piece is stored before the loop
        // ends.
        if (*p == ',' || *p == '\0') {
            if (!piece.empty()) patterns.push_back(piece);
            piece.clear();
            if (*p == '\0') break;
        } else {
            piece += *p;
        }
    }
    return patterns;
}

}  // namespace halvex::launcher_ui
