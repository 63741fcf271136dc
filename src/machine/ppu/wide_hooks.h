#pragma once
// Hook globals of the wide view: providers that supply or remap content for the
// columns and lines beyond the 240 x 160 picture, and the pillarbox switches.
// C linkage so that the session driver's sidecar (or C code) can install them.
// Function hooks are null when not installed.

#include <cstdint>

extern "C" {

// One object pixel for the margins. Bit 15 of color set, or a priority above
// 3, means no pixel; the low 7 bits of order go into the sort key.
struct MarginObjectPixel {
    uint16_t color;
    uint8_t priority;
    uint8_t order;
};

// 1: use *entry as the map entry; 2: use the entry from VRAM; else transparent.
typedef int (*GbaWsTilemapProvider)(uint32_t bg, int32_t x, int32_t y, uint16_t* entry);
// < 0: transparent; 0: no change; > 0: use *x.
typedef int (*GbaWsBgXProvider)(uint32_t bg, uint32_t column, int32_t line, int32_t* x);
// < 0: transparent; 0: no change; > 0: use *x_out and *y_out.
typedef int (*GbaWsBgXyProvider)(uint32_t bg, int32_t x, int32_t line, int32_t* x_out, int32_t* y_out);
// Not 0: filter this affine layer bilinearly on this line.
typedef int (*GbaWsAffineFilterProvider)(uint32_t bg, int32_t line, uint8_t control_high, int32_t ref_x);
// Not 0: use *x as the object's x position.
typedef int (*GbaWsObjAttrXProvider)(uint32_t index, uint16_t attr0, uint16_t attr1, uint16_t attr2,
                                     int32_t* x);
typedef int (*GbaWsObjXProvider)(uint32_t x9, int32_t* x);
// Records for screen x = *start .. *start + *count - 1, or null.
typedef const MarginObjectPixel* (*GbaWsObjMarginProvider)(int32_t line, int32_t* start, int32_t* count);

extern GbaWsTilemapProvider g_ws_tilemap_provider;
extern GbaWsBgXProvider g_ws_bg_x_provider;
extern uint32_t g_ws_bg_x_provider_layers;  // bit n: ask for BG n (default 0xF)
extern GbaWsBgXyProvider g_ws_bg_xy_provider;
extern uint32_t g_ws_bg_xy_provider_layers;  // default 0xF
extern GbaWsAffineFilterProvider g_ws_affine_filter_provider;
extern uint32_t g_ws_affine_filter_enabled;
extern GbaWsObjAttrXProvider g_ws_obj_attr_x_provider;
extern GbaWsObjXProvider g_ws_obj_x_provider;
extern GbaWsObjMarginProvider g_ws_obj_margin_provider;
extern uint32_t g_ws_obj_native_clip;         // objects clipped to the native columns
extern uint32_t g_ws_authored_margin_layers;  // margin content is authored (a switch)
extern uint32_t g_ws_pillarbox;               // margin lines and (with a background on) side margins black
extern uint32_t g_ws_pillarbox_left;
extern uint32_t g_ws_pillarbox_right;

}  // extern "C"

namespace gba {

// Sets every hook to its load-time value (tests and session start-up).
void reset_wide_hooks();

}  // namespace gba
