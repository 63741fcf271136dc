/*
 * Shows the modal window that covers the launcher while a setup job runs, and shortens its status
 * text to a fixed area. draw_setup_progress_modal opens the popup when the job flag is set, and
 * progress_body fills it from the model's job fields on each call. Nothing in the drawing path
 * closes the popup when the job ends; close_popup_if_open does that by name. fit_status_text
 * measures with the current ImGui font, so it needs a live ImGui frame.
 */
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/model/model_api.h"
#include "launcher_ui/setup/setup_windows.h"
#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";  // U+2026
// Holds 256 bytes of text, the three bytes of the ellipsis and the terminator.
constexpr std::size_t kStatusBuffer = 260;
constexpr float kWidth = 480.0f;
constexpr float kBarHeight = 14.0f;

// UTF-8 continuation bytes have 10 as their top two bits: in E2 80 A6 the last two match and the
// first does not.
bool continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool non_empty(const char* s) {
    return s != nullptr && s[0] != '\0';
}

// Back to the start of the UTF-8 character that byte n is in.
std::size_t char_start(const char* s, std::size_t n) {
    while (n > 0 && continuation(s[n])) --n;
    // In "a" followed by the ellipsis, byte 3 steps back to 1, so the prefix is just "a". Byte n
    // itself is read, so n may be at most the string's length; at the terminator it stays put.
    return n;
}

bool fits(const char* s, float width, float height) {
    // The text is wrapped at width, so only the height can be exceeded.
    return ImGui::CalcTextSize(s, nullptr, false, width).y <= height;
}

// Warnings are known by their English wording, case included, so a reworded or translated status
// loses the warning colour.
bool is_warning(const char* status) {
    return std::strncmp(status, "WARNING", 7) == 0 || std::strstr(status, "Do not close") != nullptr ||
           std::strstr(status, "DO NOT") != nullptr;
}

void progress_body(LauncherModel* model, const LauncherTheme& th) {
    const char* heading = non_empty(model->job_title)        ? model->job_title
                          : non_empty(model->generate_label) ? model->generate_label
                                                             : "Setup";
    text_coloured(th.accent, heading);
    char notice[256];
    std::snprintf(notice, sizeof notice, "Please wait \xE2\x80\x94 %s is working. Do not close this window.",
                  non_empty(model->title) ? model->title : i18n("this game"));
    text_wrapped_coloured(th.text_dim, notice);
    ImGui::Dummy(ImVec2(0.0f, 14.0f));

    // Status area: always two lines high.
    const char* status = non_empty(model->job_status) ? model->job_status : i18n("Working\xE2\x80\xA6");
    const float width = ImGui::GetContentRegionAvail().x;
    // With a line of 20 this is 41: two lines fit with a pixel to spare for rounding, three do
    // not.
    const float area = 2.0f * ImGui::GetTextLineHeight() + 1.0f;
    char shown[kStatusBuffer];
    fit_status_text(status, width, area, shown, sizeof shown);
    const ImVec2 top = ImGui::GetCursorPos();
    const bool warning = is_warning(status);
    // The wrap position counts from the window's edge, so the start column is added; the width
    // must match the one fit_status_text measured with.
    ImGui::PushTextWrapPos(top.x + width);
    ImGui::PushStyleColor(ImGuiCol_Text, colour(warning ? th.warn : th.accent));
    ImGui::TextUnformatted(shown);
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    probe_last_item(warning ? "##progress_warning" : "##progress_status", shown);
    // Moves down by the full area however short the text is, so the bar does not jump when the
    // status changes.
    ImGui::SetCursorPos(ImVec2(top.x, top.y + area));

    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    // A negative progress means the amount is unknown, and the animated value takes its place.
    const float fraction = model->job_progress >= 0.0f ? model->job_progress : model->job_anim;
    ImGui::ProgressBar(fraction, ImVec2(width, kBarHeight), "");
    char value[32];
    std::snprintf(value, sizeof value, "%.3f", static_cast<double>(fraction));
    probe_last_item("##progress_bar", value);

    if (non_empty(model->setup_error)) {
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        text_wrapped_coloured(th.warn, model->setup_error);
    }
}

}  // namespace

// Writes a terminated string of at most size bytes to out, and nothing if there is no room at all.
// A null status counts as empty.
void fit_status_text(const char* status, float width, float height, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return;
    const char* s = status != nullptr ? status : "";
    const std::size_t len = std::min(std::strlen(s), kStatusBuffer - 1 - 3);
    char buf[kStatusBuffer];
    std::memcpy(buf, s, len);
    buf[len] = '\0';
    // A status cut to the 256-byte limit must not pass as complete, so it goes on to get an
    // ellipsis even if it fits.
    if (len == std::strlen(s) && fits(buf, width, height)) {
        const std::size_t n = len > size - 1 ? char_start(buf, size - 1) : len;
        std::memcpy(out, buf, n);
        out[n] = '\0';
        return;
    }
    // The longest prefix that, followed by "…", still fits.
    auto candidate = [&](std::size_t n) {
        // Steps back so that no character is split, and copies from s because earlier tries left
        // an ellipsis inside buf.
        n = char_start(s, n);
        std::memcpy(buf, s, n);
        // Four bytes: the ellipsis and its terminator.
        std::memcpy(buf + n, kEllipsis, 4);
        return n;
    };
    // Binary search: lo is a length that fits, or 0, and lengths above hi do not.
    std::size_t lo = 0;
    std::size_t hi = len;
    while (lo < hi) {
        // Rounds up so that the range shrinks: with lo 4 and hi 5 it tries 5, where rounding down
        // would try 4 forever.
        const std::size_t mid = (lo + hi + 1) / 2;
        candidate(mid);
        if (fits(buf, width, height)) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    // buf holds the last length tried, which may have been too long, so the winner is built again.
    candidate(lo);
    std::size_t n = std::strlen(buf);
    // If out is smaller still, the cut falls between characters, and the ellipsis is dropped
    // whole.
    if (n > size - 1) n = char_start(buf, size - 1);
    std::memcpy(out, buf, n);
    out[n] = '\0';
}

void close_popup_if_open(const char* name) {
    ImGuiContext& g = *GImGui;
    // The ID depends on the current window and ID stack, so call this from the same scope that
    // opened the popup.
    const ImGuiID id = ImGui::GetID(name);
    for (int n = 0; n < g.OpenPopupStack.Size; ++n) {
        if (g.OpenPopupStack[n].PopupId == id) {
            // Also closes popups stacked above this one and gives focus back to the window below.
            // The stack has changed by then, so the loop must not go on.
            ImGui::ClosePopupToLevel(n, true);
            return;
        }
    }
}

void draw_setup_progress_modal(LauncherModel* model, const LauncherTheme& th) {
    if (model == nullptr) return;
    if (model->job_running && !ImGui::IsPopupOpen(kSetupProgressPopup)) ImGui::OpenPopup(kSetupProgressPopup);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Centred on every frame, so the window stays in the middle as its height follows the
    // contents; the height of 0 below asks for that fit.
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(kWidth, 0.0f));
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::BeginPopupModal(kSetupProgressPopup, nullptr, kFlags)) {
        progress_body(model, th);
        ImGui::EndPopup();
    }
}

}  // namespace halvex::launcher_ui
