#pragma once
// Links of the mod pages: the author line whose known names are links, and
// source links. Only web addresses are ever opened, with `xdg-open` started
// from an argument vector, never through a shell; every link shows its URL
// as tooltip, so the user sees where it leads.

#include <string>
#include <vector>

#include "launcher/mods/mod_table.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

// "by: " and the author text, the names of `links` that occur in it drawn as
// links to their URLs. Nothing when `author` is empty.
void draw_linkified_mod_author(const char* author, const VantryLauncherCModAuthorLink* links, int link_count,
                               const LauncherTheme& theme);

// A text link to `url`, the URL shown as its tooltip; a click opens it in
// the browser when it is a web address (open_mod_url).
void mod_text_link(const char* label, const char* url);

// Only "http://" and "https://" addresses (scheme in any case) with a host
// and no control characters or spaces are opened; anything else (a
// "javascript:" or "file:" address, a program path) never reaches the browser.
bool mod_url_openable(const char* url);
// Opens an openable URL with `xdg-open` started from an argument vector
// (never a shell), off the user-interface thread. False when refused.
bool open_mod_url(const char* url);
// Replaces how an argument vector is started (tests); null restores the
// process runner.
using ModUrlLauncher = void (*)(const std::vector<std::string>& argv);
void set_mod_url_launcher(ModUrlLauncher launcher);

}  // namespace halvex::launcher_ui
