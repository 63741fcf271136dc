/*
 * Draws the Transfer Pak cards and the combo that puts a pak in a controller port. The panel first
 * collects the ports whose pak kind has a body, then lays them out in a grid and calls each body
 * through the kind table. A card reads the cartridge and save paths and the inspection record from
 * the model on each frame, and its buttons and pick callbacks write back through model calls. No
 * state is held here between frames.
 */
#include "launcher_ui/panels/tpak_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/model/model_api.h"
#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/frame/ui_state.h"
#include "launcher_ui/pickers/pick_request.h"
#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

// Indexed directly with the result of pak_kind_of, so each row's position must equal its `kind`. A
// null body keeps the port out of the panel.
const PakKind kPakKinds[kPakKindCount] = {
    {0, "None", nullptr},
    {1, "Transfer Pak", pak_body_transfer},
};

namespace {

constexpr float kCardMinWidth = 300.0f;
constexpr float kPakPictureW = 88.0f;
constexpr float kPakPictureH = 112.0f;
constexpr float kTextColumn = 100.0f;
constexpr float kIcon = 28.0f;
constexpr float kBodyMaxWidth = 420.0f;
constexpr float kSaveRowY = 122.0f;
constexpr int kMaxCards = 4;

// Offsets of the inspection's fields inside TpakInfo.
constexpr std::size_t kTitleAt = 0;
// The offsets follow the field sizes of TpakCartInfo: 96 bytes of title, then 32 of summary end at
// 128, then 16 of id end at 144, where the 4-byte kind starts.
constexpr std::size_t kSummaryAt = 96;
constexpr std::size_t kIdAt = 128;
constexpr std::size_t kKindAt = 144;

// Copies N - 1 bytes whatever the text length and then terminates, so a field that fills its space
// loses its last byte instead of running on. The source must have at least N - 1 readable bytes.
template <std::size_t N>
void copy_field(char (&out)[N], const uint8_t* from) {
    std::memcpy(out, from, N - 1);
    out[N - 1] = '\0';
}

// Returns a pointer into `path`, not a copy, and accepts both separators: "C:\games/a.gb" gives
// "a.gb". A path without a separator comes back whole.
const char* file_part(const char* path) {
    const char* base = path;
    for (const char* s = path; *s != '\0'; ++s)
        if (*s == '/' || *s == '\\') base = s + 1;
    return base;
}

// The text elided from the left to `width` and drawn in `c`, noted for the
// test harness under `id`.
void elided_text(const char* id, const char* s, float width, const LauncherRgba& c) {
    char buf[512];
    elide_left(s, width, buf, sizeof buf);
    ImGui::PushStyleColor(ImGuiCol_Text, colour(c));
    ImGui::TextUnformatted(buf);
    ImGui::PopStyleColor();
    probe_last_item(id, buf);
}

}  // namespace

TpakCartInfo tpak_cart_info(const TpakInfo& record) {
    TpakCartInfo info{};
    copy_field(info.title, record.bytes + kTitleAt);
    copy_field(info.save_summary, record.bytes + kSummaryAt);
    copy_field(info.id, record.bytes + kIdAt);
    int32_t kind = 0;
    // Copied bytewise because a position in a byte array carries no promise of int32_t alignment.
    std::memcpy(&kind, record.bytes + kKindAt, sizeof kind);
    info.cart_kind = kind;
    return info;
}

int pak_kind_of(LauncherModel* model, int port) {
    return launcher_model_tpak_enabled(model, port) ? 1 : 0;
}

void pak_kind_picker(LauncherModel* model, int port, float width) {
    ImGui::PushID("pak");
    const int current = pak_kind_of(model, port);
    ImGui::SetNextItemWidth(width);
    const bool open = ImGui::BeginCombo("##pakkind", i18n(kPakKinds[current].label));
    probe_last_item("##pakkind", i18n(kPakKinds[current].label));
    if (open) {
        for (const PakKind& row : kPakKinds) {
            const bool selected = row.kind == current;
            // The model offers a toggle, not a setter, so picking the current row must do nothing
            // or it would switch the pak off. This works only while there are exactly two kinds to
            // switch between.
            if (ImGui::Selectable(i18n(row.label), selected) && row.kind != current)
                launcher_model_toggle_tpak(model, port);
            probe_last_item(i18n(row.label));
            if (selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
}

// Places its parts at fixed offsets from the starting cursor rather than letting them flow:
// picture on the left, cartridge lines and buttons in a column at kTextColumn, and the battery
// save across the full width from kSaveRowY.
void pak_body_transfer(LauncherModel* model, const LauncherTheme& th, int port) {
    const ImVec2 start = ImGui::GetCursorPos();
    const float w = ImGui::GetContentRegionAvail().x;
    image_fit(g_tpak, kPakPictureW, kPakPictureH);
    const float x1 = start.x + kTextColumn;

    const char* rom = model->settings.tpak_rom[port];
    const bool has_cart = rom[0] != '\0';
    const bool inspected = model->tpak_inspected[port] != 0;
    // Decoded on every draw, but its fields are used only when `inspected` is set.
    const TpakCartInfo info = tpak_cart_info(model->tpak_info[port]);
    // The range test also guards the g_cart index below; an empty slot, an uninspected cartridge
    // or an unknown kind falls back to picture 0.
    const int icon = has_cart && inspected && info.cart_kind >= 1 && info.cart_kind <= 4 ? info.cart_kind : 0;
    ImGui::SetCursorPos(ImVec2(x1, start.y));
    image_fit(g_cart[icon], kIcon, kIcon);

    // The body stops growing at kBodyMaxWidth. With 500 available, d is 420, the buttons are 320
    // wide and the text beside the icon gets 288; with 150, the buttons stay at their floor of 80
    // and the text gets 48.
    const float d = std::min(w, kBodyMaxWidth);
    const float a = std::max(80.0f, d - 100.0f);
    const float t = a - 32.0f;
    const float line = ImGui::GetTextLineHeight();
    ImGui::SetCursorPos(ImVec2(x1 + 32.0f, start.y + 2.0f));
    if (has_cart) {
        elided_text("##tpak_name", inspected && info.title[0] != '\0' ? info.title : file_part(rom), t,
                    th.text);
    } else {
        elided_text("##tpak_name", i18n("Empty"), t, th.text_dim);
    }
    ImGui::SetCursorPos(ImVec2(x1 + 32.0f, start.y + 2.0f + line + 4.0f));
    char second[96];
    if (!has_cart) {
        std::snprintf(second, sizeof second, "%s", i18n("No cartridge"));
    } else if (inspected && info.save_summary[0] != '\0') {
        if (info.id[0] != '\0') {
            std::snprintf(second, sizeof second, "%s  \xC2\xB7  ID %s", info.save_summary, info.id);
        } else {
            std::snprintf(second, sizeof second, "%s", info.save_summary);
        }
    } else {
        std::snprintf(second, sizeof second, "%s", i18n("No save data"));
    }
    elided_text("##tpak_save_info", second, t, th.text_dim);

    ImGui::SetCursorPos(ImVec2(x1, start.y + 48.0f));
    if (ui_button(i18n(has_cart ? "Change cartridge..." : "Insert cartridge..."), ImVec2(a, 28.0f))) {
        // The port is captured by value because the answer may arrive after this draw has
        // returned; a null path changes nothing.
        ui_pick_file(model, "Select Game Boy cartridge", {"*.gb", "*.gbc"}, "Game Boy cartridge (.gb .gbc)",
                     [model, port](const char* path) {
                         if (path != nullptr) launcher_model_set_tpak_rom(model, port, path);
                     });
    }
    if (!has_cart) {
        // Every card keeps the same height for its picture area.
        ImGui::SetCursorPos(ImVec2(start.x, start.y + kSaveRowY));
        // Moving the cursor alone doesn't extend the window's content; an item, even an empty one,
        // has to be placed there for the height to count.
        ImGui::Dummy(ImVec2(0.0f, 0.0f));
        return;
    }
    ImGui::SetCursorPos(ImVec2(x1, start.y + 80.0f));
    if (ui_button(i18n("Remove"), ImVec2(a, 26.0f))) {
        launcher_model_clear_tpak(model, port);
        // The pak stays in the port, empty.
        if (!launcher_model_tpak_enabled(model, port)) launcher_model_toggle_tpak(model, port);
    }

    ImGui::SetCursorPos(ImVec2(start.x, start.y + kSaveRowY));
    text_coloured(th.text_dim, "Battery save");
    const char* save = model->settings.tpak_save[port];
    elided_text("##tpak_save", save[0] != '\0' ? file_part(save) : i18n("Default (runtime chooses)"), d,
                th.text);
    // Half of the body width after the gap: with d at 420 and a gap of 8, each button is 206 wide.
    const float bw = std::max(1.0f, (d - th.item_gap) * 0.5f);
    if (ui_button(i18n("Browse save..."), ImVec2(bw, 26.0f))) {
        ui_pick_file(model, "Select battery save", {"*.srm"}, "Game Boy battery save (.srm)",
                     [model, port](const char* path) {
                         if (path != nullptr) launcher_model_set_tpak_save(model, port, path);
                     });
    }
    ImGui::SameLine(0.0f, th.item_gap);
    // An empty save path is what the line above shows as the default.
    if (ui_button(i18n("Use default"), ImVec2(bw, 26.0f))) launcher_model_set_tpak_save(model, port, "");
}

void panel_tpak_draw(LauncherModel* model, const LauncherTheme* theme) {
    if (model == nullptr || theme == nullptr) return;
    const LauncherTheme& th = *theme;
    const int ports = launcher_model_pak_ports(model);
    if (ports < 1) return;
    // Gathered before drawing because the column count depends on how many cards there are. The
    // loop stops at kMaxCards, which bounds the array.
    int cards[kMaxCards];
    int n = 0;
    for (int port = 0; port < ports && n < kMaxCards; ++port)
        if (kPakKinds[pak_kind_of(model, port)].body != nullptr) cards[n++] = port;
    if (n == 0) return;

    const float w = ImGui::GetContentRegionAvail().x;
    const float g = th.pad;
    // Each column needs kCardMinWidth plus a gap, and adding one gap to the width makes up for the
    // last column having none. With w = 1000 and g = 16, 1016 / 316 gives 3 columns, each 322.7
    // wide when three cards exist. The early return above keeps n at 1 or more, as std::clamp
    // needs its lower bound not to exceed the upper.
    const int columns = std::clamp(static_cast<int>((g + w) / (kCardMinWidth + g)), 1, n);
    float card_w = (w - static_cast<float>(columns - 1) * g) / static_cast<float>(columns);
    if (card_w < 1.0f) card_w = w;

    for (int k = 0; k < n; ++k) {
        const int port = cards[k];
        if (k > 0) {
            // The first card of a later row gets a vertical gap; the others continue on the same
            // line.
            if (k % columns == 0) {
                ImGui::Dummy(ImVec2(0.0f, g));
            } else {
                ImGui::SameLine(0.0f, g);
            }
        }
        char outer[16];
        char inner[16];
        std::snprintf(outer, sizeof outer, "pk%d", port);
        std::snprintf(inner, sizeof inner, "pak%d", port);
        const PakKind& kind = kPakKinds[pak_kind_of(model, port)];
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
        compat::begin_auto_height_child(outer, card_w, false);
        compat::begin_auto_height_child(inner, 0.0f, true);
        // The bodies reuse the same widget names on every card, so the port number goes into the
        // id stack to tell them apart.
        ImGui::PushID(port);
        char heading[96];
        std::snprintf(heading, sizeof heading, "%s %d - %s", i18n("PLAYER"), port + 1, i18n(kind.label));
        // Changes ASCII letters only, which leaves the bytes of multi-byte UTF-8 characters in a
        // translated heading intact.
        for (char* c = heading; *c != '\0'; ++c)
            if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
        eyebrow_tracked(heading);
        probe_last_item("##pak_heading", heading);
        kind.body(model, th, port);
        ImGui::PopID();
        compat::end_auto_height_child();
        compat::end_auto_height_child();
        ImGui::PopStyleColor();
    }
}

}  // namespace halvex::launcher_ui
