/*
 * Draws a chat panel, with a scrolling log above an input row, and sends what the user typed. The
 * lines come from the caller's callbacks and are read anew in each frame, while the caller also
 * owns the input text, the last seen sequence number and the refocus flag. Enter and the Send
 * button both lead to chat_send_input, which clears the input only once the message was accepted.
 */
#include "launcher_ui/netplay/chat_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/moderation/moderation.h"
#include "launcher_ui/netplay/emoji_text.h"
#include "launcher_ui/netplay/lobby_seats.h"
#include "launcher_ui/netplay/netplay_helpers.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

// True means that a send was tried, not that it succeeded; false means there was nothing to send
// or no way to send it. Leading spaces are skipped and trailing ones cut in place: "  hi  " sends
// "hi", and after a refusal "  hi" stays in the field for another try.
bool chat_send_input(LauncherModel* m, const ChatPanelIo& io, const char* unavailable_text, char* input) {
    if (input == nullptr || io.send == nullptr) return false;
    const char* start = input;
    while (*start == ' ') ++start;
    if (*start == '\0') return false;
    std::size_t len = std::strlen(input);
    while (len > 0 && input[len - 1] == ' ') input[--len] = '\0';
    char plain[1024];
    emoji_restore(start, plain, sizeof plain);
    if (io.send(io.user, plain) != 0) {
        if (m != nullptr)
            std::snprintf(m->netplay_status, sizeof m->netplay_status, "%s", i18n(unavailable_text));
        return true;
    }
    input[0] = '\0';
    return true;
}

void draw_chat_panel(LauncherModel* m, const LauncherTheme& th, const ChatPanelIo& io, const char* id,
                     const char* title, const char* empty_text, const char* hint,
                     const char* unavailable_text, char* input, std::size_t input_size, unsigned* last_seen,
                     bool* refocus) {
    ImGui::PushID(id);
    text_coloured(th.link, title);
    ImGui::Spacing();

    const int count = io.count != nullptr ? io.count(io.user) : 0;
    // Leaves room for the input row but never goes below 80. With 400 available and a frame height
    // of 24 the log gets 366.
    const float log_h = std::max(80.0f, ImGui::GetContentRegionAvail().y - (ImGui::GetFrameHeight() + 10.0f));
    ImGui::BeginChild("##chat_log", ImVec2(0.0f, log_h), true);
    ImGui::PushTextWrapPos(0.0f);
    unsigned newest = 0;
    if (count <= 0) {
        text_coloured(th.text_dim, empty_text);
    } else {
        for (int i = 0; i < count; ++i) {
            VantryLauncherCNetplayChatLine line{};
            if (io.get == nullptr || !io.get(io.user, i, &line)) continue;
            line.name[sizeof line.name - 1] = '\0';
            line.message_id[sizeof line.message_id - 1] = '\0';
            line.account_id[sizeof line.account_id - 1] = '\0';
            line.text[sizeof line.text - 1] = '\0';
            newest = line.sequence;
            char shown[640];
            // System lines have no name or player menu and are not checked against the ignore
            // list.
            if (line.system) {
                emoji_display(line.text, shown, sizeof shown);
                ImGui::PushStyleColor(ImGuiCol_Text, colour(th.text_dim));
                ImGui::TextUnformatted(shown);
                ImGui::PopStyleColor();
                continue;
            }
            char account[40];
            np_clean_text(line.account_id, account, sizeof account);
            // A hidden line still counts as the newest one, so the log
            // scrolls as it would have.
            if (!line.self && vantry_moderation_is_ignored(account)) continue;
            ImGui::PushID(i);
            char name[128];
            emoji_display(line.name[0] != '\0' ? line.name : "?", name, sizeof name);
            ImGui::PushStyleColor(ImGuiCol_Text, colour(line.self ? th.ok : th.accent));
            ImGui::TextUnformatted(name);
            ImGui::PopStyleColor();
            if (!line.self) np_player_menu(m, th, line.account_id, line.name, line.message_id);
            ImGui::SameLine(0.0f, 6.0f);
            emoji_display(line.text, shown, sizeof shown);
            ImGui::TextUnformatted(shown);
            ImGui::PopID();
        }
    }
    // Scrolls only when the newest sequence number changed, so a user reading older lines is not
    // pulled down in every frame. It must run before EndChild, while the log is still the current
    // window.
    if (last_seen != nullptr && newest != *last_seen) {
        ImGui::SetScrollHereY(1.0f);
        *last_seen = newest;
    }
    ImGui::PopTextWrapPos();
    ImGui::EndChild();

    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 72.0f - 8.0f);
    if (refocus != nullptr && *refocus) {
        // Focus goes to the next widget submitted, so this must stay directly before the input
        // field.
        ImGui::SetKeyboardFocusHere();
        *refocus = false;
    }
    const bool entered = ImGui::InputTextWithHint(
        "##chat_edit", i18n(hint), input, input_size,
        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit, emoji_input_callback);
    bool send = entered;
    // Enter takes the focus off the field, so the flag asks for it back in the next frame. The
    // Send button does not set it.
    if (entered && refocus != nullptr) *refocus = true;
    ImGui::SameLine(0.0f, 8.0f);
    if (ui_button(i18n("Send"), ImVec2(72.0f, 0.0f))) send = true;
    if (send) chat_send_input(m, io, unavailable_text, input);
    ImGui::PopID();
}

}  // namespace halvex::launcher_ui
