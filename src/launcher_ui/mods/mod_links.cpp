#include "launcher_ui/mods/mod_links.h"

#include <imgui.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/mods/mod_records.h"
#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"
#include "platform/process.h"

namespace halvex::launcher_ui {

namespace {

ModUrlLauncher s_launcher = nullptr;

// xdg-open may wait for the browser it starts, so it runs on a thread of its
// own and the frame loop never blocks on it.
void run_detached(const std::vector<std::string>& argv) {
    std::thread([argv] {
        const platform::ProcessResult r = platform::run_process(argv, platform::ProcessOptions{});
        if (r.outcome == platform::ProcessOutcome::NotStarted)
            std::fprintf(stderr, "[snt] could not open link: %s\n", r.error.c_str());
    }).detach();
}

bool starts_with_nocase(const char* s, const char* prefix) {
    for (; *prefix != '\0'; ++s, ++prefix) {
        if (std::tolower(static_cast<unsigned char>(*s)) != *prefix) return false;
    }
    return true;
}

void dim_same_line(const LauncherTheme& theme, const char* begin, const char* end) {
    mods_detail::text_line(theme.text_dim, begin, end);
}

// A link's texts, cut at their arrays' ends even when the table left them
// unterminated.
struct LinkText {
    std::string name;
    std::string url;
};

LinkText link_text(const VantryLauncherCModAuthorLink& link) {
    return LinkText{std::string(link.name, strnlen(link.name, sizeof link.name)),
                    std::string(link.url, strnlen(link.url, sizeof link.url))};
}

}  // namespace

bool mod_url_openable(const char* url) {
    if (url == nullptr) return false;
    std::size_t scheme = 0;
    if (starts_with_nocase(url, "https://")) {
        scheme = 8;
    } else if (starts_with_nocase(url, "http://")) {
        scheme = 7;
    } else {
        return false;
    }
    if (url[scheme] == '\0' || url[scheme] == '/') return false;  // no host
    for (const char* p = url; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c <= 0x20 || c == 0x7F) return false;
    }
    return true;
}

bool open_mod_url(const char* url) {
    if (!mod_url_openable(url)) {
        std::fprintf(stderr, "[snt] refused to open a link that is not a web address\n");
        return false;
    }
    const std::vector<std::string> argv = {"xdg-open", url};
    if (s_launcher != nullptr) {
        s_launcher(argv);
    } else {
        run_detached(argv);
    }
    return true;
}

void set_mod_url_launcher(ModUrlLauncher launcher) {
    s_launcher = launcher;
}

void mod_text_link(const char* label, const char* url) {
    ImGui::PushID(url);
    const bool clicked = compat::text_link(label);
    probe_last_item(label, label);
    ImGui::PopID();
    ui_tooltip_on_hover(url);
    if (clicked) open_mod_url(url);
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
        if (!t.name.empty() && !t.url.empty()) usable.push_back(std::move(t));
    }
    ImGui::PushID("author_links");
    const char* pos = author;
    int piece = 0;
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
        ImGui::PushID(piece++);
        mod_text_link(best_link->name.c_str(), best_link->url.c_str());
        ImGui::PopID();
        pos = best + best_link->name.size();
        if (pos >= end) break;
        ImGui::SameLine(0.0f, 0.0f);
    }
    ImGui::PopID();
}

}  // namespace halvex::launcher_ui
