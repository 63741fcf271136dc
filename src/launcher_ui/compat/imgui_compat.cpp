#include "launcher_ui/compat/imgui_compat.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <vector>

#include "launcher_ui/widgets/item_probe.h"

namespace halvex::launcher_ui::compat {

namespace {

ImVec4 s_link_colour{0.46f, 0.43f, 0.95f, 1.0f};

// The auto-height children being drawn, innermost last: the key under which
// the parent window keeps the child's last content height.
struct AutoChild {
    ImGuiWindow* parent;
    ImGuiID key;
};
std::vector<AutoChild> s_auto_children;

// The hover-delay timer: which item, since when, and the last frame it was
// seen hovered (a gap of a frame restarts it).
ImGuiID s_hover_id = 0;
double s_hover_since = 0.0;
int s_hover_frame = -1;

bool s_nav_always_visible = false;

// Held-button masks of the controllers of the previous poll, and the
// buttons that went down in the last one.
struct PadMask {
    int32_t instance_id;
    uint32_t mask;
};
PadMask s_pad_masks[LAUNCHER_MAX_OPEN_GAMEPADS];
int s_pad_mask_count = 0;
uint32_t s_pad_pressed = 0;

// The event mouse.
bool s_mouse_known = false;
ImVec2 s_mouse_pos{-FLT_MAX, -FLT_MAX};
bool s_mouse_down[3] = {};
bool s_mouse_clicked[3] = {};  // went down since the last frame: counts even if already up again

// Scancodes that went down in this frame, and releases held for the next.
std::vector<SDL_Scancode> s_keys_down_this_frame;
std::vector<SDL_Event> s_held;

int mouse_slot(Uint8 sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            return -1;
    }
}

int digits_only(ImGuiInputTextCallbackData* data) {
    return data->EventChar >= '0' && data->EventChar <= '9' ? 0 : 1;
}

// An id for the last item that also works for items without one (text).
ImGuiID last_item_key() {
    ImGuiContext& g = *GImGui;
    if (g.LastItemData.ID != 0) return g.LastItemData.ID;
    const ImRect& r = g.LastItemData.Rect;
    const float corners[4] = {r.Min.x, r.Min.y, r.Max.x, r.Max.y};
    return ImHashData(corners, sizeof corners, g.CurrentWindow != nullptr ? g.CurrentWindow->ID : 0);
}

}  // namespace

void set_link_colour(const ImVec4& colour) {
    s_link_colour = colour;
}

ImVec4 link_colour() {
    return s_link_colour;
}

bool text_link(const char* label) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiID id = window->GetID(label);
    const char* label_end = ImGui::FindRenderedTextEnd(label);
    const ImVec2 pos = window->DC.CursorPos;
    const ImVec2 size = ImGui::CalcTextSize(label, label_end, true);
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ImGui::ItemSize(size, 0.0f);
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false;
    bool held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    ImGui::RenderNavHighlight(bb, id, ImGuiNavHighlightFlags_TypeThin);
    ImVec4 colour = s_link_colour;
    if (held) colour.w *= 0.8f;
    const ImU32 col = ImGui::GetColorU32(colour);
    window->DrawList->AddText(pos, col, label, label_end);
    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        const float y = bb.Max.y - 1.0f;
        window->DrawList->AddLine(ImVec2(bb.Min.x, y), ImVec2(bb.Max.x, y), col, 1.0f);
    }
    return pressed;
}

bool begin_auto_height_child(const char* id, float width, bool border, ImGuiWindowFlags flags) {
    ImGuiWindow* parent = ImGui::GetCurrentWindow();
    const ImGuiID key = ImGui::GetID(id);
    const float first = ImGui::GetFrameHeightWithSpacing();
    const float height = parent->StateStorage.GetFloat(key, first);
    s_auto_children.push_back(AutoChild{parent, key});
    // A bordered child is a panel and keeps the window padding whatever the
    // style's border size; a borderless one only holds other items in place
    // (a column, a card's slot), so its contents start at its own edge and
    // line up with their neighbours outside it.
    if (border) flags |= ImGuiWindowFlags_AlwaysUseWindowPadding;
    return ImGui::BeginChild(id, ImVec2(width, height > 1.0f ? height : 1.0f), border,
                             flags | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
}

void end_auto_height_child() {
    ImGuiWindow* child = ImGui::GetCurrentWindow();
    // The content's height: from the child's top to the lowest point its
    // items reached, plus the padding under them.
    const float content = child->DC.CursorMaxPos.y - child->Pos.y + child->WindowPadding.y;
    ImGui::EndChild();
    if (s_auto_children.empty()) return;
    const AutoChild c = s_auto_children.back();
    s_auto_children.pop_back();
    c.parent->StateStorage.SetFloat(c.key, content);
}

bool item_hovered_for(double seconds) {
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return false;
    const ImGuiID key = last_item_key();
    const int frame = ImGui::GetFrameCount();
    const double now = ImGui::GetTime();
    if (key != s_hover_id || frame > s_hover_frame + 1) {
        s_hover_id = key;
        s_hover_since = now;
    }
    s_hover_frame = frame;
    return now - s_hover_since >= seconds;
}

void item_tooltip_delayed(const char* text) {
    if (text == nullptr || !item_hovered_for(kHoverDelayNormal)) return;
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(text);
    ImGui::EndTooltip();
    probe_tooltip(text);
}

bool input_text_digits(const char* label, char* buf, std::size_t size, ImGuiInputTextFlags flags) {
    return ImGui::InputText(label, buf, size, flags | ImGuiInputTextFlags_CallbackCharFilter, digits_only);
}

void focus_last_item() {
    ImGuiContext& g = *GImGui;
    if (g.LastItemData.ID == 0 || g.CurrentWindow == nullptr) return;
    ImGui::FocusWindow(g.CurrentWindow);
    ImGui::SetFocusID(g.LastItemData.ID, g.CurrentWindow);
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
}

void set_nav_cursor_always_visible(bool on) {
    s_nav_always_visible = on;
}

void apply_nav_cursor_visibility() {
    if (s_nav_always_visible) GImGui->NavDisableHighlight = false;
}

void poll_gamepad_buttons(const LauncherGamepad* pads, int count) {
    PadMask now[LAUNCHER_MAX_OPEN_GAMEPADS];
    int now_count = 0;
    uint32_t pressed = 0;
    for (int i = 0; i < count && i < LAUNCHER_MAX_OPEN_GAMEPADS; ++i) {
        const uint32_t mask = launcher_input_gamepad_button_mask(pads[i].instance_id);
        uint32_t before = 0;
        for (int j = 0; j < s_pad_mask_count; ++j) {
            if (s_pad_masks[j].instance_id == pads[i].instance_id) before = s_pad_masks[j].mask;
        }
        pressed |= mask & ~before;
        now[now_count++] = PadMask{pads[i].instance_id, mask};
    }
    std::memcpy(s_pad_masks, now, sizeof(PadMask) * static_cast<std::size_t>(now_count));
    s_pad_mask_count = now_count;
    s_pad_pressed = pressed;
}

bool gamepad_button_pressed(int sdl_button) {
    return sdl_button >= 0 && sdl_button < 32 && (s_pad_pressed >> sdl_button & 1u) != 0;
}

float raster_px(float logical_px, float density) {
    return logical_px * (density > 0.0f ? density : 1.0f);
}

void set_font_density(float density) {
    ImGui::GetIO().FontGlobalScale = 1.0f / (density > 0.0f ? density : 1.0f);
}

void feed_mouse_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_MOUSEMOTION:
            s_mouse_known = true;
            s_mouse_pos = ImVec2(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            s_mouse_known = true;
            s_mouse_pos = ImVec2(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
            const int slot = mouse_slot(event.button.button);
            if (slot < 0) break;
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            s_mouse_down[slot] = down;
            if (down) s_mouse_clicked[slot] = true;
            break;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
                s_mouse_known = false;
                s_mouse_pos = ImVec2(-FLT_MAX, -FLT_MAX);
            }
            break;
        default:
            break;
    }
}

void apply_mouse_state() {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = s_mouse_known ? s_mouse_pos : ImVec2(-FLT_MAX, -FLT_MAX);
    for (int i = 0; i < 3; ++i) {
        // A press and release within one frame still shows as held for it.
        io.MouseDown[i] = s_mouse_down[i] || s_mouse_clicked[i];
        s_mouse_clicked[i] = false;
    }
}

void reset_mouse_state() {
    s_mouse_known = false;
    s_mouse_pos = ImVec2(-FLT_MAX, -FLT_MAX);
    for (int i = 0; i < 3; ++i) s_mouse_down[i] = s_mouse_clicked[i] = false;
    s_pad_mask_count = 0;
    s_pad_pressed = 0;
    s_hover_id = 0;
    s_hover_frame = -1;
    s_auto_children.clear();
    s_keys_down_this_frame.clear();
    s_held.clear();
}

bool hold_key_up(const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN) {
        s_keys_down_this_frame.push_back(event.key.keysym.scancode);
        return false;
    }
    if (event.type != SDL_KEYUP) return false;
    const auto& down = s_keys_down_this_frame;
    if (std::find(down.begin(), down.end(), event.key.keysym.scancode) == down.end()) return false;
    s_held.push_back(event);
    return true;
}

std::vector<SDL_Event> take_held_events() {
    std::vector<SDL_Event> held;
    held.swap(s_held);
    s_keys_down_this_frame.clear();
    return held;
}

}  // namespace halvex::launcher_ui::compat
