/*
 * Draws one card per visible player and writes the user's choices back to the model.
 * panel_controller_draw places the cards and draw_player_panel fills one from top to bottom. The
 * items of its source combo come from draw_source_selectables, which takes the pads from the
 * shared g_pads and g_pad_count and, except for the "nes" profile, merges them through
 * build_source_entries. For some profiles the binds are refreshed after a new choice, and that has
 * to follow the model update.
 */
#include "launcher_ui/panels/player_cards.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/facade/binds_facade.h"
#include "launcher/model/model_api.h"
#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/frame/ui_state.h"
#include "launcher_ui/netplay/lobby_page.h"
#include "launcher_ui/panels/tpak_panel.h"
#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace {

constexpr float kPictureWidth = 120.0f;
constexpr float kPictureHeight = 78.0f;
constexpr float kModeButtonHeight = 28.0f;
constexpr float kModeButtonGap = 4.0f;
constexpr float kConfigureHeight = 32.0f;
constexpr float kMarkRadius = 5.0f;
// Longer mode lists are cut to this many buttons, since all of them share one row.
constexpr int kMaxPadModes = 8;

bool profile_is(const LauncherModel* m, const char* id) {
    return m->profile != nullptr && m->profile->id != nullptr && std::strcmp(m->profile->id, id) == 0;
}

bool has_pad_mode_list(const LauncherModel* m) {
    return m->profile != nullptr && m->profile->pad_modes != nullptr && m->profile->pad_mode_count > 0;
}

// 0 is no source, 1 the keyboard and 2 a gamepad. The index is not checked here, so callers pass a
// player within the settings arrays.
int source_of(const LauncherModel* m, int p) {
    return m->settings.player_source[p];
}

bool non_empty(const char* s) {
    return s != nullptr && s[0] != '\0';
}

// "Gamepad" is SDL's stand-in when a pad has no name; the list says
// "Controller" then.
const char* shown_pad_name(const char* name) {
    return !non_empty(name) || std::strcmp(name, "Gamepad") == 0 ? "Controller" : name;
}

template <std::size_t N>
void copy_into(char (&out)[N], const char* text) {
    // The array reference supplies the real buffer size; longer text is cut and the result is
    // always terminated.
    std::snprintf(out, N, "%s", text != nullptr ? text : "");
}

// The result points into the caller's array and lives no longer than it. A count of 0 returns null
// without touching the array, so a null array is fine then.
const LauncherGamepad* connected_with_guid(const LauncherGamepad* pads, int count, const char* guid) {
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(pads[i].guid, guid) == 0) return &pads[i];
    }
    return nullptr;
}

// Collects the entries under the list's rules. The first entry with a GUID wins, so the order of
// the add calls decides which name and instance id are shown.
struct EntryList {
    std::vector<SourceEntry> items;
    bool add(const char* guid, const char* name, std::int32_t id, bool connected) {
        if (!non_empty(guid) || items.size() >= static_cast<std::size_t>(kMaxSourceEntries)) return false;
        for (const SourceEntry& e : items) {
            if (std::strcmp(e.guid, guid) == 0) return false;
        }
        SourceEntry e;
        copy_into(e.guid, guid);
        copy_into(e.name, name);
        e.instance_id = id;
        e.connected = connected;
        items.push_back(e);
        return true;
    }
};

// Runs after the model has the new source, and refreshes only once the pad profile is applied. The
// two apply calls count differently: the first player is 0 for "psx" and 1 for "snes". Other
// profiles need nothing here.
void after_source_change(LauncherModel* m, int p) {
    if (profile_is(m, "psx")) {
        launcher_binds_apply_psx_pad_profile(m, p);
        launcher_binds_refresh(m);
    } else if (profile_is(m, "n64")) {
        launcher_binds_refresh(m);
    } else if (profile_is(m, "snes")) {
        launcher_binds_apply_snes_pad_profile(m, static_cast<unsigned>(p + 1));
        launcher_binds_refresh(m);
    }
}

// A disabled item is still drawn, greyed out, but never reports a click.
bool selectable(const char* label, bool selected, bool enabled = true) {
    if (!enabled) ImGui::BeginDisabled();
    const bool clicked = ImGui::Selectable(label, selected);
    probe_last_item(label);
    if (!enabled) ImGui::EndDisabled();
    return clicked && enabled;
}

const LauncherTexture& card_picture(const LauncherModel* m, int p) {
    if (m->profile == nullptr || !non_empty(m->profile->pad_image_analog)) return g_pad;
    // A keyboard in a profile without its own mode list shows the digital picture even when
    // pad_mode is 1, in step with draw_pad_modes, which disables the Analog button in the same
    // case.
    const bool keyboard_digital = source_of(m, p) == 1 && !has_pad_mode_list(m);
    return keyboard_digital || m->settings.pad_mode[p] == 2 ? g_pad_digital : g_pad_analog;
}

// The seat the user holds in the netplay lobby, counted from 1; 1 outside a
// lobby.
int netplay_seat_number(const LauncherModel* m) {
    const int seat = np_local_seat(m);
    return seat >= 0 ? seat + 1 : 1;
}

void draw_picture(const LauncherModel* m, int p, float width) {
    const LauncherTexture& t = card_picture(m, p);
    // Without a usable texture an empty box keeps room for the picture, and the early return also
    // avoids dividing by a zero size.
    if (t.id == 0 || t.width <= 0 || t.height <= 0) {
        ImGui::Dummy(ImVec2(kPictureWidth, kPictureHeight));
        return;
    }
    // The smaller ratio makes both sides fit. A 240 by 120 texture gives min(0.5, 0.65) = 0.5 and
    // is drawn 120 by 60; in a width of 300 it then moves right by 90.
    const float s =
        std::min(kPictureWidth / static_cast<float>(t.width), kPictureHeight / static_cast<float>(t.height));
    const float w = static_cast<float>(t.width) * s;
    if (w < width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (width - w) * 0.5f);
    image_fit(t, w, static_cast<float>(t.height) * s);
}

void draw_pad_modes(LauncherModel* m, const LauncherTheme& th, int p, float width) {
    // Declared outside the branch below because modes may point into it for the whole loop.
    SystemProfilePadMode fallback[2] = {{1, "Analog", 0}, {2, "D-Pad", 0}};
    const SystemProfilePadMode* modes = fallback;
    int count = 2;
    if (has_pad_mode_list(m)) {
        modes = m->profile->pad_modes;
        count = std::min(m->profile->pad_mode_count, kMaxPadModes);
    }
    // The count is at least 1, as a mode list only counts as one when it has entries. Two buttons
    // in a width of 276 get (276 - 4) / 2 = 136 each.
    const float bw = (width - kModeButtonGap * static_cast<float>(count - 1)) / static_cast<float>(count);
    for (int i = 0; i < count; ++i) {
        if (i > 0) ImGui::SameLine(0.0f, kModeButtonGap);
        const int mode = modes[i].id;
        const bool current = m->settings.pad_mode[p] == mode;
        // Only the fallback pair blocks analog mode for a keyboard; a profile with its own list
        // leaves all its buttons usable.
        const bool disabled = mode == 1 && source_of(m, p) == 1 && !has_pad_mode_list(m);
        // Both branches push exactly four colours, matching the single pop of four at the end of
        // the loop; a colour added to one needs a partner in the other.
        if (current) {
            ImGui::PushStyleColor(ImGuiCol_Button, colour(th.accent));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour(th.accent));
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour(th.accent));
            ImGui::PushStyleColor(ImGuiCol_Text, colour(th.on_accent));
        } else {
            ImGui::PushStyleColor(ImGuiCol_Button, colour(th.control));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour(th.control_hover));
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour(th.accent));
            ImGui::PushStyleColor(ImGuiCol_Text, colour(disabled ? th.text_dim : th.text));
        }
        if (disabled) ImGui::BeginDisabled();
        char label[96];
        // The part after ## is not displayed but counts towards the item's ID, so two modes with
        // the same name stay separate buttons.
        std::snprintf(label, sizeof label, "%s##mode%d", i18n(modes[i].name != nullptr ? modes[i].name : "?"),
                      mode);
        if (ui_button(label, ImVec2(bw, kModeButtonHeight))) launcher_model_set_pad_mode(m, p, mode);
        if (disabled) ImGui::EndDisabled();
        ImGui::PopStyleColor(4);
    }
}

void draw_connection(const LauncherModel* m, const LauncherTheme& th, int p, float half) {
    const bool assigned = source_of(m, p) != 0;
    const char* label = i18n(assigned ? "connected" : "not assigned");
    const LauncherRgba& c = assigned ? th.ok : th.text_dim;
    const float line = ImGui::GetTextLineHeight();
    // Mark diameter 10, gap 8, then the text; the text offset of 18 below is the sum of the first
    // two and has to change with them.
    const float unit = 10.0f + 8.0f + ImGui::CalcTextSize(label).x;
    // Centres the group in its half of the row: with half at 130 and a group 80 wide it starts 25
    // in. A label too long for the half starts at the left edge instead of moving over the button.
    const float x0 = ImGui::GetCursorPosX() + std::max(0.0f, (half - unit) * 0.5f);
    // Centres one text line on the height of the Configure button; a line of 16 moves down by 8.
    const float y0 = ImGui::GetCursorPosY() + (kConfigureHeight - line) * 0.5f;
    ImGui::SetCursorPos(ImVec2(x0, y0));
    const ImVec2 s = ImGui::GetCursorScreenPos();
    const ImVec2 centre(s.x + kMarkRadius, s.y + line * 0.5f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 ink = ImGui::GetColorU32(colour(c));
    if (assigned)
        dl->AddCircleFilled(centre, kMarkRadius, ink);
    else
        dl->AddCircle(centre, kMarkRadius, ink, 0, 1.5f);
    // Mark and text share one line box: text placed after SameLine would
    // take the Configure button's frame offset and sit below the mark.
    dl->AddText(ImVec2(s.x + 18.0f, s.y), ink, label);
    // Drawing through the draw list does not move the layout, so this item claims the space and
    // gives the probe something to measure.
    ImGui::Dummy(ImVec2(unit, line));
    probe_last_item("##connection", label);
}

}  // namespace

PlayerCardLayout player_card_layout(float available, float gap, int count) {
    PlayerCardLayout l;
    const int n = std::clamp(count, 1, int{LAUNCHER_MAX_PLAYERS});
    // A row of k cards needs k widths but only k - 1 gaps, so one gap is added before dividing.
    // With 940 available and a gap of 20, 960 / 320 allows 3 cards.
    const int c = static_cast<int>(std::floor((available + gap) / (kPlayerCardMinWidth + gap)));
    l.columns = std::max(1, std::min(c, n));
    l.width = available;
    // The cards share the row evenly: four players in the example above get (940 - 40) / 3 = 300
    // each, two get 460. When not even one card of minimum width fits, the result is one column as
    // wide as the space.
    if (c > 0) {
        const int per_row = std::min(c, n);
        const float w = (available - static_cast<float>(per_row - 1) * gap) / static_cast<float>(per_row);
        if (w >= 1.0f) l.width = w;
    }
    return l;
}

std::vector<SourceEntry> build_source_entries(LauncherModel* m, int p, const LauncherGamepad* pads,
                                              int pad_count) {
    EntryList list;
    if (m == nullptr) return list.items;
    // A null array must not be read, whatever count came with it.
    if (pads == nullptr) pad_count = 0;
    if (profile_is(m, "psx")) {
        const int known = launcher_binds_psx_known_count();
        for (int i = 0; i < known; ++i) {
            char guid[40] = {};
            char name[64] = {};
            if (!launcher_binds_psx_known_at(i, guid, sizeof guid, name, sizeof name)) continue;
            const LauncherGamepad* live = connected_with_guid(pads, pad_count, guid);
            const char* shown = name;
            if (live != nullptr && !launcher_binds_psx_name_is_custom(guid) && non_empty(live->name) &&
                std::strcmp(live->name, "Gamepad") != 0)
                shown = live->name;
            list.add(guid, shown_pad_name(shown), live != nullptr ? live->instance_id : 0, live != nullptr);
        }
        const char* own = m->settings.pad_guid[p];
        // The player's own pad may be neither remembered nor connected. Adding it keeps the
        // current choice visible, with the instance id the model last had; if it is already
        // listed, add drops it.
        if (source_of(m, p) == 2 && non_empty(own)) {
            const LauncherGamepad* live = connected_with_guid(pads, pad_count, own);
            list.add(own, shown_pad_name(m->pad_name[p]),
                     live != nullptr ? live->instance_id : m->pad_instance[p], live != nullptr);
        }
    }
    // Pads listed above are dropped here, so their remembered or custom names survive.
    for (int i = 0; i < pad_count; ++i)
        list.add(pads[i].guid, shown_pad_name(pads[i].name), pads[i].instance_id, true);
    return list.items;
}

bool source_taken_by_other(LauncherModel* m, int p, const char* guid) {
    const int visible = launcher_model_visible_player_count(m);
    // The second limit keeps the index inside the settings arrays even if the visible count were
    // larger.
    for (int other = 0; other < visible && other < LAUNCHER_MAX_PLAYERS; ++other) {
        // Only gamepads are exclusive; several players may have the keyboard as their source.
        if (other == p || source_of(m, other) != 2) continue;
        if (std::strcmp(m->settings.pad_guid[other], guid) == 0) return true;
    }
    return false;
}

void draw_source_selectables(LauncherModel* m, int p) {
    if (m == nullptr) return;
    // The index goes straight into the settings arrays, so an out-of-range player is moved to the
    // nearest valid one.
    p = std::clamp(p, 0, int{LAUNCHER_MAX_PLAYERS} - 1);
    const int source = source_of(m, p);
    // For None and Keyboard only this profile refreshes its binds, and it does so after the source
    // is set; pad choices go through after_source_change.
    const bool psx = profile_is(m, "psx");
    if (selectable(i18n("None"), source == 0)) {
        launcher_model_set_source(m, p, 0, 0, nullptr, nullptr);
        if (psx) launcher_binds_refresh(m);
    }
    // The mouse variants exist for the first player only, and the model call behind them takes no
    // player index. The mouse flag makes sure that just one of the two keyboard items is marked.
    if (m->mouse_source_offered && p == 0) {
        const bool mouse = m->settings.mouse_enabled != 0;
        if (selectable(i18n("Keyboard + Mouse"), source == 1 && mouse)) launcher_model_set_mouse_source(m, 1);
        if (selectable(i18n("Keyboard"), source == 1 && !mouse)) launcher_model_set_mouse_source(m, 0);
    } else if (selectable(i18n("Keyboard"), source == 1)) {
        launcher_model_set_source(m, p, 1, 0, nullptr, nullptr);
        if (psx) launcher_binds_refresh(m);
    }

    bool any_pad = false;
    // This profile lists the connected pads directly, without dropping repeated GUIDs, so two
    // identical pads remain two items.
    if (profile_is(m, "nes")) {
        for (int i = 0; i < g_pad_count; ++i) {
            const LauncherGamepad& pad = g_pads[i];
            const int slot = m->settings.pad_index[p];
            // A non-zero pad_index is the instance id plus one, which lets 0 mean unset: 3 marks
            // the pad with instance id 2. When it is unset, the GUID decides.
            const bool chosen =
                source == 2 && (slot != 0 ? slot == pad.instance_id + 1
                                          : std::strcmp(pad.guid, m->settings.pad_guid[p]) == 0);
            char label[96];
            // The instance id in the hidden part keeps the items of two pads with equal names
            // apart.
            std::snprintf(label, sizeof label, "%s##pad%d", pad.name, static_cast<int>(pad.instance_id));
            if (selectable(label, chosen))
                launcher_model_set_source(m, p, 2, pad.instance_id, pad.name, pad.guid);
            any_pad = true;
        }
    } else {
        for (const SourceEntry& e : build_source_entries(m, p, g_pads, g_pad_count)) {
            // Holds the longest English label: name 63, space 1, "(disconnected)" 14, ## 2 and
            // GUID 39 make 119 characters.
            char label[160];
            if (e.connected)
                std::snprintf(label, sizeof label, "%s##%s", e.name, e.guid);
            else
                std::snprintf(label, sizeof label, "%s %s##%s", e.name, i18n("(disconnected)"), e.guid);
            const bool chosen = source == 2 && std::strcmp(m->settings.pad_guid[p], e.guid) == 0;
            const bool free = !source_taken_by_other(m, p, e.guid);
            if (selectable(label, chosen, free)) {
                // The entry is a copy in a local list, so its name and GUID stay valid while the
                // model changes its settings.
                launcher_model_set_source(m, p, 2, e.instance_id, e.name, e.guid);
                after_source_change(m, p);
            }
            any_pad = true;
        }
    }
    if (!any_pad) selectable(i18n("(no gamepad connected)"), false, false);
}

void draw_player_panel(LauncherModel* m, const LauncherTheme& th, int p, float width) {
    char id[16];
    // The widget IDs inside a card, such as "##src", repeat from card to card; the child's own
    // name keeps them apart.
    std::snprintf(id, sizeof id, "player%d", p);
    compat::begin_auto_height_child(id, width, true);
    const float inner = ImGui::GetContentRegionAvail().x;

    char title[96];
    // With netplay offered, the first card shows the local user's lobby seat instead of its own
    // number: seat index 2 reads as player 3.
    if (p == 0 && m->netplay_offered)
        std::snprintf(title, sizeof title, "%s %d / %s", i18n("PLAYER"), netplay_seat_number(m),
                      i18n("NETPLAY"));
    else
        std::snprintf(title, sizeof title, "%s %d", i18n("PLAYER"), p + 1);
    eyebrow_tracked(title);
    probe_last_item("##player_title", title);

    draw_picture(m, p, inner);
    ImGui::Dummy(ImVec2(0.0f, 6.0f));

    if (m->pad_modes_offered && m->analog_pads_offered) {
        draw_pad_modes(m, th, p, inner);
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
    }

    ImGui::SetNextItemWidth(inner);
    if (!ImGui::BeginCombo("##src", launcher_model_player_src_label(m, p))) {
        probe_last_item("##src", "Source combo");
    } else {
        draw_source_selectables(m, p);
        ImGui::EndCombo();
    }
    ImGui::Dummy(ImVec2(0.0f, 4.0f));

    const float half = (inner - th.item_gap) * 0.5f;
    if (ui_button(i18n("Configure"), ImVec2(half, kConfigureHeight))) launcher_model_open_config(m, p);
    ImGui::SameLine(0.0f, th.item_gap);
    // Taken after SameLine, so it is the top of the button row, before draw_connection moves the
    // cursor down.
    const float row_y = ImGui::GetCursorPosY();
    draw_connection(m, th, p, half);
    // The connection mark is lower than the button and would leave the cursor too high. This
    // continues below the button at least: with an item spacing of 8, at row_y + 40.
    ImGui::SetCursorPosY(
        std::max(ImGui::GetCursorPosY(), row_y + kConfigureHeight + ImGui::GetStyle().ItemSpacing.y));

    if (p < launcher_model_pak_ports(m)) {
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        pak_kind_picker(m, p, inner);
    }
    compat::end_auto_height_child();
}

void panel_controller_draw(LauncherModel* m, const LauncherTheme* theme) {
    if (m == nullptr || theme == nullptr) return;
    // The descriptor's controller-panel flag hides this panel.
    if (m->controller_panel_offered) return;
    // At least one card is drawn even if the model reports no visible player.
    const int n = std::clamp(launcher_model_visible_player_count(m), 1, int{LAUNCHER_MAX_PLAYERS});
    const float g = theme->pad;
    const PlayerCardLayout layout = player_card_layout(ImGui::GetContentRegionAvail().x, g, n);
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            // A new row starts by leaving out SameLine. With 2 columns, cards 0 and 1 share a row
            // and card 2 begins the next, one gap lower.
            if (i % layout.columns == 0)
                ImGui::Dummy(ImVec2(0.0f, g));
            else
                ImGui::SameLine(0.0f, g);
        }
        char id[16];
        std::snprintf(id, sizeof id, "pc%d", i);
        // The holder is see-through; the card inside it has the panel colour.
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
        compat::begin_auto_height_child(id, layout.width, false);
        // The child has taken its background colour at its begin, so the pop comes before the
        // inner card is opened.
        ImGui::PopStyleColor();
        draw_player_panel(m, *theme, i, layout.width);
        compat::end_auto_height_child();
    }
}

}  // namespace halvex::launcher_ui
