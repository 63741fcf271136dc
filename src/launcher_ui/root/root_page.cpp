/*
 * Composes one full-window frame of the launcher. draw_ui paints the backdrop into the viewport's
 * own draw list, then opens a borderless window in which header, rule, body, footer and dialogs
 * follow one another. They share that window's layout cursor, so the call order is also the order
 * on screen, and a part that places items freely must put the cursor back. The model's view number
 * picks both the header's buttons and the body's page, and the header's buttons change it through
 * launcher_model_set_view.
 */
#include "launcher_ui/root/root_page.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "launcher/model/model_api.h"
#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/footer/footer.h"
#include "launcher_ui/frame/ui_state.h"
#include "launcher_ui/mods/mod_pages.h"
#include "launcher_ui/netplay/lobby_page.h"
#include "launcher_ui/netplay/netplay_pages.h"
#include "launcher_ui/pages/assist_tools.h"
#include "launcher_ui/pages/pages.h"
#include "launcher_ui/panels/panel_registry.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace {

// Used both to draw the title and to work out the title block's height, so the brand picture stays
// centred if it changes.
constexpr float kTitleScale = 1.55f;
// Height in pixels of the accent tint along the top edge.
constexpr float kTopBand = 90.0f;
// Share of the viewport height at which the two backdrop gradients meet.
constexpr float kGradientSplit = 0.42f;

// GetColorU32 applies the style alpha as well, unlike the direct conversion draw_background uses,
// so colours made here fade along with the window.
ImU32 col32(const LauncherRgba& c, float alpha_scale = 1.0f) {
    return ImGui::GetColorU32(colour(c, alpha_scale));
}

bool non_empty(const char* s) {
    return s != nullptr && s[0] != '\0';
}

// The label is the untranslated text; draw_header passes it through i18n when it draws the button.
struct PageButton {
    const char* label;
    int view;
};

}  // namespace

void draw_background(const LauncherTheme& th) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const ImVec2 p = vp->Pos;
    const float w = vp->Size.x;
    const float h = vp->Size.y;
    ImDrawList* bg = ImGui::GetBackgroundDrawList();
    // Straight colours: the background list is drawn without the style alpha.
    const ImU32 base = ImGui::ColorConvertFloat4ToU32(colour(th.bg));
    const ImU32 alt = ImGui::ColorConvertFloat4ToU32(colour(th.bg_alt));
    // With a viewport 800 high that starts at 0, the split lies at 336.
    const float split = p.y + kGradientSplit * h;
    // Corner colours run clockwise from the top left. Both rectangles carry the alternate colour
    // along the split, so the backdrop shows no seam there.
    bg->AddRectFilledMultiColor(p, ImVec2(p.x + w, split), base, base, alt, alt);
    bg->AddRectFilledMultiColor(ImVec2(p.x, split), ImVec2(p.x + w, p.y + h), alt, alt, base, base);
    const ImU32 band = ImGui::ColorConvertFloat4ToU32(colour(th.accent, 0.10f));
    // The same accent hue with no alpha, so the band fades out without shifting towards another
    // colour.
    const ImU32 clear = ImGui::ColorConvertFloat4ToU32(colour(th.accent, 0.0f));
    bg->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + kTopBand), band, band, clear, clear);
    if (th.scanlines) {
        // The foreground list is drawn over all windows, so the lines also cover pages and
        // dialogs. They are one pixel high and three apart: rows 0, 3, 6 and so on.
        ImDrawList* fg = ImGui::GetForegroundDrawList();
        const ImU32 line = ImGui::ColorConvertFloat4ToU32(colour(th.scanline));
        for (float y = p.y; y < p.y + h; y += 3.0f)
            fg->AddRectFilled(ImVec2(p.x, y), ImVec2(p.x + w, y + 1.0f), line);
    }
}

void draw_header(LauncherModel* model, const LauncherTheme& th) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 start = ImGui::GetCursorPos();
    const float y0 = start.y;
    // Measured before the font scale changes, because the block height below scales it explicitly.
    const float line = ImGui::GetTextLineHeight();

    // Brand picture, centred on the title block.
    if (g_brand.id != 0 && g_brand.width > 0) {
        const SystemProfile* prof = model->profile;
        float box_w = 44.0f;
        float box_h = 33.0f;
        // A title's own brand image gets a box 32 high and as wide as its shape asks, up to 130:
        // 256 by 64 gives 128, while 300 by 60 would give 160 and is held at 130. The height test
        // guards the division.
        if (prof != nullptr && non_empty(prof->brand_image) && g_brand.height > 0) {
            box_h = 32.0f;
            box_w = std::min(130.0f,
                             static_cast<float>(g_brand.width) * 32.0f / static_cast<float>(g_brand.height));
        }
        // Scaled title, spacing and one normal line. With a line of 20 and spacing of 4 that is
        // 55, so a 32 high picture starts 11.5 below the top.
        const float block = line * kTitleScale + style.ItemSpacing.y + line;
        ImGui::SetCursorPosY(y0 + (block - box_h) * 0.5f);
        image_fit(g_brand, box_w, box_h);
        ImGui::SameLine(0.0f, 12.0f);
        // The picture moved the cursor down, so the title has to be put back at the top.
        ImGui::SetCursorPosY(y0);
    }

    // The group keeps the second line flush with the title, to the right of the picture, instead
    // of at the window's left edge.
    ImGui::BeginGroup();
    ImGui::SetWindowFontScale(kTitleScale);
    ImGui::TextUnformatted(model->title != nullptr ? model->title : "");
    // The scale stays in force for the window's later text, so it must be reset before anything
    // else is drawn.
    ImGui::SetWindowFontScale(1.0f);
    if (g_wordmark.id != 0) {
        ImGui::Dummy(ImVec2(0.0f, 2.0f));
        image_fit(g_wordmark, 240.0f, 20.0f);
    } else if (non_empty(model->console_name)) {
        text_coloured(th.text_dim, model->console_name);
    }
    ImGui::EndGroup();
    // The buttons below are placed by absolute position; this remembers where the layout has to
    // continue.
    const ImVec2 after = ImGui::GetCursorPos();

    // Page buttons, right-aligned on one row.
    const float right = ImGui::GetWindowContentRegionMax().x;
    const float row_y = y0 + 6.0f;
    // Copied so that a click, which may change the model's view, cannot switch branches halfway
    // through the header.
    const int view = model->view;
    if (view == LAUNCHER_VIEW_DASHBOARD) {
        // Room for exactly the four buttons that can be added below; a fifth needs a larger array.
        PageButton buttons[4];
        int n = 0;
        buttons[n++] = PageButton{"Settings", LAUNCHER_VIEW_SETTINGS};
        if (model->mod_callbacks != nullptr)
            buttons[n++] = PageButton{"Mods", LAUNCHER_VIEW_PATCHES_AND_MODS};
        if (model->assist_offered) buttons[n++] = PageButton{"Assist Tools", LAUNCHER_VIEW_ASSIST};
        if (non_empty(model->credits_text)) buttons[n++] = PageButton{"Credits", LAUNCHER_VIEW_CREDITS};
        // Starts the row so that its last button ends at the right edge: four buttons take 4 * 110
        // + 3 * 6 = 458 pixels, a single one 110.
        float x =
            right - (static_cast<float>(n) * kPageButtonWidth + static_cast<float>(n - 1) * kPageButtonGap);
        for (int i = 0; i < n; ++i) {
            ImGui::SetCursorPos(ImVec2(x, row_y));
            if (ui_button(i18n(buttons[i].label), ImVec2(kPageButtonWidth, kPageButtonHeight)))
                launcher_model_set_view(model, static_cast<unsigned>(buttons[i].view));
            x += kPageButtonWidth + kPageButtonGap;
        }
    } else if (view == LAUNCHER_VIEW_LOBBY) {
        const char* label = i18n("LOBBY");
        const ImVec2 size = ImGui::CalcTextSize(label);
        ImGui::SetCursorPos(ImVec2(right - size.x, row_y + (kPageButtonHeight - size.y) * 0.5f));
        text_coloured(th.link, label);
    } else {
        if (view == LAUNCHER_VIEW_NETPLAY || view == LAUNCHER_VIEW_NETPLAY_MODE)
            draw_netplay_name_button(model, right, row_y);
        ImGui::SetCursorPos(ImVec2(right - kPageButtonWidth, row_y));
        if (ui_button(i18n("< Back"), ImVec2(kPageButtonWidth, kPageButtonHeight))) {
            // Back climbs one level: the netplay and sign-in pages return to the mode page, while
            // the mode page itself and the remaining pages return to the dashboard.
            const bool netplay_side = view == LAUNCHER_VIEW_NETPLAY || view == LAUNCHER_VIEW_SIGN_IN_WAIT;
            launcher_model_set_view(model,
                                    netplay_side ? LAUNCHER_VIEW_NETPLAY_MODE : LAUNCHER_VIEW_DASHBOARD);
        }
    }

    ImGui::SetCursorPos(after);
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
}

void draw_header_rule(const LauncherTheme& th) {
    const ImVec2 a = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    const ImVec2 b(a.x + w, a.y + 2.0f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // A soft glow around the rule's left half, strongest closest to it.
    for (int i = 3; i >= 1; --i) {
        const float grow = 2.0f * static_cast<float>(i);
        const float alpha = 0.05f * static_cast<float>(4 - i) / 3.0f;
        dl->AddRectFilled(ImVec2(a.x - grow, a.y - grow), ImVec2(a.x + w * 0.5f + grow, b.y + grow),
                          col32(th.link, alpha), grow);
    }
    const ImU32 left = col32(th.link, 0.9f);
    const ImU32 right = col32(th.link, 0.15f);
    dl->AddRectFilledMultiColor(a, b, left, right, right, left);
    // Draw list calls do not move the layout cursor, so the rule's space is reserved by hand.
    ImGui::Dummy(ImVec2(w, 2.0f));
    ImGui::Dummy(ImVec2(0.0f, 12.0f));
}

void draw_credits_page(LauncherModel* model, const LauncherTheme& th) {
    compat::begin_auto_height_child("credits_page", 0.0f, true);
    eyebrow_tracked(i18n("CREDITS"));
    if (non_empty(model->credits_text)) {
        text_wrapped_coloured(th.text_dim, model->credits_text);
    } else {
        // The dashboard offers this page only when there is text, but the view can also be set
        // without that button.
        text_wrapped_coloured(th.text_dim, "Credits have not been supplied for this title.");
    }
    compat::end_auto_height_child();
}

void draw_body(LauncherModel* model, const LauncherTheme& th, int ui_width) {
    // With 600 pixels left the body gets 508. The floor of 80 keeps it usable in a very low
    // window, where the footer is then pushed down.
    const float h = std::max(80.0f, ImGui::GetContentRegionAvail().y - kFooterReserve);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("body", ImVec2(0.0f, h), false);
    // BeginChild has already read the colour; popping it now keeps the clear background from
    // reaching child windows that the pages open.
    ImGui::PopStyleColor();
    switch (model->view) {
        case LAUNCHER_VIEW_DASHBOARD:
            draw_dashboard(model, th, ui_width);
            break;
        case LAUNCHER_VIEW_SETTINGS:
            draw_settings(model, th);
            break;
        case LAUNCHER_VIEW_CONTROLLER:
            // Without a profile or its panel list the body stays empty.
            if (model->profile != nullptr && model->profile->controller_panels != nullptr)
                draw_panel(find_composed(model->profile->controller_panels, "controller_config", model),
                           model, th);
            break;
        case LAUNCHER_VIEW_PATCHES_AND_MODS:
            draw_patches_and_mods(model, th);
            break;
        case LAUNCHER_VIEW_CREDITS:
            draw_credits_page(model, th);
            break;
        case LAUNCHER_VIEW_ASSIST:
            draw_assist_tools(model, th);
            break;
        case LAUNCHER_VIEW_NETPLAY:
            draw_netplay(model, th);
            break;
        case LAUNCHER_VIEW_LOBBY:
            draw_lobby(model, th);
            break;
        case LAUNCHER_VIEW_NETPLAY_MODE:
            draw_netplay_mode_page(model, th);
            break;
        case LAUNCHER_VIEW_SIGN_IN_WAIT:
            draw_signin_wait(model, th);
            break;
        default:
            break;
    }
    // EndChild is required whatever BeginChild returned, so the cases leave the switch with break
    // and must not return early.
    ImGui::EndChild();
}

void draw_ui(LauncherModel* model, const LauncherTheme& th, int ui_width) {
    if (model == nullptr) return;
    draw_background(th);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    // NoBackground lets the backdrop show through, and NoBringToFrontOnFocus keeps a click on this
    // window from raising it above others.
    constexpr ImGuiWindowFlags kRoot = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                       ImGuiWindowFlags_NoBringToFrontOnFocus |
                                       ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings;
    ImGui::Begin("##launcher", nullptr, kRoot);
    // Runs before the header and body, so they see the model as this call leaves it.
    np_follow_lobby(model);
    draw_header(model, th);
    draw_header_rule(th);
    draw_body(model, th, ui_width);
    draw_footer(model, th);
    draw_modals(model, th);
    ImGui::End();
}

}  // namespace halvex::launcher_ui
