/*
 * Passes each text through the launcher's hook and submits it to ImGui, with colour and wrapping
 * pushed around the call and popped right after it.
 */
#include "launcher_ui/widgets/text.h"

#include "launcher/text_hook.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

const char* i18n(const char* s) {
    return launcher_i18n_text(s);
}

void text(const char* s) {
    ImGui::TextUnformatted(i18n(s));
}

void text_coloured(const LauncherRgba& c, const char* s) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour(c));
    ImGui::TextUnformatted(i18n(s));
    ImGui::PopStyleColor();
}

void text_wrapped(const char* s, float wrap_width) {
    // ImGui wants a window-local x here, not a width: with the cursor at 40 and a width of 200,
    // lines wrap at 240.
    ImGui::PushTextWrapPos(wrap_width > 0.0f ? ImGui::GetCursorPosX() + wrap_width : 0.0f);
    ImGui::TextUnformatted(i18n(s));
    ImGui::PopTextWrapPos();
}

void text_wrapped_coloured(const LauncherRgba& c, const char* s, float wrap_width) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour(c));
    text_wrapped(s, wrap_width);
    ImGui::PopStyleColor();
}

}  // namespace halvex::launcher_ui
