/*
 * Draws one seat of the netplay lobby table, turns drag-and-drop between seats into seat requests,
 * swaps or host moves, and carries the player menu, message reports, moderation levels, the player
 * name and the block list. A drop ends in np_seat_drop, which picks a callback by who is dragged,
 * who hosts and which table each seat is in. The dialogs are driven by open flags in the launcher
 * model: one place sets the flag, the draw function opens the popup while it is set, and saving,
 * sending or cancelling clears it. Callbacks in the netplay table may be null and report success
 * as 0, with failures written to a status or error text in the model. The block list is the one
 * part with state of its own, kept so that an unchanged list is not sent twice on one connection.
 */
#include "launcher_ui/netplay/lobby_seats.h"

#include <imgui.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/model/model_api.h"
#include "launcher/moderation/moderation.h"
#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/netplay/emoji_text.h"
#include "launcher_ui/netplay/netplay_helpers.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace {

// Shared by the drop area, the drag handle and the vertical centring of the cells, so changing it
// moves them together. The kick button's 4 pixel offset is separate: it is (42 - 34) / 2 and has
// to be adjusted by hand.
constexpr float kRowHeight = 42.0f;
constexpr const char* kBoot = "\xF0\x9F\xA5\xBE";  // U+1F97E

// Together with s_last this remembers what np_push_blocks last sent and whether that connection
// still stands.
bool s_was_connected = false;
std::string s_last;

bool non_empty(const char* s) {
    return s != nullptr && s[0] != '\0';
}

// Takes the destination by array reference so the size comes from the type; text that does not fit
// is cut and still terminated. The declaration is separate because it carries the printf
// attribute, which lets the compiler check arguments against literal formats.
template <std::size_t N>
void status(char (&dst)[N], const char* format, ...) __attribute__((format(printf, 2, 3)));
template <std::size_t N>
void status(char (&dst)[N], const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(dst, N, format, args);
    va_end(args);
}

// Tolerates a model with no profile or a profile with no id, both of which count as not matching.
bool is_psx(const LauncherModel* m) {
    return m->profile != nullptr && m->profile->id != nullptr && std::strcmp(m->profile->id, "psx") == 0;
}

void dim(const LauncherTheme& th, const char* s) {
    text_coloured(th.text_dim, s);
}

// Which view holds a seat.
const LobbySeatView* view_of(const LobbySeatView* views, int count, int seat) {
    // Each view covers the half-open range from first_seat to first_seat + rows: with first_seat 8
    // and rows 2, seats 8 and 9 match and 10 does not. The first match wins, and a seat outside
    // the views gives null, which makes np_seat_drop ignore the drop.
    for (int i = 0; i < count; ++i)
        if (seat >= views[i].first_seat && seat < views[i].first_seat + views[i].rows) return &views[i];
    return nullptr;
}

// The drop decisions, against the table, for one target row.
struct Drop {
    // The members are borrowed pointers and references into the caller's views, so a Drop must not
    // outlive the np_seat_drop call that builds it.
    LauncherModel* m;
    const VantryLauncherCNetplayCallbacks* cb;
    const LobbySeatView& target;
    // Index within the target view, while from and to are lobby-wide seat numbers. Messages show
    // row + 1, so row 0 of the "P" view reads P1.
    int row;
    int from;  // dragged seat
    int to;    // target seat
    const VantryLauncherCNetplayMember& dragged;

    const VantryLauncherCNetplayMember& target_rec() const { return target.records[row]; }
    bool target_occupied() const { return target.occupied[row]; }
    // A missing query counts as no, so the host is kept out of the spectator table unless the
    // callback explicitly agrees.
    bool host_may_spectate() const {
        return cb->host_may_spectate != nullptr && cb->host_may_spectate(cb->user) != 0;
    }

    // Asks for an empty seat on the user's own behalf. A missing callback takes the same path as a
    // refusal, so the user gets a message either way.
    void seat_request() const {
        if (cb->request_seat == nullptr || cb->request_seat(cb->user, to) != 0)
            status(m->netplay_status, i18n("Could not move to %s%d (seat refused by the host)."),
                   target.prefix, row + 1);
    }
    // The quiet flag silences just the case where swapping is not offered; a swap request that
    // fails is still reported.
    void swap_request(bool quiet) const {
        if (cb->request_swap == nullptr) {
            if (!quiet) status(m->netplay_status, i18n("%s%d is taken."), target.prefix, row + 1);
            return;
        }
        if (cb->request_swap(cb->user, to) != 0)
            status(m->netplay_status, i18n("Could not ask %s to swap seats."), target_rec().name);
    }
    // Occupancy decides the kind of request: a taken seat needs its holder's consent through a
    // swap, an empty one can be requested directly.
    void seat_or_swap() const {
        if (target_occupied()) {
            swap_request(false);
        } else {
            seat_request();
        }
    }
    // Calls move_player without a null check, so callers must test the callback first, as
    // host_rule and np_seat_drop do.
    void move() const {
        if (cb->move_player(cb->user, from, to) != 0)
            status(m->netplay_status, i18n("Could not move %s to %s%d."), dragged.name, target.prefix,
                   row + 1);
    }
    // Stops the host from entering the spectator table when the room cannot run that way. For a
    // target in the player table the check does not apply and the normal seat or swap request
    // follows.
    void spectator_check() const {
        if (target.spectator && !host_may_spectate()) {
            status(m->netplay_status, "%s",
                   i18n("This room cannot run the match with the host in the "
                        "spectator table."));
            return;
        }
        seat_or_swap();
    }
    // Used when the host drags their own row and at least one end is in the spectator table. If
    // the host may spectate and can move players, the move is made directly with no request to the
    // holder of the target seat; otherwise it falls back to a request, subject to the spectator
    // check.
    void host_rule() const {
        if (host_may_spectate() && cb->move_player != nullptr) {
            move();
        } else {
            spectator_check();
        }
    }
};

// Three short lines: the grip of a draggable row.
void draw_grip(const ImVec2& min, const ImVec2& size, ImU32 col) {
    // The lines are 14 pixels wide and 4 apart, centred in the given rectangle. They go straight
    // to the draw list, so they take no layout space and do not replace the last item, which the
    // caller still queries for hover and dragging.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float cx = min.x + size.x * 0.5f;
    const float cy = min.y + size.y * 0.5f;
    for (int i = -1; i <= 1; ++i) {
        const float y = cy + 4.0f * static_cast<float>(i);
        dl->AddLine(ImVec2(cx - 7.0f, y), ImVec2(cx + 7.0f, y), col, 1.5f);
    }
}

// Host takes precedence over the table the player sits in, so a host in the spectator table still
// reads "Host".
const char* state_word(const LobbySeatView& view, const VantryLauncherCNetplayMember& r) {
    if (r.host) return "Host";
    return view.spectator ? "Watching" : "Connected";
}

// Card available for the offer: slot 1 in use, and (with a path) inspected
// as valid or not inspected at all.
int card_available(const LauncherModel* m) {
    // Index 0 is slot 1. An enabled slot with an empty path counts as available, and so does a
    // path not inspected yet; only an inspected card found bad is turned down.
    if (!m->settings.memcard_enabled[0]) return 0;
    if (m->settings.memcard_path[0][0] == '\0') return 1;
    return (!m->memcard_inspected[0] || m->memcard_ok[0]) ? 1 : 0;
}

void memcard_toggle(LauncherModel* m, const LauncherTheme& th, const VantryLauncherCNetplayCallbacks* cb,
                    const VantryLauncherCNetplayMember& r, bool own, bool is_host) {
    // Without the query, guest cards count as allowed.
    const bool allowed = cb->guest_cards_allowed == nullptr || cb->guest_cards_allowed(cb->user) != 0;
    const bool capable = r.card_capable != 0;
    const bool has = r.has_card != 0;
    const bool offered = r.card_offered != 0;
    bool in = false;
    bool clickable = false;
    // A card is in the match only when its owner offers it and the host allows it. The owner may
    // always click to change the offer. The host may click to lift a ban or to turn off an offered
    // card, but not to offer one for the guest: allowed and not offered leaves nothing for the
    // host to click.
    if (capable && has) {
        in = offered && allowed;
        clickable = own || (is_host && (!allowed || offered));
    } else {
        // With no card to bring, the one useful action is the host lifting the ban on guest cards.
        clickable = is_host && !allowed;
    }
    ImGui::SameLine(0.0f, 10.0f);
    const float line = ImGui::GetTextLineHeight();
    // Centres the 18 pixel icon on the text line: a 14 pixel line moves it up by 2, a 22 pixel
    // line down by 2.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (line - 18.0f) * 0.5f);
    // The button is submitted even when a click would do nothing, because the tooltip explaining
    // the state depends on its hover result.
    const bool clicked = ImGui::InvisibleButton("##p2_memcard", ImVec2(26.0f, 18.0f));
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 a = ImGui::GetItemRectMin();
    const ImVec2 b = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float round = 0.18f * 18.0f;
    ImU32 outline = ImGui::GetColorU32(colour(th.border));
    // Filled with an accent outline when the card is in, a text-coloured outline when there is a
    // card or a ban that matters, and the plain border colour otherwise.
    if (in) {
        dl->AddRectFilled(a, b, ImGui::GetColorU32(colour(th.accent, hovered ? 0.55f : 0.35f)), round);
        outline = ImGui::GetColorU32(colour(th.accent));
    } else if (has || (capable && !allowed)) {
        outline = ImGui::GetColorU32(colour((hovered && clickable) ? th.text : th.text_dim));
    }
    dl->AddRect(a, b, outline, round, 0, 1.5f);
    dl->AddLine(ImVec2(a.x + 5.0f, a.y + 5.0f), ImVec2(b.x - 9.0f, a.y + 5.0f), outline,
                1.5f);                                                             // label strip
    dl->AddLine(ImVec2(b.x - 6.0f, a.y), ImVec2(b.x, a.y + 6.0f), outline, 1.5f);  // notch
    if (hovered && clickable) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (clicked && clickable) {
        // The owner's click flips their offer and passes along whether slot 1 has a usable card
        // now. The host's click flips the permission instead: a card that is in gives 0, and under
        // a ban "in" is false, so the click gives 1.
        if (own) {
            cb->set_card_offer(cb->user, card_available(m), offered ? 0 : 1);
        } else if (cb->set_guest_cards_allowed != nullptr) {
            cb->set_guest_cards_allowed(cb->user, in ? 0 : 1);
        }
    }
    if (!hovered) return;
    char tip[400];
    const char* name = r.name;
    // The order of the cases matters: the card being in comes first, then the reasons on the
    // guest's side while cards are allowed, and only then the host's ban. The host and the owner
    // see different wording because they can do different things.
    if (in) {
        std::snprintf(tip, sizeof tip,
                      i18n("P2's memory card is in: %s brings their slot-1 card and it becomes\nslot 2 for "
                           "everyone this match. The host's slot-2 card is not used.%s"),
                      name, clickable ? i18n("\nClick to turn it off.") : "");
    } else if (allowed) {
        if (!capable) {
            std::snprintf(tip, sizeof tip, i18n("%s's launcher cannot bring a memory card (older build)."),
                          name);
        } else if (has) {
            if (own)
                std::snprintf(
                    tip, sizeof tip, "%s",
                    i18n("Bring your memory card: your slot-1 card becomes slot 2 for\neveryone this "
                         "match (needed for games like Yu-Gi-Oh! where each\nplayer duels from their "
                         "own card). Click to turn it on."));
            else
                std::snprintf(tip, sizeof tip,
                              i18n("%s has a memory card but has not offered it. Only %s can turn\nthat on."),
                              name, name);
        } else if (own) {
            std::snprintf(
                tip, sizeof tip, "%s",
                i18n("No memory card enabled in your slot 1. Enable one on the\ndashboard to bring it "
                     "to the match."));
        } else {
            std::snprintf(tip, sizeof tip, i18n("%s has no slot-1 memory card to bring."), name);
        }
    } else if (capable) {
        std::snprintf(
            tip, sizeof tip,
            i18n("Guest memory cards are turned off by the host \xE2\x80\x94 the match uses the\nhost's "
                 "slot choices only.%s"),
            is_host ? i18n("\nClick to allow P2's card.") : "");
    } else {
        std::snprintf(tip, sizeof tip, i18n("%s's launcher cannot bring a memory card (older build)."), name);
    }
    ui_tooltip(tip);
}

}  // namespace

void np_seat_drop(LauncherModel* m, const VantryLauncherCNetplayCallbacks* cb, const LobbySeatView& target,
                  int row, const LobbySeatView* views, int view_count, bool is_host, int d) {
    // The target reference and row are not checked here; the row must lie within the target view,
    // since its record and occupied flag are read by that index.
    if (m == nullptr || cb == nullptr || views == nullptr || view_count <= 0) return;
    const LobbySeatView* source = view_of(views, view_count, d);
    const int c = target.first_seat + row;
    // A row dropped on itself changes nothing. The source lookup must come before the Drop is
    // built, because the dragged record is taken from the source view at d - first_seat.
    if (source == nullptr || d == c) return;
    const Drop drop{m, cb, target, row, d, c, source->records[d - source->first_seat]};
    const VantryLauncherCNetplayMember& dragged = drop.dragged;
    // Somebody else's row can only be moved by the host, and only directly; for everyone else the
    // drop is silently ignored. Below this point the dragged row is the user's own.
    if (!dragged.local) {
        if (is_host && cb->move_player != nullptr) drop.move();
        return;
    }
    // Leaving the spectator table. A guest may take an empty seat, but swapping with the host
    // would put the host among the spectators, so that needs the room's agreement first.
    if (source->spectator) {
        if (is_host) {
            drop.host_rule();
        } else if (!drop.target_occupied()) {
            drop.seat_request();
        } else if (drop.target_rec().host) {
            if (drop.host_may_spectate()) {
                drop.swap_request(false);
            } else {
                status(m->netplay_status, "%s",
                       i18n("This room cannot run the match with the host in the "
                            "spectator table."));
            }
        } else {
            drop.swap_request(false);
        }
        return;
    }
    // Moving from the player table to the spectator table. Guests need no spectator check here
    // unless they are the host, as only the host's place affects whether the room can run.
    if (target.spectator) {
        if (is_host) {
            drop.host_rule();
        } else {
            drop.seat_or_swap();
        }
        return;
    }
    // Between two player seats the host follows the same path as a guest, with a request rather
    // than a forced move. The swap is quiet, so a lobby without swap support gives no message
    // here.
    if (drop.target_occupied()) {
        drop.swap_request(true);
    } else {
        drop.seat_request();
    }
}

void draw_lobby_seat_row(LauncherModel* m, const LauncherTheme& th, const VantryLauncherCNetplayCallbacks* cb,
                         const LobbySeatView& view, int row, const LobbySeatView* views, int view_count,
                         bool is_host, float line_height) {
    const int seat = view.first_seat + row;
    const bool occupied = view.occupied[row];
    const VantryLauncherCNetplayMember& r = view.records[row];
    // The local flag is trusted only on an occupied seat, so an empty row is never treated as the
    // user's own.
    const bool own = occupied && r.local;
    // The widgets below use fixed labels, so the seat number keeps their ids, and the player
    // menu's popup, apart from those of other rows.
    ImGui::PushID(seat);
    ImGui::TableNextRow(0, kRowHeight);
    ImGui::TableSetColumnIndex(0);
    // Saved before the selectable moves the cursor, so the drag handle can be placed over the
    // start of the same row.
    const ImVec2 row_start = ImGui::GetCursorPos();
    // Makes the full width of the row a drop target. Item overlap is allowed so the handle, the
    // card toggle and the kick button drawn on top can still receive the mouse.
    ImGui::Selectable("##member_row_drop", false,
                      ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                      ImVec2(0.0f, kRowHeight));
    if (ImGui::BeginDragDropTarget()) {
        if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload(kSeatPayload)) {
            int dragged = 0;
            // The payload is the lobby-wide seat number as an int, matching what the drag source
            // below stores; both sides must change together.
            std::memcpy(&dragged, p->Data, sizeof dragged);
            np_seat_drop(m, cb, view, row, views, view_count, is_host, dragged);
        }
        ImGui::EndDragDropTarget();
    }

    // The drag handle.
    ImGui::SetCursorPos(row_start);
    const bool has_move = cb->move_player != nullptr;
    // The host may drag other players only when move_player exists. The user's own row can be
    // dragged if at least one route is offered: a host move, a seat request or a swap request.
    const bool draggable =
        occupied &&
        ((!own && is_host && has_move) ||
         (own && ((is_host && has_move) || cb->request_seat != nullptr || cb->request_swap != nullptr)));
    // The handle is laid out on each row, including empty ones; when dragging is not possible it
    // is drawn in the dimmer border colour and starts no drag.
    ImGui::InvisibleButton("##member_drag_handle", ImVec2(28.0f, kRowHeight));
    draw_grip(ImGui::GetItemRectMin(), ImGui::GetItemRectSize(),
              ImGui::GetColorU32(colour(draggable ? th.text_dim : th.border)));
    if (draggable) {
        if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceAllowNullID)) {
            // ImGui copies the payload bytes, so passing the address of a local variable is fine.
            ImGui::SetDragDropPayload(kSeatPayload, &seat, sizeof seat);
            ImGui::Text("%s%d", view.prefix, row + 1);
            ImGui::SameLine(0.0f, 28.0f);
            ImGui::TextUnformatted(r.name);
            ImGui::SameLine(0.0f, 28.0f);
            text_coloured(th.ok, state_word(view, r));
            ImGui::EndDragDropSource();
        }
    }

    // Centres one line of text in the row: a line height of 14 gives (42 - 14) / 2 = 14 pixels
    // down from the top of the cell.
    const float drop = (kRowHeight - line_height) * 0.5f;
    auto cell = [drop](int column) {
        ImGui::TableSetColumnIndex(column);
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + drop);
    };

    cell(1);
    ImGui::Text("%s%d", view.prefix, row + 1);

    cell(2);
    if (occupied) {
        np_draw_country_flag(th, r.country);
        char name[96];
        emoji_display(r.name, name, sizeof name);
        ImGui::TextUnformatted(name);
        // Must come directly after the name, since the context menu attaches to the last item
        // drawn. The card toggle follows it for the same reason. No message id is passed, so the
        // menu opened here has no report entry.
        if (!own) np_player_menu(m, th, r.account_id, r.name, nullptr);
        // Only the second player seat (P2) of a psx profile gets the card toggle. Its
        // set_card_offer callback is tested here because memcard_toggle calls it unchecked.
        if (!view.spectator && row == 1 && is_psx(m) && cb->set_card_offer != nullptr)
            memcard_toggle(m, th, cb, r, own, is_host);
    } else {
        dim(th, view.spectator ? "Open seat" : "Open slot");
    }

    cell(3);
    if (occupied) {
        if (r.host) {
            text_coloured(th.ok, "Host");
        } else if (view.spectator) {
            dim(th, "Watching");
        } else {
            text_coloured(th.ok, "Connected");
        }
        // Refers to the state word just drawn, so nothing may be inserted between that text and
        // this test. BIOS details appear only for seats in the player table whose BIOS is known.
        if (ImGui::IsItemHovered()) {
            if (view.spectator) {
                ui_tooltip(i18n("Runs the match in sync. Its controllers do not reach the game."));
            } else if (r.bios_known) {
                char tip[96];
                std::snprintf(tip, sizeof tip, "BIOS: %s%s", r.uses_openbios ? "OpenBIOS" : "SCPH-1001",
                              r.has_bios_dump ? "" : " (no SCPH dump)");
                ui_tooltip(tip);
            }
        }
    } else {
        dim(th, "Waiting");
    }

    cell(4);
    // A negative ping means there is no measurement to show; the user's own row and empty seats
    // also get a dash.
    if (!occupied || own || r.ping < 0) {
        dim(th, "\xE2\x80\x94");
    } else {
        ImGui::Text("%d ms", r.ping);
    }

    // Kick.
    ImGui::TableSetColumnIndex(5);
    const float avail = ImGui::GetContentRegionAvail().x;
    // Centres the 34 pixel button in the column; the lower bound of 0 keeps it from shifting left
    // when the column is narrower than that.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - 34.0f) * 0.5f));
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 4.0f);
    const ImVec2 boot = ImGui::CalcTextSize(kBoot);
    if (is_host && occupied && !r.host && cb->kick_player != nullptr) {
        // The button has no visible label; the emoji is painted over it by hand so it can be
        // centred and pass through emoji_display first.
        const bool pressed = ui_button("##kick", ImVec2(34.0f, 34.0f));
        const ImVec2 a = ImGui::GetItemRectMin();
        char shown[16];
        emoji_display(kBoot, shown, sizeof shown);
        ImGui::GetWindowDrawList()->AddText(
            ImVec2(a.x + (34.0f - boot.x) * 0.5f, a.y + (34.0f - boot.y) * 0.5f),
            ImGui::GetColorU32(ImGuiCol_Text), shown);
        if (pressed) cb->kick_player(cb->user, seat);
        ui_tooltip_on_hover(i18n("Kick player"));
    } else {
        // A dummy of the same size keeps the layout steady when kicking is not possible, and gives
        // the tooltip an item to hover.
        ImGui::Dummy(ImVec2(34.0f, 34.0f));
        const ImVec2 a = ImGui::GetItemRectMin();
        const ImVec2 b = ImGui::GetItemRectMax();
        ImDrawList* dl = ImGui::GetWindowDrawList();
        dl->AddRect(a, b, ImGui::GetColorU32(ImGuiCol_Border), ImGui::GetStyle().FrameRounding, 0, 1.0f);
        char shown[16];
        emoji_display(kBoot, shown, sizeof shown);
        dl->AddText(ImVec2(a.x + (34.0f - boot.x) * 0.5f, a.y + (34.0f - boot.y) * 0.5f),
                    ImGui::GetColorU32(ImGuiCol_TextDisabled), shown);
        // Tested from the most general reason to the most specific. "Kick unavailable" is reached
        // only by a host looking at another occupied seat, which means the kick_player callback is
        // missing.
        const char* why = !is_host               ? "Only the host can kick"
                          : (occupied && r.host) ? "Cannot kick the host"
                          : occupied             ? "Kick unavailable"
                          : view.spectator       ? "Open seat"
                                                 : "Open slot";
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ui_tooltip(i18n(why));
    }
    ImGui::PopID();
}

void np_player_menu(LauncherModel* m, const LauncherTheme& th, const char* account_id, const char* name,
                    const char* message_id) {
    // The menu does nothing unless np_state is 2. The caller must have drawn the item it belongs
    // to immediately before the call.
    if (m == nullptr || m->np_state != 2) return;
    if (!ImGui::BeginPopupContextItem("##player_menu")) return;
    // Names and ids from the network: control characters never reach the
    // moderation file or the screen.
    char id[40];
    char label[64];
    np_clean_text(account_id, id, sizeof id);
    np_clean_text(name, label, sizeof label);
    char shown[96];
    emoji_display(label[0] != '\0' ? label : "Player", shown, sizeof shown);
    ImGui::PushStyleColor(ImGuiCol_Text, colour(th.text_dim));
    ImGui::TextUnformatted(shown);
    ImGui::PopStyleColor();
    ImGui::Separator();
    // Moderation is stored by account id, so a player whose cleaned id is empty gets an
    // explanation instead of the actions.
    if (id[0] != '\0') {
        // Levels are 0 for none, 1 for ignored and 2 for blocked. Blocking includes ignoring, so
        // at level 2 the ignore entry is ticked but disabled.
        const int level = vantry_moderation_level(id);
        if (ImGui::MenuItem(i18n("Ignore Player"), nullptr, level != 0, level != 2))
            np_moderate(id, label, level == 0 ? 1 : 0);
        ui_tooltip_on_hover(i18n(level == 2 ? "Already blocked, which includes this"
                                            : "Hide their chat. They can still be in your lobby."));
        // Choosing this on an ignored player raises 1 to 2; unblocking goes straight to 0 and does
        // not bring back an earlier ignore.
        if (ImGui::MenuItem(i18n("Block Player"), nullptr, level == 2))
            np_moderate(id, label, level == 2 ? 0 : 2);
        ui_tooltip_on_hover(
            i18n("Hide their chat, hide them from the lists, and ask the matchmaker not to pair you."));
        const VantryLauncherCNetplayCallbacks* t = np_table(m);
        if (t != nullptr && non_empty(message_id) && t->report_message != nullptr) {
            ImGui::Separator();
            if (ImGui::MenuItem(i18n("Report Message..."))) {
                // The id and name are copied into the model because the dialog outlives this menu.
                // The note, error and reason are reset so that nothing from an earlier report
                // carries over; setting the flag makes draw_netplay_report_modal open the popup.
                std::snprintf(m->np_report_message_id, sizeof m->np_report_message_id, "%s", message_id);
                std::snprintf(m->np_report_name, sizeof m->np_report_name, "%s",
                              label[0] != '\0' ? label : "Player");
                m->np_report_note[0] = '\0';
                m->np_report_error[0] = '\0';
                m->np_report_reason = 0;
                m->np_report_open = 1;
            }
            ui_tooltip_on_hover(
                i18n("Send this line to the server's moderation queue. The server records what "
                     "IT relayed, not text from here."));
        }
        ImGui::Separator();
        if (ImGui::MenuItem(i18n("Moderation list..."))) m->np_moderation_open = 1;
    } else {
        dim(th, "Signed-out players cannot be ignored:");
        dim(th, "there is no account to remember.");
    }
    ImGui::EndPopup();
}

void np_moderate(const char* account_id, const char* name, int level) {
    char id[40];
    char label[64];
    // Cleans its input again so that callers other than the menu get the same treatment. An id
    // that is empty after cleaning is dropped, as there would be no key to store the level under.
    np_clean_text(account_id, id, sizeof id);
    np_clean_text(name, label, sizeof label);
    if (id[0] == '\0') return;
    vantry_moderation_set(id, label, level);
}

// Returns true only when the report was accepted, and the dialog closes on that result. On a
// failed send the flag stays set and the typed note is kept, so the user can try again.
bool np_send_report(LauncherModel* m) {
    const VantryLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr || t->report_message == nullptr || m->np_report_message_id[0] == '\0') return false;
    // The reason indexes kReasons, so a value outside 0 to 6 falls back to the first entry before
    // it is used.
    if (m->np_report_reason < 0 || m->np_report_reason > 6) m->np_report_reason = 0;
    const char* ids[1] = {m->np_report_message_id};
    if (t->report_message(t->user, ids, 1, kReasons[m->np_report_reason].code, m->np_report_note) != 0) {
        std::snprintf(m->np_report_error, sizeof m->np_report_error, "%s",
                      i18n("Could not send the report. Are you still connected?"));
        return false;
    }
    m->np_report_open = 0;
    std::snprintf(m->netplay_status, sizeof m->netplay_status, "%s",
                  i18n("Report sent to the moderation queue."));
    return true;
}

void draw_netplay_report_modal(LauncherModel* m, const LauncherTheme& th) {
    const char* title = "Report Message";
    const bool open = m->np_report_open != 0;
    // The flag is the source of truth and the popup follows it. OpenPopup is called only when the
    // popup is not open yet, since repeating it each frame would keep reopening it.
    if (open && !ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
    if (open) {
        ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing,
                                ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowSize(ImVec2(520.0f, 0.0f));
    }
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    // Handles the flag being cleared elsewhere while the popup is still open. EndPopup is still
    // required, because BeginPopupModal returned true.
    if (!open) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    ImGui::PushStyleColor(ImGuiCol_Text, colour(th.text_dim));
    ImGui::TextUnformatted(i18n("Reporting a message from"));
    ImGui::PopStyleColor();
    ImGui::SameLine(0.0f, 5.0f);
    char shown[96];
    emoji_display(m->np_report_name, shown, sizeof shown);
    ImGui::TextUnformatted(shown);
    ImGui::Spacing();
    // Needed here as well as in np_send_report, because the combo's preview reads kReasons before
    // anything is sent.
    if (m->np_report_reason < 0 || m->np_report_reason > 6) m->np_report_reason = 0;
    dim(th, "Reason");
    ImGui::SetNextItemWidth(260.0f);
    if (ImGui::BeginCombo("##report_reason", i18n(kReasons[m->np_report_reason].label))) {
        for (int i = 0; i < 7; ++i)
            if (ImGui::Selectable(i18n(kReasons[i].label), i == m->np_report_reason)) m->np_report_reason = i;
        ImGui::EndCombo();
    }
    ImGui::Spacing();
    dim(th, "Anything to add (optional)");
    ImGui::SetNextItemWidth(460.0f);
    ImGui::InputTextWithHint("##report_note", i18n("What happened, in a sentence"), m->np_report_note,
                             sizeof m->np_report_note);
    text_wrapped_coloured(
        th.text_dim,
        "The server already has the message and records its own copy, along with a little of "
        "the conversation around it. Nothing is sent from here except the reason and your note.",
        460.0f);
    if (m->np_report_error[0] != '\0') {
        ImGui::PushStyleColor(ImGuiCol_Text, colour(th.warn));
        ImGui::TextUnformatted(m->np_report_error);
        ImGui::PopStyleColor();
    }
    if (ui_button(i18n("Cancel"), ImVec2(120.0f, 0.0f))) {
        m->np_report_open = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    const VantryLauncherCNetplayCallbacks* t = np_table(m);
    // The same conditions np_send_report tests, held in a constant so that BeginDisabled and
    // EndDisabled stay paired even when the click changes the model.
    const bool can = t != nullptr && t->report_message != nullptr && m->np_report_message_id[0] != '\0';
    if (!can) ImGui::BeginDisabled();
    if (ui_button(i18n("Send Report"), ImVec2(150.0f, 0.0f)) && np_send_report(m)) ImGui::CloseCurrentPopup();
    if (!can) ImGui::EndDisabled();
    ImGui::EndPopup();
}

bool np_save_player_name(LauncherModel* m) {
    const VantryLauncherCNetplayCallbacks* t = np_table(m);
    char name[64];
    np_clean_text(m->netplay_name_edit, name, sizeof name);
    // Returning false keeps the dialog open. The rejection check below runs on the cleaned name,
    // which is also the text that gets stored.
    if (name[0] == '\0') return false;
    if (t != nullptr && t->lobby_name_rejected != nullptr && t->lobby_name_rejected(t->user, name) != 0) {
        std::snprintf(m->np_name_error, sizeof m->np_name_error, "%s",
                      i18n("That name can't be used. Please pick another one."));
        return false;
    }
    // State 2 is signed in. Without a table or the query the user is treated as a guest, so a name
    // can still be saved locally.
    const bool signed_in = t != nullptr && t->signin_state != nullptr && t->signin_state(t->user) == 2;
    if (signed_in) {
        // The account's display name goes first: if it is refused, the function returns before
        // set_player_name, and the two do not drift apart. The guest name in the settings is left
        // alone in this branch.
        if (t->set_display_name != nullptr && t->set_display_name(t->user, name) != 0) {
            std::snprintf(m->np_name_error, sizeof m->np_name_error, "%s",
                          i18n("That name can't be used. Please pick another one."));
            return false;
        }
        if (t->set_player_name != nullptr) t->set_player_name(t->user, name);
    } else {
        char default_lobby[96];
        // Must be built before netplay_name is overwritten, as it is compared with the old
        // default. With the old name "Ann", a lobby called "Ann's Lobby" follows the new name,
        // while one called "Friday Duel" was chosen by the user and stays.
        std::snprintf(default_lobby, sizeof default_lobby, "%s's Lobby", m->settings.netplay_name);
        const bool follow = m->lobby_name[0] == '\0' || std::strcmp(m->lobby_name, default_lobby) == 0;
        std::snprintf(m->settings.netplay_name, sizeof m->settings.netplay_name, "%s", name);
        std::snprintf(m->netplay_player_name, sizeof m->netplay_player_name, "%s", name);
        if (follow) std::snprintf(m->lobby_name, sizeof m->lobby_name, "%s's Lobby", np_effective_name(m));
        if (t != nullptr && t->set_player_name != nullptr)
            t->set_player_name(t->user, m->settings.netplay_name);
    }
    m->np_name_open = 0;
    m->np_name_error[0] = '\0';
    return true;
}

void draw_netplay_player_modal(LauncherModel* m, const LauncherTheme& th) {
    const char* title = "Player Name";
    const bool open = m->np_name_open != 0;
    if (open && !ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
    if (open)
        ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing,
                                ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    // As in the report dialog, a flag cleared elsewhere closes the popup on the next draw.
    if (!open) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    const VantryLauncherCNetplayCallbacks* t = np_table(m);
    const char* label = "Player name";
    // The sign-in part appears only if both queries exist and sign-in is available; otherwise the
    // dialog is just the name field. The state is read once, so a sign-out or sign-in begun here
    // shows from the next frame.
    if (t != nullptr && t->signin_state != nullptr && t->signin_available != nullptr &&
        t->signin_available(t->user) != 0) {
        const int state = t->signin_state(t->user);
        if (state == 2) {
            dim(th, "Signed in as");
            ImGui::SameLine(0.0f, 6.0f);
            const char* account = t->account_name != nullptr ? t->account_name(t->user) : nullptr;
            char shown[128];
            emoji_display(non_empty(account) ? account : i18n("Signed in"), shown, sizeof shown);
            ImGui::PushStyleColor(ImGuiCol_Text, colour(th.ok));
            ImGui::TextUnformatted(shown);
            ImGui::PopStyleColor();
            const char* handle = t->account_handle != nullptr ? t->account_handle(t->user) : nullptr;
            if (non_empty(handle)) {
                ImGui::SameLine(0.0f, 6.0f);
                ImGui::PushStyleColor(ImGuiCol_Text, colour(th.text_dim));
                ImGui::Text("@%s", handle);
                ImGui::PopStyleColor();
            }
            if (ui_button(i18n("Sign out"), ImVec2(120.0f, 0.0f)) && t->sign_out != nullptr) {
                t->sign_out(t->user);
                m->np_name_error[0] = '\0';
            }
            label = "Display name (other players see this)";
        } else if (state == 1) {
            text_coloured(th.link, "Waiting for Discord\xE2\x80\xA6");
            text_wrapped_coloured(
                th.text_dim,
                "Finish signing in on the page that opened in your browser, then come back here.", 360.0f);
        } else {
            text_wrapped_coloured(
                th.text_dim,
                "Sign in with Discord so your name is yours across sessions. Optional \xE2\x80\x94 "
                "you can play as a guest.",
                360.0f);
            if (ui_button(i18n("Sign in with Discord"), ImVec2(200.0f, 0.0f)) && t->signin_begin != nullptr) {
                if (t->signin_begin(t->user) != 0) {
                    const char* e = t->signin_error != nullptr ? t->signin_error(t->user) : nullptr;
                    std::snprintf(m->np_name_error, sizeof m->np_name_error, "%s",
                                  non_empty(e) ? e : i18n("Could not start the sign-in."));
                } else {
                    m->np_name_error[0] = '\0';
                }
            }
            // Only state 3 carries an error of its own to show here; a failure to start the
            // sign-in goes to np_name_error and appears under the name field instead.
            const char* e = (state == 3 && t->signin_error != nullptr) ? t->signin_error(t->user) : nullptr;
            if (non_empty(e)) {
                ImGui::PushStyleColor(ImGuiCol_Text, colour(th.warn));
                ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 360.0f);
                ImGui::TextUnformatted(e);
                ImGui::PopTextWrapPos();
                ImGui::PopStyleColor();
            }
        }
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::Spacing();
    }
    dim(th, label);
    ImGui::SetNextItemWidth(320.0f);
    const bool entered = ImGui::InputText("##player_name", m->netplay_name_edit, sizeof m->netplay_name_edit,
                                          ImGuiInputTextFlags_EnterReturnsTrue);
    // Must directly follow the input field, as it asks about the last item. Typing clears the
    // error at once, so a refusal is not left standing beside a name that has since changed.
    if (ImGui::IsItemEdited()) {
        m->np_name_error[0] = '\0';
    } else if (m->np_name_error[0] != '\0') {
        ImGui::PushStyleColor(ImGuiCol_Text, colour(th.warn));
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 320.0f);
        ImGui::TextUnformatted(m->np_name_error);
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }
    ImGui::Spacing();
    if (ui_button(i18n("Cancel"), ImVec2(120.0f, 0.0f))) {
        // Puts the current name back into the field, so the abandoned text is not there the next
        // time the dialog opens.
        std::snprintf(m->netplay_name_edit, sizeof m->netplay_name_edit, "%s", np_effective_name(m));
        m->np_name_open = 0;
        m->np_name_error[0] = '\0';
        // With no name to fall back on, the user is taken to the dashboard instead of staying in
        // netplay nameless, and np_name_prompted is reset.
        if (m->netplay_name_edit[0] == '\0') {
            m->np_name_prompted = 0;
            launcher_model_set_view(m, LAUNCHER_VIEW_DASHBOARD);
        }
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    // Taken once after Cancel may have rewritten the field, and used for both the disabled state
    // and the Enter key, since Enter would otherwise get past the disabled button. It tests the
    // raw text; np_save_player_name may still refuse it after cleaning.
    const bool empty = m->netplay_name_edit[0] == '\0';
    if (empty) ImGui::BeginDisabled();
    const bool save = ui_button(i18n("Save"), ImVec2(120.0f, 0.0f));
    if (empty) ImGui::EndDisabled();
    if ((save || (entered && !empty)) && np_save_player_name(m)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void np_push_blocks(LauncherModel* m) {
    const VantryLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr || t->set_blocked_ids == nullptr) return;
    // Sized from the list itself, so every blocked id goes out.
    const int need = vantry_moderation_blocked_list(nullptr, 0);
    // The first call only measures. One extra byte leaves room for the terminator, and max guards
    // against a negative result turning into a huge size.
    std::string ids(static_cast<std::size_t>(std::max(need, 0)) + 1, '\0');
    vantry_moderation_blocked_list(ids.data(), ids.size());
    // Trims the string to its text, since leftover terminator bytes would count in the comparison
    // with s_last and make equal lists look different.
    ids.resize(std::strlen(ids.c_str()));
    // Forgetting the connection here makes the next one receive the list again even if it has not
    // changed. A missing is_connected callback counts as not connected, so nothing is sent.
    if (t->is_connected == nullptr || t->is_connected(t->user) == 0) {
        s_was_connected = false;
        return;
    }
    // Safe to call repeatedly: it sends once per connection and again whenever the list differs
    // from the last one sent.
    if (s_was_connected && ids == s_last) return;
    s_was_connected = true;
    s_last = ids;
    // Passes the stored copy rather than the local string, so the pointer stays valid after this
    // function returns, until s_last next changes.
    t->set_blocked_ids(t->user, s_last.c_str());
}

void np_reset_push_blocks() {
    // Makes the next np_push_blocks call on a live connection send the list regardless of what was
    // sent before.
    s_was_connected = false;
    s_last.clear();
}

}  // namespace halvex::launcher_ui
