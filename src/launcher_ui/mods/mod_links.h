#pragma once
// Links of the mod pages: the author line whose known names are links, and
// source links. Only web addresses are ever opened (open_web_url); every link
// shows its URL as tooltip, so the user sees where it leads.

#include "launcher/mods/mod_table.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

// "by: " and the author text, the names of `links` that occur in it drawn as
// links to their URLs. Nothing when `author` is empty.
void draw_linkified_mod_author(const char* author, const VantryLauncherCModAuthorLink* links, int link_count,
                               const LauncherTheme& theme);

// A text link to `url`, the URL shown as its tooltip; a click opens it in
// the browser when it is a web address (open_web_url).
void mod_text_link(const char* label, const char* url);

}  // namespace halvex::launcher_ui
