#include "launcher_ui/mods/mod_option_editors.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "launcher_ui/mods/mod_records.h"
#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace {

// Integer editors by the ImGui ID of their input: what the user is typing,
// and the value text it was last taken from (or committed as). Kept for the
// whole run; one entry per option ever drawn.
struct IntegerEdit {
    int64_t value = 0;
    std::string source;
};
std::unordered_map<ImGuiID, IntegerEdit> s_edits;

// The one text editor being edited (0: none) and its buffer.
ImGuiID s_text_owner = 0;
char s_text_edit[kModValueBytes] = {};

void copy_text(char* out, std::size_t size, const char* text) {
    std::snprintf(out, size, "%s", text != nullptr ? text : "");
}

void label_and_control_column(const char* label) {
    ImGui::TextUnformatted(label);
    ImGui::SameLine(kModControlX);
    ImGui::SetNextItemWidth(kModControlWidth);
}

// The ID a widget drawn next with `label` gets. ImGui::GetID would also keep
// that ID alive in 1.86, which hides the activation of the group that
// InputScalar draws and trips its edit bookkeeping.
ImGuiID widget_id(const char* label) {
    return ImGui::GetCurrentWindow()->GetIDNoKeepAlive(label);
}

}  // namespace

int64_t mod_parse_integer(const char* value, int64_t min) {
    if (value == nullptr) return 0;
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(value, &end, 10);
    if (errno != 0 || (end != nullptr && *end != '\0')) return min;
    return parsed;
}

int64_t mod_commit_integer(int64_t value, int64_t min, int64_t max, int64_t step) {
    if (value > max) value = max;
    if (value < min) value = min;
    const uint64_t grid = step > 0 ? static_cast<uint64_t>(step) : 1u;
    // value >= min, so the distance fits in 64 unsigned bits even for the
    // widest range, and taking the remainder off never leaves the range.
    const uint64_t distance = static_cast<uint64_t>(value) - static_cast<uint64_t>(min);
    return static_cast<int64_t>(static_cast<uint64_t>(value) - distance % grid);
}

bool draw_mod_integer_option(const VantryLauncherCModOption& option, char* out) {
    label_and_control_column(option.label);
    const ImGuiID id = widget_id("##integer");
    const auto [it, created] = s_edits.try_emplace(id);
    IntegerEdit& edit = it->second;
    if (created || edit.source != option.value) {
        int64_t v = mod_parse_integer(option.value, option.min);
        if (v > option.max) v = option.max;
        if (v < option.min) v = option.min;
        edit.value = v;
        edit.source = option.value;
    }
    const int64_t step = option.step > 0 ? option.step : 1;
    const bool changed = ImGui::InputScalar("##integer", ImGuiDataType_S64, &edit.value, &step);
    probe_last_item("##integer", option.label);
    if (!ImGui::IsItemDeactivatedAfterEdit()) {
        if (!changed) return false;
        // Typing: the value is committed when the field is left.
        if (ImGui::IsItemActive()) return false;
        // Otherwise a - or + click changed it.
    }
    edit.value = mod_commit_integer(edit.value, option.min, option.max, option.step);
    std::snprintf(out, kModValueBytes, "%lld", static_cast<long long>(edit.value));
    edit.source = out;
    return true;
}

bool draw_mod_text_option(const VantryLauncherCModOption& option, char* out) {
    label_and_control_column(option.label);
    const ImGuiID id = widget_id("##text");
    // An idle editor always shows the stored value.
    if (id != s_text_owner) copy_text(s_text_edit, sizeof s_text_edit, option.value);
    ImGui::InputText("##text", s_text_edit, sizeof s_text_edit);
    probe_last_item("##text", option.label);
    if (ImGui::IsItemActivated()) s_text_owner = id;
    bool committed = false;
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        copy_text(out, kModValueBytes, s_text_edit);
        committed = true;
    }
    if (ImGui::IsItemDeactivated() && s_text_owner == id) s_text_owner = 0;
    return committed;
}

bool draw_mod_option_control(const VantryLauncherCModOption& option, const ModChoiceGet& choice_get,
                             char* out) {
    ImGui::PushID(option.key);
    char value[kModValueBytes];
    copy_text(value, sizeof value, option.value);
    bool changed = false;
    bool hovered = false;
    constexpr ImGuiHoveredFlags kHover = ImGuiHoveredFlags_AllowWhenDisabled;
    switch (option.kind) {
        case 0: {
            bool on = std::strcmp(option.value, "true") == 0;
            if (ui_checkbox(option.label, &on)) {
                copy_text(value, sizeof value, on ? "true" : "false");
                changed = true;
            }
            hovered = ImGui::IsItemHovered(kHover);
            break;
        }
        case 1: {
            // The preview is the matching choice's label (its value when the
            // label is empty), or the option's own value when none matches.
            std::string preview = option.value;
            for (int i = 0; i < option.choice_count; ++i) {
                VantryLauncherCModChoice c{};
                if (!choice_get(i, &c)) continue;
                c.value[sizeof c.value - 1] = '\0';
                c.label[sizeof c.label - 1] = '\0';
                if (std::strcmp(c.value, option.value) == 0) {
                    preview = c.label[0] != '\0' ? c.label : c.value;
                    break;
                }
            }
            ImGui::TextUnformatted(option.label);
            ImGui::SameLine(kModControlX);
            ImGui::SetNextItemWidth(kModControlWidth);
            const bool open = ImGui::BeginCombo("##choice", preview.c_str());
            probe_last_item("##choice", preview.c_str());
            hovered = ImGui::IsItemHovered(kHover);
            if (open) {
                for (int i = 0; i < option.choice_count; ++i) {
                    VantryLauncherCModChoice c{};
                    if (!choice_get(i, &c)) continue;
                    c.value[sizeof c.value - 1] = '\0';
                    c.label[sizeof c.label - 1] = '\0';
                    const bool selected = std::strcmp(c.value, option.value) == 0;
                    ImGui::PushID(i);
                    if (ImGui::Selectable(c.label, selected)) {
                        copy_text(value, sizeof value, c.value);
                        changed = true;
                    }
                    probe_last_item(c.label);
                    if (selected) ImGui::SetItemDefaultFocus();
                    ImGui::PopID();
                }
                ImGui::EndCombo();
            }
            break;
        }
        case 3:
            changed = draw_mod_text_option(option, value);
            hovered = ImGui::IsItemHovered(kHover);
            break;
        default:
            changed = draw_mod_integer_option(option, value);
            hovered = ImGui::IsItemHovered(kHover);
            break;
    }
    if (option.description[0] != '\0' && hovered) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(420.0f);
        ImGui::TextUnformatted(option.description);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
        probe_tooltip(option.description);
    }
    ImGui::PopID();
    if (changed) copy_text(out, kModValueBytes, value);
    return changed;
}

void ModSectionHeaders::option(const char* section, const LauncherTheme& theme) {
    if (last_ == section) return;
    last_ = section;
    ImGui::Spacing();
    mods_detail::text_line(theme.accent, section[0] != '\0' ? section : i18n(general_));
    ImGui::Separator();
}

}  // namespace halvex::launcher_ui
