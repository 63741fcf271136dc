/*
 * Holds the storage for the wide-view hook globals and puts them back to their load-time values.
 * Each initial value appears twice, here and in the reset function, so a new or changed global
 * needs both edits. The globals are shared by the whole process and carry no locking.
 */
#include "machine/ppu/wide_hooks.h"

extern "C" {
GbaWsTilemapProvider g_ws_tilemap_provider = nullptr;
GbaWsBgXProvider g_ws_bg_x_provider = nullptr;
uint32_t g_ws_bg_x_provider_layers = 0xF;
GbaWsBgXyProvider g_ws_bg_xy_provider = nullptr;
uint32_t g_ws_bg_xy_provider_layers = 0xF;
GbaWsAffineFilterProvider g_ws_affine_filter_provider = nullptr;
uint32_t g_ws_affine_filter_enabled = 0;
GbaWsObjAttrXProvider g_ws_obj_attr_x_provider = nullptr;
GbaWsObjXProvider g_ws_obj_x_provider = nullptr;
GbaWsObjMarginProvider g_ws_obj_margin_provider = nullptr;
uint32_t g_ws_obj_native_clip = 0;
uint32_t g_ws_authored_margin_layers = 0;
uint32_t g_ws_pillarbox = 0;
uint32_t g_ws_pillarbox_left = 0;
uint32_t g_ws_pillarbox_right = 0;
}

namespace gba {

void reset_wide_hooks() {
    g_ws_tilemap_provider = nullptr;
    g_ws_bg_x_provider = nullptr;
    // Back to 0xF, not 0: a provider installed later is then asked for all four backgrounds.
    g_ws_bg_x_provider_layers = 0xF;
    g_ws_bg_xy_provider = nullptr;
    g_ws_bg_xy_provider_layers = 0xF;
    g_ws_affine_filter_provider = nullptr;
    g_ws_affine_filter_enabled = 0;
    g_ws_obj_attr_x_provider = nullptr;
    g_ws_obj_x_provider = nullptr;
    g_ws_obj_margin_provider = nullptr;
    g_ws_obj_native_clip = 0;
    g_ws_authored_margin_layers = 0;
    g_ws_pillarbox = 0;
    g_ws_pillarbox_left = 0;
    g_ws_pillarbox_right = 0;
}

}  // namespace gba
