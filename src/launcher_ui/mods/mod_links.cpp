/*
 * Draws text links and the author line of a mod. The author text is cut into pieces at the link
 * names found in it: matched names go through mod_text_link, and the text between them is drawn
 * dim on the same line.
 */
#include "launcher_ui/mods/mod_links.h"

#include <imgui.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/mods/mod_records.h"
#include "launcher_ui/widgets/desktop_open.h"
#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace {

void dim_same_line(const LauncherTheme& theme, const char* begin, const char* end) {
    mods_detail::text_line(theme.text_dim, begin, end);
}

// A link's texts, cut at their arrays' ends even when the table left them
// unterminated.
struct LinkText {
    std::string name;
    std::string url;
};

// strnlen stops at the array size, so the copies are terminated strings whatever the table wrote.
LinkText link_text(const VantryLauncherCModAuthorLink& link) {
    return LinkText{std::string(link.name, strnlen(link.name, sizeof link.name)),
                    std::string(link.url, strnlen(link.url, sizeof link.url))};
}

}  // namespace

void mod_text_link(const char* label, const char* url) {
    // The URL serves as ID, so links with equal labels but different targets stay separate.
    ImGui::PushID(url);
    const bool clicked = compat::text_link(label);
    probe_last_item(label, label);
    ImGui::PopID();
    ui_tooltip_on_hover(url);
    if (clicked) open_web_url(url);
}

void draw_linkified_mod_author(const char* author, const VantryLauncherCModAuthorLink* links, int link_count,
                               const LauncherTheme& theme) {
    if (author == nullptr || author[0] == '\0') return;
    mods_detail::text_line(theme.text_dim, i18n("by: "));
    ImGui::SameLine(0.0f, 0.0f);
    const char* end = author + std::strlen(author);
    if (link_count < 1 || links == nullptr) {
        dim_same_line(theme, author, end);
        return;
    }
    std::vector<LinkText> usable;
    for (int i = 0; i < link_count; ++i) {
        LinkText t = link_text(links[i]);
        // An empty name must not get through: it would match at every position without advancing
        // pos, and the loop below would never end.
        if (!t.name.empty() && !t.url.empty()) usable.push_back(std::move(t));
    }
    ImGui::PushID("author_links");
    const char* pos = author;
    int piece = 0;
    // For "Ann & Bob" with links for Bob and Ann, the first pass finds Ann at 0, the second draws
    // " & " dim and then Bob at 6, and pos reaches the end.
    while (true) {
        // The usable link whose name occurs first at or after pos; the
        // earlier link wins a tie.
        const char* best = nullptr;
        const LinkText* best_link = nullptr;
        for (const LinkText& link : usable) {
            const char* at = std::strstr(pos, link.name.c_str());
            if (at != nullptr && (best == nullptr || at < best)) {
                best = at;
                best_link = &link;
            }
        }
        if (best == nullptr) {
            dim_same_line(theme, pos, end);
            break;
        }
        if (best > pos) {
            dim_same_line(theme, pos, best);
            ImGui::SameLine(0.0f, 0.0f);
        }
        // Numbered so that a name occurring twice gives two links with different IDs.
        ImGui::PushID(piece++);
        mod_text_link(best_link->name.c_str(), best_link->url.c_str());
        ImGui::PopID();
        pos = best + best_link->name.size();
        // Left before SameLine, so whatever is drawn after the author starts on a new line.
        if (pos >= end) break;
        ImGui::SameLine(0.0f, 0.0f);
    }
    ImGui::PopID();
}

}  // namespace halvex::launcher_ui
