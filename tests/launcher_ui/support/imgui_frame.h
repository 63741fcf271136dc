#pragma once
// A Dear ImGui context without a window or renderer, for drawing helpers and
// page layouts: the built-in font, a display of the given size, frames begun
// and ended by hand inside one full-size window.

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <string>

#include "launcher/window/launcher_theme.h"
#include "launcher_ui/frame/fonts.h"
#include "launcher_ui/frame/ui_state.h"

namespace halvex::launcher_ui::test {

class HeadlessImGui {
public:
    explicit HeadlessImGui(float width = 1100.0f, float height = 880.0f) {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(width, height);
        io.DeltaTime = 1.0f / 60.0f;
        ImFontConfig cfg;
        cfg.SizePixels = 18.0f;
        io.Fonts->AddFontDefault(&cfg);
        unsigned char* pixels = nullptr;
        int w = 0;
        int h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        launcher_theme_for_platform("gba", &theme);
        apply_theme_style(theme);
        g_th = &theme;
    }
    ~HeadlessImGui() {
        g_th = nullptr;
        ImGuiContext* current = ImGui::GetCurrentContext();
        ImGui::DestroyContext(context_);
        if (current != context_) ImGui::SetCurrentContext(current);
    }
    HeadlessImGui(const HeadlessImGui&) = delete;
    HeadlessImGui& operator=(const HeadlessImGui&) = delete;

    // Starts a frame with one window covering the display.
    void begin(const char* window = "##test") {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin(window, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings);
    }
    void end() {
        ImGui::End();
        ImGui::Render();
    }

    // The window whose name ends in "/<name>_..." (a child) or equals `name`.
    static ImGuiWindow* window_named(const char* name) {
        const std::string child = std::string("/") + name + "_";
        for (ImGuiWindow* w : GImGui->Windows) {
            const std::string n = w->Name;
            if (n == name || n.find(child) != std::string::npos) {
                if (w->LastFrameActive == GImGui->FrameCount) return w;
            }
        }
        return nullptr;
    }

    LauncherTheme theme{};

private:
    ImGuiContext* context_ = nullptr;
};

}  // namespace halvex::launcher_ui::test
