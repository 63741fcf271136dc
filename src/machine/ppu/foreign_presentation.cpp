/*
 * Keeps three pointers to outside display inputs (a background picture, an object transform and a
 * screen overlay), checks the last two, and applies the transform to one object at a time. The
 * setters store whatever they are given; checking happens at use, in compose_row for the overlay
 * and in apply_foreign_obj_focus for the transform. An accepted transform goes to apply_obj_focus,
 * which may rewrite the object's position and returns an outcome code packed with a scale.
 */
#include "machine/ppu/foreign_presentation.h"

#include <algorithm>

namespace gba {
namespace {

// Null means nothing is installed. Only the address is kept, so the data must stay alive until it
// is replaced or cleared.
const u16* g_foreign_background = nullptr;
const GbaForeignObjFocusTransform* g_foreign_obj_focus = nullptr;
const GbaForeignScreenOverlay* g_foreign_screen_overlay = nullptr;

// Subtracting after the first test cannot wrap, and no first + count sum can overflow; a count of
// 0 matches nothing.
bool in_range(u32 v, u32 first, u32 count) {
    return v >= first && v - first < count;
}

// Divides by 256 with halves rounded away from zero.
i64 round_256(i64 p) {
    // Negating before the shift keeps both signs symmetric: 128 gives 1 and -128 gives -1, while
    // 127 and -127 give 0.
    return p >= 0 ? (p + 128) >> 8 : -((128 - p) >> 8);
}

// Keeps positions from absurd inputs (a provider's x) far off screen but small
// enough that the object code's sums cannot overflow.
int clamp_position(i64 v) {
    return static_cast<int>(std::clamp<i64>(v, -(1 << 20), 1 << 20));
}

// The scale fills the high 32 bits and the code the low 32; the cast must come before the shift,
// which would be undefined on a u32.
u64 result(u32 code, u32 scale) {
    return static_cast<u64>(scale) << 32 | code;
}

}  // namespace

namespace foreign_presentation_internal {
void set_background(const u16* picture) {
    g_foreign_background = picture;
}
const u16* background() {
    return g_foreign_background;
}
void set_obj_focus(const GbaForeignObjFocusTransform* t) {
    g_foreign_obj_focus = t;
}
const GbaForeignObjFocusTransform* obj_focus() {
    return g_foreign_obj_focus;
}
void set_screen_overlay(const GbaForeignScreenOverlay* o) {
    g_foreign_screen_overlay = o;
}
const GbaForeignScreenOverlay* screen_overlay() {
    return g_foreign_screen_overlay;
}
void clear() {
    g_foreign_background = nullptr;
    g_foreign_obj_focus = nullptr;
    g_foreign_screen_overlay = nullptr;
}
}  // namespace foreign_presentation_internal

bool valid_foreign_obj_focus(const GbaForeignObjFocusTransform* t) {
    if (!t || t->version != 9 || t->radius_x > kScreenWidth || t->radius_y > kScreenHeight) return false;
    // Scale 0 asks for no scaling; other values are 256ths and need tile selection, without which
    // apply_obj_focus ignores them.
    if (t->scale != 0 && (t->scale < 128 || t->scale > 256 || !(t->flags & focus_flag::kSelectTiles)))
        return false;
    if (t->reserved0 != 0 || t->bg_layers > 15 || t->bg_capture > 1 || t->reserved1 != 0) return false;
    if (t->bg_capture == 1) {
        if (t->bg_layers == 0 || t->bg_tile_w == 0 || t->bg_tile_h == 0) return false;
        if (t->bg_tile_x >= 64 || t->bg_tile_y >= 64 || t->bg_tile_x + t->bg_tile_w > 64 ||
            t->bg_tile_y + t->bg_tile_h > 64)
            return false;
        if (t->bg_screen_w == 0 || t->bg_screen_h == 0) return false;
        // capture_focus indexes the row buffers with these columns and has no bounds test of its
        // own.
        if (t->bg_screen_x >= kScreenWidth || t->bg_screen_y >= kScreenHeight ||
            t->bg_screen_x + t->bg_screen_w > kScreenWidth || t->bg_screen_y + t->bg_screen_h > kScreenHeight)
            return false;
    } else if (t->bg_layers != 0 || t->bg_tile_x != 0 || t->bg_tile_y != 0 || t->bg_tile_w != 0 ||
               t->bg_tile_h != 0 || t->bg_screen_x != 0 || t->bg_screen_y != 0 || t->bg_screen_w != 0 ||
               t->bg_screen_h != 0) {
        return false;
    }
    if (t->flags > 63) return false;
    // Without tile selection every object counts as selected, so the keep mask would never be
    // consulted.
    if ((t->flags & focus_flag::kHideUnkept) && !(t->flags & focus_flag::kSelectTiles)) return false;
    if (t->flags & focus_flag::kSelectTiles) {
        if (t->tile_count == 0 || t->tile_first >= 1024 || t->tile_first + t->tile_count > 1024) return false;
        if (t->tile2_count != 0 && (t->tile2_first >= 1024 || t->tile2_first + t->tile2_count > 1024))
            return false;
    }
    return true;
}

bool valid_foreign_screen_overlay(const GbaForeignScreenOverlay* o) {
    return o && o->version == 1 && o->colors && o->alpha && o->width >= 1 && o->width <= 64 &&
           o->height >= 1 && o->height <= 64 && o->stride >= o->width && o->stride <= 64 &&
           o->reserved0 == 0 && o->reserved1 == 0;
}

u64 apply_obj_focus(const GbaForeignObjFocusTransform& t, int* x, int* y, int w, int h, u32 tile,
                    bool regular, u32 oam_index) {
    // Widened to i64 so extreme centres cannot overflow; the edges are inclusive.
    const i64 left = i64{t.center_x} - t.radius_x, right = i64{t.center_x} + t.radius_x;
    const i64 top = i64{t.center_y} - t.radius_y, bottom = i64{t.center_y} + t.radius_y;
    auto inside = [&](i64 px, i64 py) { return px >= left && px <= right && py >= top && py <= bottom; };
    const bool corner_in = inside(*x, *y);
    const bool centre_in = inside(i64{*x} + w / 2, i64{*y} + h / 2);

    const bool select = (t.flags & focus_flag::kSelectTiles) != 0;
    const bool selected = !select || in_range(tile, t.tile_first, t.tile_count) ||
                          (t.tile2_count != 0 && in_range(tile, t.tile2_first, t.tile2_count));
    const bool near = corner_in || (!(t.flags & focus_flag::kCornerOnly) && centre_in);

    if (selected && near) {
        // The offset from the centre is scaled, then added to the target: centre 100, target 50, x
        // 120 and scale 128 give 50 + 10 = 60.
        const u32 s = (select && regular && t.scale != 0) ? t.scale : kFocusUnitScale;
        *x = clamp_position(t.target_x + round_256((i64{*x} - t.center_x) * s));
        *y = clamp_position(t.target_y + round_256((i64{*y} - t.center_y) * s));
        return result(kFocusMoved, s);
    }
    if (selected) return result(kFocusUnchanged, kFocusUnitScale);

    if (t.flags & focus_flag::kHideUnkept) {
        // One bit per object over two words: index 70 reads bit 6 of the high word. This choice
        // ignores position, and the size rules below are not reached.
        const u64 keep = oam_index < 64 ? t.oam_keep_lo : t.oam_keep_hi;
        const bool kept = ((keep >> (oam_index & 63)) & 1) != 0;
        return result(kept ? kFocusUnchanged : kFocusHidden, kFocusUnitScale);
    }
    const bool large = w >= 32 || h >= 32;
    if ((corner_in || centre_in) &&
        ((t.flags & focus_flag::kHideAllNear) || ((t.flags & focus_flag::kHideLargeNear) && large)))
        return result(kFocusHidden, kFocusUnitScale);
    return result(kFocusUnchanged, kFocusUnitScale);
}

u64 apply_foreign_obj_focus(int* x, int* y, int w, int h, u32 tile, bool regular, u32 oam_index) {
    const GbaForeignObjFocusTransform* t = g_foreign_obj_focus;
    if (!valid_foreign_obj_focus(t)) return result(kFocusUnchanged, kFocusUnitScale);
    return apply_obj_focus(*t, x, y, w, h, tile, regular, oam_index);
}

}  // namespace gba
