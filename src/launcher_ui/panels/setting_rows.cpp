#include "launcher_ui/panels/setting_rows.h"

#include <algorithm>
#include <cstdio>

#include "launcher/pickers/file_pickers.h"
#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace {

// Paths longer than this arrive cut, as from every picker of the launcher.
constexpr std::size_t kPickChars = 512;

}  // namespace

void setting_label(const LauncherTheme& theme, const char* label) {
    ImGui::AlignTextToFramePadding();
    noted_text(theme.text_dim, label);
}

void setting_control_at(const LauncherTheme& theme, float control_w) {
    ImGui::SameLine(0.0f, 0.0f);
    const float advance = std::max(theme.pad, ImGui::GetContentRegionAvail().x - control_w);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + advance);
}

void noted_text(const LauncherRgba& c, const char* s) {
    text_coloured(c, s);
    probe_last_item(i18n(s), i18n(s));
}

void noted_text_wrapped(const LauncherRgba& c, const char* s) {
    text_wrapped_coloured(c, s);
    probe_last_item(i18n(s), i18n(s));
}

void note_item(const char* id, const char* label) {
    probe_last_item(id, label);
}

void pick_file_native(const char* title, const std::vector<std::string>& patterns, const char* description,
                      const std::function<void(const char*)>& on_pick) {
    std::vector<const char*> list;
    list.reserve(patterns.size());
    for (const std::string& p : patterns) list.push_back(p.c_str());
    char buf[kPickChars] = {};
    const int r = launcher_try_pick_file(title, list.empty() ? nullptr : list.data(),
                                         static_cast<int>(list.size()), description, buf, sizeof buf);
    if (r < 0) {
        std::fprintf(stderr, "[snt] no desktop file dialog is available for \"%s\"\n",
                     title != nullptr ? title : "");
        return;
    }
    if (on_pick) on_pick(r == 1 ? buf : nullptr);
}

void pick_folder_native(const char* title, const std::function<void(const char*)>& on_pick) {
    char buf[kPickChars] = {};
    const int r = launcher_try_pick_folder(title, buf, sizeof buf);
    if (r < 0) {
        std::fprintf(stderr, "[snt] no desktop folder dialog is available for \"%s\"\n",
                     title != nullptr ? title : "");
        return;
    }
    if (on_pick) on_pick(r == 1 ? buf : nullptr);
}

}  // namespace halvex::launcher_ui
