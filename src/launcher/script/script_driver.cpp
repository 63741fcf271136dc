/*
 * Cuts a script from the environment into commands and plays them back one per frame, by changing
 * the model, acting on the window or queuing SDL events. The state sits in file-scope variables:
 * launcher_debug_init() fills g_script and points g_cmds into it, and launcher_debug_step() counts
 * down g_wait_frames, advances g_cmd_index and hands one command to run_command(). Until init has
 * loaded a script, step does nothing. Queued events are not handled here, so their effect shows
 * only once the event queue is read.
 */
#include "launcher/script/script_driver.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/model/binding_capture.h"
#include "launcher/model/model_init.h"
#include "platform/env_catalogue.h"

namespace {

char g_script[halvex::launcher::kScriptMaxChars + 1];
// Pointers into g_script, not copies: the buffer must stay unchanged while its script runs. Only
// the first g_cmd_count entries are meaningful.
char* g_cmds[halvex::launcher::kScriptMaxCommands];
int g_cmd_count = 0;
int g_cmd_index = 0;
bool g_active = false;
int g_wait_frames = 0;
// Holds up to 255 bytes of the typed text, more than one text event can carry.
char s_text[256];

// SDL's text-input event holds 31 bytes and a NUL.
constexpr std::size_t kTextEventBytes = sizeof(SDL_TextInputEvent::text) - 1;

struct ViewName {
    const char* name;
    int view;
};

constexpr ViewName kViews[] = {
    {"dashboard", LAUNCHER_VIEW_DASHBOARD},   {"settings", LAUNCHER_VIEW_SETTINGS},
    {"controller", LAUNCHER_VIEW_CONTROLLER}, {"assist_tools", LAUNCHER_VIEW_ASSIST},
    {"credits", LAUNCHER_VIEW_CREDITS},       {"netplay_mode", LAUNCHER_VIEW_NETPLAY_MODE},
    {"netplay", LAUNCHER_VIEW_NETPLAY},       {"lobby", LAUNCHER_VIEW_LOBBY},
};

// The argument after `prefix`, or null when the command has another form.
const char* argument(const char* cmd, const char* prefix) {
    // "wait:5" with the prefix "wait:" gives "5". A bare "wait:" gives an empty string, not null,
    // so it still counts as a known command.
    const std::size_t n = std::strlen(prefix);
    return std::strncmp(cmd, prefix, n) == 0 ? cmd + n : nullptr;
}

// Leading decimal digits (with an optional sign); 0 without any.
int decimal(const char* text) {
    return static_cast<int>(std::strtol(text, nullptr, 10));
}

void set_view(LauncherModel* model, const char* name) {
    for (const ViewName& v : kViews) {
        if (std::strcmp(name, v.name) != 0) continue;
        // Entering netplay by script starts with online_mode at 0, set before the view changes. A
        // name that is not in the table leaves the model as it was.
        if (v.view == LAUNCHER_VIEW_NETPLAY) model->online_mode = 0;
        launcher_model_set_view(model, static_cast<unsigned>(v.view));
        return;
    }
}

void resize(LauncherPlatform* platform, const char* arg) {
    int w = 0;
    int h = 0;
    // Both numbers must parse and be positive: "800" alone yields one field and is ignored.
    if (std::sscanf(arg, "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) return;
    if (platform == nullptr || platform->window == nullptr) return;
    SDL_SetWindowSize(platform->window, w, h);
    launcher_platform_refresh_metrics(platform);
}

void click(LauncherPlatform* platform, const char* arg) {
    float fx = 0.0f;
    float fy = 0.0f;
    if (std::sscanf(arg, "%f,%f", &fx, &fy) != 2) return;
    // Fractions are cut toward zero, so "100.9,50" clicks at 100, 50.
    const int x = static_cast<int>(fx);
    const int y = static_cast<int>(fy);
    // Without a window the events are still pushed, with window id 0; only the pointer warp is
    // left out.
    SDL_Window* window = platform != nullptr ? platform->window : nullptr;
    const Uint32 window_id = window != nullptr ? SDL_GetWindowID(window) : 0;
    if (window != nullptr) SDL_WarpMouseInWindow(window, x, y);

    SDL_Event e{};
    e.motion.type = SDL_MOUSEMOTION;
    e.motion.windowID = window_id;
    e.motion.x = x;
    e.motion.y = y;
    // The motion goes in ahead of the button events, so that the pointer is already at the target
    // when the press is handled. SDL copies the event into its queue, which lets e be reused
    // below.
    SDL_PushEvent(&e);
    for (const Uint8 state : {Uint8{SDL_PRESSED}, Uint8{SDL_RELEASED}}) {
        e = SDL_Event{};
        e.button.type = state == SDL_PRESSED ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = window_id;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = state;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
}

void press_key(const char* name) {
    const SDL_Keycode key = std::strcmp(name, "escape") == 0 ? SDLK_ESCAPE : SDL_GetKeyFromName(name);
    if (key == SDLK_UNKNOWN) {
        std::fprintf(stderr, "[dbg] unknown key: %s\n", name);
        return;
    }
    // Press and release are both queued in this one step, so no key stays held between commands.
    for (const Uint8 state : {Uint8{SDL_PRESSED}, Uint8{SDL_RELEASED}}) {
        SDL_Event e{};
        e.key.type = state == SDL_PRESSED ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = 0;
        e.key.state = state;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        e.key.keysym.mod = KMOD_NONE;
        SDL_PushEvent(&e);
    }
}

// The longest prefix of at most `limit` bytes that does not end inside a
// UTF-8 sequence: a cut character would reach the pages as broken text.
std::size_t utf8_prefix(const char* text, std::size_t limit) {
    const std::size_t len = std::strlen(text);
    if (len <= limit) return len;
    // text[n] is the first byte left out; while it is a continuation byte (10xxxxxx), the cut lies
    // inside a character and moves back. With a limit of 31, 30 ASCII letters and a two-byte
    // character: text[31] is a continuation byte, text[30] is a lead byte, and 30 is returned.
    std::size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

void type_text(const char* text) {
    std::snprintf(s_text, sizeof s_text, "%s", text);
    SDL_Event e{};
    e.text.type = SDL_TEXTINPUT;
    e.text.windowID = 0;
    // At most 31 bytes are copied into the zeroed 32-byte field, so the text stays NUL-terminated.
    // s_text keeps the longer form.
    std::memcpy(e.text.text, s_text, utf8_prefix(s_text, kTextEventBytes));
    SDL_PushEvent(&e);
}

// The first matching prefix decides; "quit" must match as a whole, so "quit " with a trailing
// space is reported as unknown.
void run_command(const char* cmd, LauncherPlatform* platform, LauncherModel* model) {
    if (const char* a = argument(cmd, "view:")) {
        set_view(model, a);
    } else if (const char* a = argument(cmd, "player:")) {
        // Text without digits selects player 0, and a number past the end selects the last player.
        model->config_player = std::clamp(decimal(a), 0, LAUNCHER_MAX_PLAYERS - 1);
    } else if (const char* a = argument(cmd, "capbtn:")) {
        launcher_model_begin_capture(model, decimal(a));
    } else if (const char* a = argument(cmd, "caphk:")) {
        launcher_model_begin_hk_capture(model, decimal(a));
    } else if (const char* a = argument(cmd, "size:")) {
        resize(platform, a);
    } else if (const char* a = argument(cmd, "click:")) {
        click(platform, a);
    } else if (const char* a = argument(cmd, "key:")) {
        press_key(a);
    } else if (const char* a = argument(cmd, "text:")) {
        type_text(a);
    } else if (const char* a = argument(cmd, "wait:")) {
        g_wait_frames = decimal(a);
    } else if (const char* a = argument(cmd, "shot:")) {
        // Takes the size from the drawable, not the window, because glReadPixels counts
        // framebuffer pixels and the two differ on high-density displays.
        if (platform != nullptr && platform->drawable_width > 0 && platform->drawable_height > 0)
            launcher_capture_png(a, platform->drawable_width, platform->drawable_height);
    } else if (std::strcmp(cmd, "quit") == 0) {
        model->action = LAUNCHER_ACTION_QUIT;
    } else {
        std::fprintf(stderr, "[dbg] unknown command: %s\n", cmd);
    }
}

}  // namespace

namespace halvex::launcher {

int script_command_count() {
    return g_cmd_count;
}

const char* script_command(int index) {
    // The range check also hides pointers left in g_cmds from before a reset, which clears the
    // count but not the array.
    return index >= 0 && index < g_cmd_count ? g_cmds[index] : nullptr;
}

const char* script_last_text() {
    return s_text;
}

void script_driver_reset() {
    g_script[0] = '\0';
    g_cmd_count = 0;
    g_cmd_index = 0;
    g_active = false;
    g_wait_frames = 0;
    s_text[0] = '\0';
}

}  // namespace halvex::launcher

extern "C" {

void launcher_debug_init(void) {
    const char* script = halvex::platform::env_text(halvex::platform::Env::kLauncherScript);
    if (script == nullptr || script[0] == '\0') return;
    // Reached only with a script in hand: when the variable is unset or empty, a script loaded
    // earlier stays as it is.
    halvex::launcher::script_driver_reset();
    std::snprintf(g_script, sizeof g_script, "%s", script);
    char* p = g_script;
    // Each ';' becomes a NUL, which ends the command in place. " view:settings; wait:2;;quit"
    // gives three commands: leading spaces are skipped and the empty piece is dropped. Pieces
    // beyond the command limit are ignored.
    while (*p != '\0' && g_cmd_count < halvex::launcher::kScriptMaxCommands) {
        char* end = std::strchr(p, ';');
        if (end != nullptr) *end = '\0';
        while (*p == ' ') ++p;
        if (*p != '\0') g_cmds[g_cmd_count++] = p;
        if (end == nullptr) break;
        p = end + 1;
    }
    g_active = g_cmd_count > 0;
    if (g_active) std::fprintf(stderr, "[dbg] script: %d commands\n", g_cmd_count);
}

bool launcher_debug_active(void) {
    return g_active;
}

void launcher_debug_step(LauncherPlatform* platform, LauncherModel* model) {
    if (!g_active || model == nullptr || model->action != LAUNCHER_ACTION_NONE) return;
    // "wait:2" sets the counter in its own frame, the next two frames count it down, and the third
    // runs the next command. Zero or a negative number does not wait.
    if (g_wait_frames > 0) {
        --g_wait_frames;
        return;
    }
    if (g_cmd_index >= g_cmd_count) {
        model->action = LAUNCHER_ACTION_QUIT;
        return;
    }
    // The index moves on before the command runs, so a command that fails is not tried again.
    run_command(g_cmds[g_cmd_index++], platform, model);
}

}  // extern "C"
