#pragma once
// The Transfer Pak: the pak combo of a controller port, the table of pak
// kinds and the dashboard's "tpak" panel, one card per port that holds a
// Transfer Pak with the Game Boy cartridge and battery save inserted in it.
// Every change goes through the model's pak operations.

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

using PakBodyFn = void (*)(LauncherModel* model, const LauncherTheme& theme, int port);

struct PakKind {
    int kind;
    const char* label;
    PakBodyFn body;  // null: nothing to show for the pak
};

inline constexpr int kPakKindCount = 2;
extern const PakKind kPakKinds[kPakKindCount];

// What the title's cartridge inspection found (the fields of TpakInfo's
// 152 bytes: title, save summary, id, cartridge kind 1..4).
struct TpakCartInfo {
    char title[96];
    char save_summary[32];
    char id[16];
    int cart_kind;
};
TpakCartInfo tpak_cart_info(const TpakInfo& record);

// The pak kind of a port: 1 with a Transfer Pak, else 0.
int pak_kind_of(LauncherModel* model, int port);
// The pak combo "##pakkind" of one port, `width` wide.
void pak_kind_picker(LauncherModel* model, int port, float width);
// The registry's drawing function of "tpak".
void panel_tpak_draw(LauncherModel* model, const LauncherTheme* theme);
// The Transfer Pak card body.
void pak_body_transfer(LauncherModel* model, const LauncherTheme& theme, int port);

}  // namespace halvex::launcher_ui
