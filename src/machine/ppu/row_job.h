#pragma once
// One row of the picture as the passes of the scanline renderers see it.
//
// The row is drawn in stages, each a pass over the row's columns:
//   1. copy the line's registers and work out the windows (line tests, the
//      OBJ-window row, one 6-bit mask per column and the runs of equal mask);
//   2. fill one line buffer per enabled background;
//   3. evaluate the objects for the line into the object line buffer;
//   4. compose: pick each column's front two background pixels (backdrop
//      included) straight from the layer buffers, or into top/second when the
//      foreign background or screen overlay must edit them first; merge the
//      objects; apply the colour special effect (the blend mode is a template
//      parameter) and write RGB888 through the colour table. A row without a
//      colour effect and without semi-transparent objects needs only each
//      column's front pixel; a row of nothing but the backdrop under no
//      window is one colour, composed once and repeated.
// The window mask comes before the layers because every layer skips the
// columns it is disabled in, and the wide view's remapped pixels are judged
// at their new position while the layer is drawn.
//
// Everything lives in this struct on the caller's stack: no allocation, and no
// indirect call per pixel except the wide view's providers where installed.

#include "machine/ppu/foreign_presentation.h"
#include "machine/ppu/line_regs.h"
#include "machine/ppu/scanline.h"
#include "machine/ppu/wide_hooks.h"

namespace gba {

// `layer` values of a candidate.
inline constexpr u8 kLayerObj = 4;
inline constexpr u8 kLayerBackdrop = 5;  // also what an empty slot holds

// Priority keys: lower is in front.
inline constexpr u32 kKeyForeign = 0x10000;
inline constexpr u32 kKeyBackdrop = 0x70000000;
inline constexpr u32 kKeyEmpty = 0x7FFFFFFF;
inline constexpr u32 bg_key(u32 priority, u32 n) {
    return priority * 256 + 128 + n;
}

// One of a column's two front pixels.
struct PixelCandidate {
    u16 color;  // raw BGR555 word, bit 15 kept
    u8 layer;   // 0-3 background, 4 object, 5 backdrop or empty
    u8 flags;   // kCand* bits
    u32 key;
};
static_assert(sizeof(PixelCandidate) == 8, "a candidate is one 64-bit word");
inline constexpr u8 kCandFirstTarget = 1;
inline constexpr u8 kCandSecondTarget = 2;
inline constexpr u8 kCandValid = 4;
inline constexpr u8 kCandSemiObject = 8;  // a semi-transparent object pixel
inline constexpr PixelCandidate kEmptyCandidate{0, kLayerBackdrop, 0, kKeyEmpty};

// A background line buffer entry: 0 when transparent, otherwise the colour
// word with these two bits.
inline constexpr u32 kPixOpaque = 1u << 31;
inline constexpr u32 kPixBlendOk = 1u << 30;  // the window allows effects where the pixel was judged

// A background's line-buffer pixel as a candidate for its column.
inline PixelCandidate background_candidate(u32 n, u32 priority, u32 px, u16 bldcnt) {
    u8 flags = kCandValid;
    if (((bldcnt >> n) & 1) && (px & kPixBlendOk)) flags |= kCandFirstTarget;
    if ((bldcnt >> (8 + n)) & 1) flags |= kCandSecondTarget;
    return {static_cast<u16>(px), static_cast<u8>(n), flags, bg_key(priority, n)};
}

// The front object pixel of a column, and the key of the object pixel behind it
// (only whether that one exists matters to the effects, never its colour).
struct ObjPixel {
    u16 color;
    u16 key;
    u16 second_key;
    u8 effects;  // kObjPix* bits of the front pixel
    u8 unused;
};
// On hardware every object pixel is a first target of the colour effects when
// BLDCNT bit 4 is set, and a semi-transparent one always is; either only where
// the window allows effects. A semi-transparent pixel also forces an alpha
// blend with a second target behind it, whatever the effect mode.
inline constexpr u8 kObjPixFirstTarget = 1;
inline constexpr u8 kObjPixSemi = 2;
inline constexpr u16 kNoObject = 0xFFFF;
inline constexpr u8 kNoObjectByte = 0xFF;  // an ObjPixel of all 0xFF bytes holds no object

// Offers an object pixel to a column: the front two keys are kept; of equal
// keys the first offered stays in front.
inline void offer_object(ObjPixel& p, u16 key, u16 color, u8 effects) {
    if (key < p.key) {
        p.second_key = p.key;
        p.key = key;
        p.color = color;
        p.effects = effects;
    } else if (key < p.second_key) {
        p.second_key = key;
    }
}

// The wide view's hook globals, read once per row (all off for the native
// renderer).
struct WideHooks {
    GbaWsTilemapProvider tilemap = nullptr;
    GbaWsBgXProvider bg_x = nullptr;
    u32 bg_x_layers = 0;
    GbaWsBgXyProvider bg_xy = nullptr;
    u32 bg_xy_layers = 0;
    GbaWsAffineFilterProvider affine_filter = nullptr;  // null unless also enabled
    GbaWsObjAttrXProvider obj_attr_x = nullptr;
    GbaWsObjXProvider obj_x = nullptr;
    GbaWsObjMarginProvider obj_margin = nullptr;
    bool obj_native_clip = false;
    bool authored = false;
    bool pillarbox = false;
    bool pillarbox_left = false;
    bool pillarbox_right = false;

    static WideHooks load();
};

// Window registers as the line tests left them.
struct WindowState {
    bool on = false;      // any of DISPCNT bits 13-15
    bool inside[2] = {};  // window 0/1 enabled and this line inside it
    u32 x_left[2] = {};   // column span [x_left, x_right) of window 0/1
    u32 x_right[2] = {};
    u8 margin_mask = 0x3F;       // mask of every margin column
    bool margins_black = false;  // windows differ across the line: margins are painted black
};

struct RowJob {
    // Inputs.
    const LineRegs* regs = nullptr;
    const u8* vram = nullptr;
    const u8* oam = nullptr;
    const u8* pal = nullptr;
    u16 dispcnt = 0;
    i32 line = 0;       // guest line; negative or >= 160 on wide margin lines
    u32 width = 0;      // columns in the row
    i32 left = 0;       // column of screen x 0
    bool wide = false;  // wide-view rules and hooks
    bool native_line = false;
    WideHooks hooks;
    const GbaForeignObjFocusTransform* focus = nullptr;  // a valid transform, or null

    // Windows.
    WindowState win;
    u8 mask[kMaxFrameWidth];        // per column: bits 0-3 BGs, 4 OBJ, 5 effects
    const u8* text_mask = nullptr;  // the mask text layers obey (authored margins lift it)
    u8 lifted_mask[kMaxFrameWidth];
    // text_mask as runs of equal value covering the row, so that layers fill
    // whole runs instead of testing every column.
    struct MaskRun {
        u16 first, end;
        u8 mask;
    };
    MaskRun text_runs[kMaxFrameWidth];
    u32 text_run_count = 0;
    bool obj_window[kScreenWidth];

    // Layer buffers.
    u8 bg_drawn = 0;  // bit n: bg[n] was filled this row
    u32 bg_priority[4] = {};
    u32 bg[4][kMaxFrameWidth];
    bool focus_used = false;
    PixelCandidate focus_px[kScreenWidth];  // text pixels captured by the focus transform
    ObjPixel obj[kMaxFrameWidth];
    // Some object has drawn columns on this row (its texels may still all be
    // transparent); some of them belong to a semi-transparent object.
    bool objects_on_row = false;
    bool semi_objects_on_row = false;
    // Front two background pixels per column, filled only for rows that the
    // foreign background or screen overlay edits.
    PixelCandidate top[kMaxFrameWidth];
    PixelCandidate second[kMaxFrameWidth];

    u32 bg_mode() const { return dispcnt & dispcnt::kModeMask; }
    bool is_margin_column(u32 c) const {
        const i64 x = i64{c} - left;
        return x < 0 || x >= i32{kScreenWidth};
    }
};

// Stages (window.cpp, bg_text.cpp, bg_affine.cpp, objects.cpp, compose.cpp).
void prepare_windows(RowJob& job);
u8 window_mask_at(const RowJob& job, i32 x, i32 y);  // the native column rule at any (x, y)
void draw_text_layer(RowJob& job, u32 n);
void draw_affine_layer(RowJob& job, u32 n);
void draw_bitmap_layer(RowJob& job);
void draw_objects(RowJob& job);
void draw_margin_objects(RowJob& job);
// Picks each column's front two background pixels, applies the foreign
// background or screen overlay, merges the objects and writes RGB888.
void compose_row(RowJob& job, u8* out);

}  // namespace gba
