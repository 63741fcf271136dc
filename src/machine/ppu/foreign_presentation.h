#pragma once
// Optional hooks through which a presenter outside the guest changes what the
// renderers show without touching guest memory: a full-screen background
// picture, a focus transform for objects (with a capture of a text-layer
// rectangle) and a small screen overlay. Each is a borrowed pointer to a plain
// C structure the installer keeps alive; null means off.

#include <cstdint>

extern "C" {

struct GbaForeignObjFocusTransform {
    uint32_t version;  // must be 9
    int16_t center_x, center_y;
    int16_t target_x, target_y;
    uint16_t radius_x, radius_y;  // at most 240 and 160
    uint32_t flags;               // at most 63
    uint16_t tile_first, tile_count;
    uint16_t tile2_first, tile2_count;
    uint16_t scale;  // 0, or 128..256 (256ths) with flags bit 2
    uint16_t reserved0;
    uint64_t oam_keep_lo, oam_keep_hi;
    uint8_t bg_layers;   // text layers of the capture, bits 0-3
    uint8_t bg_capture;  // 0 or 1
    uint16_t reserved1;
    uint16_t bg_tile_x, bg_tile_y, bg_tile_w, bg_tile_h;
    uint16_t bg_screen_x, bg_screen_y, bg_screen_w, bg_screen_h;
};

struct GbaForeignScreenOverlay {
    uint32_t version;        // must be 1
    const uint16_t* colors;  // BGR555 texels
    const uint8_t* alpha;    // opacity per texel in sixteenths
    int16_t x, y;            // screen position of texel (0, 0)
    uint16_t width, height;  // 1..64
    uint16_t stride;         // texels per row in both arrays, width..64
    uint16_t reserved0;
    uint32_t reserved1;
};

}  // extern "C"

#include "machine/ppu/ppu_types.h"

namespace gba {

// Focus transform flag bits (bit 0 has no effect).
namespace focus_flag {
inline constexpr u32 kCornerOnly = 1u << 1;
inline constexpr u32 kSelectTiles = 1u << 2;
inline constexpr u32 kHideLargeNear = 1u << 3;
inline constexpr u32 kHideAllNear = 1u << 4;
inline constexpr u32 kHideUnkept = 1u << 5;
}  // namespace focus_flag

// Result codes in the low 32 bits of apply_foreign_obj_focus.
inline constexpr u32 kFocusUnchanged = 0;
inline constexpr u32 kFocusMoved = 1;
inline constexpr u32 kFocusHidden = 2;
inline constexpr u32 kFocusUnitScale = 256;

namespace foreign_presentation_internal {
// The setters store the pointer as given; nothing is copied or checked here.
void set_background(const u16* picture);  // 240 x 160 BGR555 words
const u16* background();
void set_obj_focus(const GbaForeignObjFocusTransform* t);
const GbaForeignObjFocusTransform* obj_focus();
void set_screen_overlay(const GbaForeignScreenOverlay* o);
const GbaForeignScreenOverlay* screen_overlay();
void clear();
}  // namespace foreign_presentation_internal

bool valid_foreign_obj_focus(const GbaForeignObjFocusTransform* t);
bool valid_foreign_screen_overlay(const GbaForeignScreenOverlay* o);

// Low 32 bits: kFocusUnchanged / kFocusMoved / kFocusHidden; high 32 bits: the
// scale in 256ths. (x, y) is the object's top-left corner, rewritten when
// moved; (w, h) its size (the box for affine objects).
u64 apply_foreign_obj_focus(int* x, int* y, int w, int h, u32 tile, bool regular, u32 oam_index);
// The same against a transform the caller has already validated.
u64 apply_obj_focus(const GbaForeignObjFocusTransform& t, int* x, int* y, int w, int h, u32 tile,
                    bool regular, u32 oam_index);

}  // namespace gba
