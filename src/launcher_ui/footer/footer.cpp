/*
 * Draws the launcher's bottom bar and turns its buttons into changes on the model. draw_footer
 * paints the rule, places the controls at fixed offsets from it, and hands the two lobby views to
 * their own footers. A press on the main button goes through press_play, which either sets the
 * launch action or leaves the launcher open with a prompt, a status text or another page. When the
 * button is disabled, play_blocked_reason supplies the tooltip.
 */
#include "launcher_ui/footer/footer.h"

#include <SDL.h>
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/model/model_api.h"
#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/netplay/netplay_pages.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace {

bool non_empty(const char* s) {
    return s != nullptr && s[0] != '\0';
}

// Paints straight into the draw list without submitting an item, so the cursor does not move and
// draw_footer can still read its x afterwards.
void draw_rule(const LauncherTheme& th) {
    const ImVec2 a = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    const ImU32 left = ImGui::GetColorU32(colour(th.border, 0.2f));
    const ImU32 right = ImGui::GetColorU32(colour(th.link, 0.7f));
    // Corners run clockwise from the upper left, so left, right, right, left makes a purely
    // horizontal gradient.
    ImGui::GetWindowDrawList()->AddRectFilledMultiColor(a, ImVec2(a.x + w, a.y + kFooterRuleHeight), left,
                                                        right, right, left);
}

// The page's control at the left end of the row.
void draw_left_control(LauncherModel* m, float x, float y) {
    if (m->view == LAUNCHER_VIEW_DASHBOARD) {
        const float box = ImGui::GetFrameHeight();
        // Centres the checkbox in the row: a frame height of 30 gives (46 - 30) * 0.5 = 8 pixels
        // down.
        ImGui::SetCursorPos(ImVec2(x, y + (kFooterRowHeight - box) * 0.5f));
        bool skip = m->settings.skip_launcher != 0;
        // The checkbox edits a local copy; the model changes only through the request, and the
        // copy is read afresh each frame.
        if (ui_checkbox(i18n("Skip launcher on boot"), &skip)) launcher_model_request_skip_toggle(m);
    } else if (m->view == LAUNCHER_VIEW_SETTINGS && launcher_model_can_restore_defaults(m)) {
        // The 6 centres a button 34 high in the row of 46.
        ImGui::SetCursorPos(ImVec2(x, y + 6.0f));
        if (ui_button(i18n("Restore Defaults"), ImVec2(150.0f, 34.0f)))
            launcher_model_request_restore_defaults(m);
    }
}

// Backspace, or the gamepad's right face button or Start, moves keyboard
// focus onto PLAY while nothing else takes the keys.
bool focus_keys_pressed() {
    const ImGuiIO& io = ImGui::GetIO();
    if (io.WantTextInput || ImGui::IsAnyItemActive() ||
        ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
        return false;
    // The false turns off key repeat, so holding Backspace moves the focus once.
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Backspace), false) ||
           compat::gamepad_button_pressed(SDL_CONTROLLER_BUTTON_B) ||
           compat::gamepad_button_pressed(SDL_CONTROLLER_BUTTON_START);
}

}  // namespace

void play_blocked_reason(const LauncherModel* m, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return;
    const char* noun = non_empty(m->media_noun) ? m->media_noun : "ROM";
    const char* format = "Select a valid %s first";
    // The BIOS is checked first, so its message wins over anything about the ROM or disc.
    if (m->bios_required && !m->bios_valid) {
        std::snprintf(out, size, "%s",
                      i18n("Select a valid BIOS first (or Use OpenBIOS when this build allows it)."));
        return;
    }
    // A size text of "--" counts as no ROM even with rom_loaded set, and falls through to the
    // "valid" wording.
    if (m->rom_loaded && std::strcmp(m->rom_size_text, "--") != 0) {
        const bool disc = m->profile != nullptr && m->profile->disc_media == 1;
        const int verdict = m->disc_info.accepted;
        // This test precedes the job test: a disc with verdict 0 or 3 gets the "verified" message
        // even while a job runs. Only the format changes here; the text is written at the end.
        if (disc && (verdict == 0 || verdict == 3)) {
            format = "Select a verified %s first";
        } else if (m->job_running) {
            std::snprintf(out, size, "%s", i18n("Wait for the current setup job to finish"));
            return;
        }
    }
    // The format is translated before the noun goes in, so a translation must keep its single %s.
    // With the defaults the result is "Select a valid ROM first".
    std::snprintf(out, size, i18n(format), noun);
}

int press_play(LauncherModel* m) {
    if (launcher_model_bios_blocks_play(m)) {
        launcher_model_bios_play_prompt(m);
        return m->action;
    }
    // Patch preparation comes before the mods because apply_mods is given the effective ROM path,
    // which is read only after this step has succeeded.
    if (launcher_model_prepare_rom_patch(m)) {
        const LauncherModCallbacks* mods = m->mod_callbacks;
        if (mods != nullptr && mods->apply_mods != nullptr) {
            // A non-zero result means success. On failure m->action keeps its earlier value, so
            // nothing is launched by this press and the error text, cut to the buffer's size, goes
            // to mod_status.
            if (mods->apply_mods(mods->user, launcher_model_effective_rom_path(m)) != 0) {
                m->action = LAUNCHER_ACTION_LAUNCH;
            } else {
                const char* error = mods->last_error != nullptr ? mods->last_error(mods->user) : nullptr;
                std::snprintf(m->mod_status, sizeof m->mod_status, "%s",
                              non_empty(error) ? error : i18n("The mod operation failed."));
            }
        } else {
            m->action = LAUNCHER_ACTION_LAUNCH;
        }
    } else if (m->rom_patch_offered && m->settings.rom_patch_enabled) {
        // The patch block on the mods page shows what went wrong.
        launcher_model_set_view(m, LAUNCHER_VIEW_PATCHES_AND_MODS);
    }
    return m->action;
}

void draw_footer(LauncherModel* m, const LauncherTheme& th) {
    if (m == nullptr) return;
    const float rule_top = ImGui::GetCursorPosY();
    draw_rule(th);
    const float x = ImGui::GetCursorPosX();
    // All controls hang from this y: a rule at 100 puts the row at 100 + 1.5 + 22.25 = 123.75.
    const float y = rule_top + kFooterRuleHeight + kFooterRowOffset;
    const float right = ImGui::GetWindowContentRegionMax().x;

    draw_left_control(m, x, y);
    if (m->view == LAUNCHER_VIEW_NETPLAY) draw_lobby_list_footer(m, th, x, y, right);
    if (m->view == LAUNCHER_VIEW_LOBBY) draw_lobby_footer(m, th, x, y, right);

    // The netplay lobby list and the lobby have footers of their own.
    if (m->view != LAUNCHER_VIEW_NETPLAY && m->view != LAUNCHER_VIEW_LOBBY) {
        const bool focus_play = focus_keys_pressed();
        // Leaves room for the main button and the gap: with right at 1000 the companion spans 608
        // to 778 and the main button starts at 790.
        const float companion_x = right - kPlayWidth - kCompanionWidth - kCompanionGap;
        // Resume mode takes the companion slot first, so QUIT GAME and NETPLAY never appear
        // together. The NETPLAY test is a numeric range of views, so it depends on the order of
        // the view constants.
        if (m->resume_mode) {
            ImGui::SetCursorPos(ImVec2(companion_x, y));
            if (ui_button(i18n("QUIT GAME"), ImVec2(kCompanionWidth, kFooterRowHeight)))
                m->action = LAUNCHER_ACTION_QUIT;
        } else if (m->netplay_offered && m->view >= LAUNCHER_VIEW_DASHBOARD &&
                   m->view <= LAUNCHER_VIEW_CONTROLLER) {
            ImGui::SetCursorPos(ImVec2(companion_x, y));
            if (ui_button(i18n("NETPLAY"), ImVec2(kCompanionWidth, kFooterRowHeight)))
                launcher_model_set_view(m, LAUNCHER_VIEW_NETPLAY_MODE);
        }
        if (m->view != LAUNCHER_VIEW_NETPLAY_MODE) {
            ImGui::SetCursorPos(ImVec2(right - kPlayWidth, y));
            // A blocking BIOS still leaves the button enabled, because press_play answers that
            // press with the BIOS prompt.
            const bool enabled = launcher_model_can_launch(m) || launcher_model_bios_blocks_play(m);
            const char* label = i18n(m->resume_mode ? "RESUME" : "PLAY");
            if (neon_cta("##play", label, ImVec2(kPlayWidth, kFooterRowHeight), enabled, true)) press_play(m);
            ImGui::SetItemDefaultFocus();
            // Acts on the last submitted item, so no other widget may come between neon_cta and
            // this call.
            if (focus_play) compat::focus_last_item();
            // ImGui does not report a disabled item as hovered without this flag, and the tooltip
            // is wanted exactly then.
            if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
                char reason[160];
                play_blocked_reason(m, reason, sizeof reason);
                ui_tooltip(reason);
                // A disabled button returns no press, so the mouse is read directly: clicking it
                // opens setup where setup is offered.
                if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && m->setup_offered) m->setup_open = 1;
            }
        }
    }
    // The controls were placed by absolute position. An empty item at the row's bottom makes the
    // window's content extent cover the full row, whichever controls were drawn.
    ImGui::SetCursorPos(ImVec2(x, y + kFooterRowHeight));
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
}

}  // namespace halvex::launcher_ui
