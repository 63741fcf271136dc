#pragma once
// One row of the picture as the passes of the scanline renderers see it.
//
// The row is drawn in stages, each a pass over the row's columns:
//   1. copy the line's registers and work out the windows (line tests, the
//      OBJ-window row, one 6-bit mask per column);
//   2. fill one line buffer per enabled background, over the whole row;
//   3. paint the objects that cross the line into the object line buffer,
//      from the front to the back: each column keeps its front two;
//   4. compose, a group of columns at a time: paint each column's front two
//      background pixels (backdrop included) from the layer buffers where
//      the window shows them, or into top/second when the foreign background
//      or screen overlay must edit them first; merge the objects; apply the
//      colour special effect (the blend mode is a template parameter) and
//      write RGB888 through the colour table. A row without a colour effect
//      and without semi-transparent objects needs only each column's front
//      pixel; a row of nothing but the backdrop under no window is one
//      colour, composed once and repeated.
// The window mask comes before the layers because objects and the affine
// layers skip the columns they are hidden in, and the wide view's remapped
// pixels are judged at their new position while the layer is drawn.
//
// Everything lives in this struct on the caller's stack: no allocation, and no
// indirect call per pixel except the wide view's providers where installed.
// What the palette and object memory give every row is worked out once and
// kept in a RenderCache (render_cache.h).

#include "machine/ppu/foreign_presentation.h"
#include "machine/ppu/line_regs.h"
#include "machine/ppu/scanline.h"
#include "machine/ppu/wide_hooks.h"

namespace gba {

// Pixel words of the composition: the colour word (bit 15 kept) in bits
// 0-15, what the colour effects need in bits 16-19, and the priority that
// decides against objects in bits 20-22 (0-3 a background's, 4 the
// backdrop, 5 a foreign pixel, 7 no pixel at all). Split into 16-bit lanes,
// the flags become bits 0-3 and the priority bits 4-6: a byte.
inline constexpr u32 kPxFirst = 1u << 16;   // a first target, where the window allows effects
inline constexpr u32 kPxSecond = 1u << 17;  // a second target
inline constexpr u32 kPxObject = 1u << 18;
inline constexpr u32 kPxSemi = 1u << 19;  // a semi-transparent object pixel
inline constexpr u32 kPxPriorityShift = 20;
inline constexpr u32 kPxBackdropPriority = 4;
inline constexpr u32 kPxForeignPriority = 5;
inline constexpr u32 kPxEmpty = 7u << kPxPriorityShift;
inline constexpr u16 kFlagFirst = kPxFirst >> 16;
inline constexpr u16 kFlagSecond = kPxSecond >> 16;
inline constexpr u16 kFlagObject = kPxObject >> 16;
inline constexpr u16 kFlagSemi = kPxSemi >> 16;

// A background's key among the layers: lower is in front. Of equal
// priorities the lower layer number is in front; objects of a priority are
// in front of every background of that priority.
inline constexpr u32 bg_key(u32 priority, u32 n) {
    return priority * 256 + 128 + n;
}

inline constexpr u32 pixel_priority(u32 word) {
    return (word >> kPxPriorityShift) & 7;
}

// A background line buffer entry: 0 when transparent, otherwise the colour
// word with these two bits.
inline constexpr u32 kPixOpaque = 1u << 31;
inline constexpr u32 kPixBlendOk = kPxFirst;  // the window allows effects where the pixel was judged

// A background's line-buffer pixel as a pixel word of its column.
inline u32 background_word(u32 n, u32 priority, u32 px, u16 bldcnt) {
    u32 w = (px & 0xFFFF) | priority << kPxPriorityShift;
    if (((bldcnt >> n) & 1) && (px & kPixBlendOk)) w |= kPxFirst;
    if ((bldcnt >> (8 + n)) & 1) w |= kPxSecond;
    return w;
}

// The object line buffer: per column the colour and key of the front object
// pixel and the key of the object pixel behind it (only whether that one
// exists and its priority matter to the effects, never its colour). A key
// is the priority in bits 8-9 above the order among equal priorities (the
// OAM index) in bits 0-7; lower is in front. Bits 12 and 13 carry what the
// effects need of the front pixel.
inline constexpr u16 kNoObject = 0xFFFF;
inline constexpr u16 kObjKeyOrder = 0x03FF;  // the part of a key that orders pixels
// On hardware every object pixel is a first target of the colour effects when
// BLDCNT bit 4 is set, and a semi-transparent one always is; either only where
// the window allows effects. A semi-transparent pixel also forces an alpha
// blend with a second target behind it, whatever the effect mode.
inline constexpr u16 kObjKeySemi = 1u << 12;
inline constexpr u16 kObjKeyFirst = 1u << 13;
inline constexpr u16 object_key(u32 priority, u32 order) {
    return static_cast<u16>(priority << 8 | order);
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

static_assert(sizeof(bool) == 1, "the OBJ-window row is read as bytes");

// Row buffers hold whole groups of the widest lanes (lanes_avx2.h) past the
// last column, and a group more for the kernels that walk eight columns at
// a time from any column (object_rows.h).
inline constexpr u32 kRowGroup = 16;
inline constexpr u32 kRowCapacity = (kMaxFrameWidth + kRowGroup - 1) / kRowGroup * kRowGroup + kRowGroup;

struct RenderCache;

struct RowJob {
    // Inputs.
    const LineRegs* regs = nullptr;
    const u8* vram = nullptr;
    const u8* oam = nullptr;
    const u8* pal = nullptr;
    const RenderCache* cache = nullptr;  // the palette as line-buffer entries and the objects by line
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
    alignas(16) u8 mask[kRowCapacity];  // per column: bits 0-3 BGs, 4 OBJ, 5 effects
    const u8* text_mask = nullptr;      // the mask text layers obey (authored margins lift it)
    u8 lifted_mask[kRowCapacity];
    // Bytes of 0 or 1 (window.cpp reads eight at a time), and room past the
    // row for the kernels that mark eight columns at a time.
    bool obj_window[kScreenWidth + kRowGroup];

    // Layer buffers. A layer drawn from the palette keeps its palette
    // indices in bg_index (0 where it is transparent); one that is not
    // (direct colours, filtered pixels) or that judged the window itself
    // keeps line-buffer entries in bg (0 where it is transparent).
    // Composition applies the window, except to a layer that judged it
    // itself (0 where the window hides it, kPixBlendOk only where it allows
    // effects): the wide view's remapped pixels are judged at their new
    // position.
    u8 bg_drawn = 0;   // bit n: layer n was drawn this row
    u8 bg_words = 0;   // bit n: layer n is in bg[n], else in bg_index[n]
    u8 bg_judged = 0;  // bit n: bg[n] judged the window itself
    // bit n: bg_color[n] holds the colour words of bg_index[n]'s opaque
    // columns (what the others hold is of no account), so that composition
    // need not look them up
    u8 bg_colored = 0;
    u32 bg_priority[4] = {};
    // Index rows have room before column 0 and past the row for kernels that
    // store whole tiles from before a row's first column (text_row.h).
    static constexpr u32 kIndexBefore = 32, kIndexAfter = 32;
    alignas(32) u8 bg_index_rows[4][kIndexBefore + kRowCapacity + kIndexAfter];
    u8* bg_index[4] = {bg_index_rows[0] + kIndexBefore, bg_index_rows[1] + kIndexBefore,
                       bg_index_rows[2] + kIndexBefore, bg_index_rows[3] + kIndexBefore};
    alignas(32) u32 bg[4][kRowCapacity];
    alignas(32) u16 bg_color[4][kRowCapacity];
    bool focus_used = false;
    u32 focus_px[kScreenWidth];  // pixel words of text pixels captured by the focus transform (or kPxEmpty)
    alignas(16) u16 obj_color[kRowCapacity];
    alignas(16) u16 obj_key[kRowCapacity];
    alignas(16) u16 obj_behind[kRowCapacity];
    // Some object has drawn columns on this row (its texels may still all be
    // transparent; the object buffer holds no object until then); some of
    // them belong to a semi-transparent object.
    bool objects_on_row = false;
    bool semi_objects_on_row = false;
    // Front two pixel words per column, filled only for rows that the
    // foreign background or screen overlay edits.
    alignas(16) u32 top[kRowCapacity];
    alignas(16) u32 second[kRowCapacity];
    alignas(16) u16 color[kRowCapacity];  // the composed colour words, where they are not written out

    u32 bg_mode() const { return dispcnt & dispcnt::kModeMask; }
    bool is_margin_column(u32 c) const {
        const i64 x = i64{c} - left;
        return x < 0 || x >= i32{kScreenWidth};
    }
    // Layer n's line-buffer entries in bg[n]: made from its palette indices
    // (over the whole row) the first time they are asked for.
    u32* layer_words(u32 n);
    // Clears the object buffer; the first object drawn on a row calls it.
    void begin_objects() {
        if (objects_on_row) return;
        // The row's whole groups of columns, eight bytes at a time.
        const u32 words = (width + kRowGroup - 1) / kRowGroup * kRowGroup / 4;
        for (u32 k = 0; k < words; ++k) {
            const u64 none = ~u64{0};
            std::memcpy(obj_key + 4 * k, &none, 8);
            std::memcpy(obj_behind + 4 * k, &none, 8);
        }
        objects_on_row = true;
    }
};

// Stages (window.cpp, bg_text.cpp, bg_affine.cpp, objects.cpp, compose.cpp).
void prepare_windows(RowJob& job);
u8 window_mask_at(const RowJob& job, i32 x, i32 y);  // the native column rule at any (x, y)
void draw_text_layer(RowJob& job, u32 n);
void draw_affine_layer(RowJob& job, u32 n);
void draw_bitmap_layer(RowJob& job);
void draw_objects(RowJob& job);
void mark_obj_window(RowJob& job);  // job.obj_window for the row's own line
void draw_margin_objects(RowJob& job);
// Paints each column's front two background pixels, applies the foreign
// background or screen overlay, merges the objects, applies the colour
// effect and writes RGB888.
void compose_row(RowJob& job, u8* out);

}  // namespace gba
