/*
 * Defines the globals shared by the frame loop, the event dispatcher and the pages, starting with
 * no theme, empty pictures and no mapping running.
 */
#include "launcher_ui/frame/ui_state.h"

namespace halvex::launcher_ui {

const LauncherTheme* g_th = nullptr;

LauncherTexture g_boxart{};
LauncherTexture g_pad{};
LauncherTexture g_pad_analog{};
LauncherTexture g_pad_digital{};
LauncherTexture g_brand{};
LauncherTexture g_wordmark{};
LauncherTexture g_cart[kCartKinds]{};
LauncherTexture g_tpak{};
LauncherTexture g_verdict_ok{};
LauncherTexture g_verdict_warn{};
LauncherTexture g_verdict_bad{};
LauncherTexture g_verdict_none{};
LauncherTexture g_memcard{};

LauncherGamepad g_pads[LAUNCHER_MAX_OPEN_GAMEPADS]{};
int g_pad_count = 0;

bool s_pad_nav_armed = false;
int s_automap_i = -1;
int s_automap_player = -1;
UiRect g_automap_cancel{};

// The negative step is what leave_automap and FrameLoop::frame test to see that no mapping runs.
void stop_automap() {
    s_automap_i = -1;
    s_automap_player = -1;
    g_automap_cancel = UiRect{};
}

}  // namespace halvex::launcher_ui
