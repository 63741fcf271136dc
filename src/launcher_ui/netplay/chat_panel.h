#pragma once
// One chat (the lobby's or the lobby server's): the log with the players'
// names and their lines in display text, scrolled to the newest line when
// one arrives, and an input with a Send button. The caller owns the input
// text and the per-panel state. User-interface thread only.

#include <cstddef>

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

// What a chat panel reads and writes through; user comes first in every call.
struct ChatPanelIo {
    void* user = nullptr;
    int (*send)(void* user, const char* text) = nullptr;  // 0: accepted
    int (*count)(void* user) = nullptr;
    int (*get)(void* user, int index, VantryLauncherCNetplayChatLine* out) = nullptr;  // nonzero: filled
};

void draw_chat_panel(LauncherModel* model, const LauncherTheme& theme, const ChatPanelIo& io, const char* id,
                     const char* title, const char* empty_text, const char* hint,
                     const char* unavailable_text, char* input, std::size_t input_size, unsigned* last_seen,
                     bool* refocus);

// Sends the input (display text): leading spaces are skipped, trailing ones
// cut off in the input itself, and the plain text goes to io.send. A
// refusal keeps the input and puts unavailable_text into the status line;
// an accepted line clears the input. False when nothing was sent.
bool chat_send_input(LauncherModel* model, const ChatPanelIo& io, const char* unavailable_text, char* input);

}  // namespace halvex::launcher_ui
