// The two scanline renderers: the native 240-column one and the wide view. Both
// run the same row engine; the wide one adds its margin rules and hooks.

#include "machine/ppu/scanline.h"

#include <algorithm>
#include <cstring>

#include "machine/ppu/render_cache.h"
#include "machine/ppu/row_job.h"

namespace gba {

WideHooks WideHooks::load() {
    WideHooks h;
    h.tilemap = g_ws_tilemap_provider;
    h.bg_x = g_ws_bg_x_provider;
    h.bg_x_layers = g_ws_bg_x_provider_layers;
    h.bg_xy = g_ws_bg_xy_provider;
    h.bg_xy_layers = g_ws_bg_xy_provider_layers;
    h.affine_filter = g_ws_affine_filter_enabled ? g_ws_affine_filter_provider : nullptr;
    h.obj_attr_x = g_ws_obj_attr_x_provider;
    h.obj_x = g_ws_obj_x_provider;
    h.obj_margin = g_ws_obj_margin_provider;
    h.obj_native_clip = g_ws_obj_native_clip != 0;
    h.authored = g_ws_authored_margin_layers != 0;
    h.pillarbox = g_ws_pillarbox != 0;
    h.pillarbox_left = g_ws_pillarbox_left != 0;
    h.pillarbox_right = g_ws_pillarbox_right != 0;
    return h;
}

u32* RowJob::layer_words(u32 n) {
    const u8 bit = static_cast<u8>(1u << n);
    if (!(bg_words & bit)) {
        // Index 0 maps to bg256[0], which is 0, so transparent columns stay transparent. Setting
        // the bg_words bit afterwards makes later calls return the same buffer without converting
        // again.
        for (u32 c = 0; c < width; ++c) bg[n][c] = cache->bg256[bg_index[n][c]];
        bg_words |= bit;
    }
    return bg[n];
}

namespace {

bool bg_enabled(const RowJob& job, u32 n) {
    return (job.dispcnt >> (dispcnt::kBgEnableShift + n)) & 1;
}

void draw_backgrounds(RowJob& job) {
    // Rotation-scaling and bitmap layers exist only on the handheld's lines.
    const bool native = job.native_line;
    switch (job.bg_mode()) {
        case 0:
            // Testing before the decrement lets the unsigned n run 3, 2, 1, 0 and stop without
            // using a wrapped index.
            for (u32 n = 4; n-- > 0;)
                if (bg_enabled(job, n)) draw_text_layer(job, n);
            break;
        case 1:
            // Mode 1 ignores the enable bit of layer 3. On a margin line its affine layer 2 is
            // skipped too, leaving just text layers 1 and 0.
            if (native && bg_enabled(job, 2)) draw_affine_layer(job, 2);
            for (u32 n = 2; n-- > 0;)
                if (bg_enabled(job, n)) draw_text_layer(job, n);
            break;
        case 2:
            if (native && bg_enabled(job, 3)) draw_affine_layer(job, 3);
            if (native && bg_enabled(job, 2)) draw_affine_layer(job, 2);
            break;
        case 3:
        case 4:
        case 5:
            // The bitmap modes are switched by layer 2's enable bit.
            if (native && bg_enabled(job, 2)) draw_bitmap_layer(job);
            break;
        default:
            break;  // modes 6 and 7 have no background
    }
}

// Expects a job filled by begin_job, with width, left and wide set by the caller. Composition must
// come last because it reads the masks, layer buffers and object buffer the earlier stages leave
// in the job.
void render_row(RowJob& job, u8* out) {
    prepare_windows(job);
    draw_backgrounds(job);
    // Objects never look at the backgrounds (their keys never tie with
    // background keys), so they are evaluated before composition.
    if (job.native_line && (job.dispcnt & dispcnt::kObjEnable)) draw_objects(job);
    if (job.wide) draw_margin_objects(job);
    compose_row(job, out);
}

// Keeps pointers to regs, cache and the guest memories instead of copying them, so all of these
// must outlive the job. Hooks are left alone, which lets the wide renderer load them beforehand.
void begin_job(RowJob& job, const LineRegs& regs, i32 line, u16 dispcnt_value, const u8* vram, const u8* oam,
               const u8* pal, const RenderCache& cache) {
    job.regs = &regs;
    job.cache = &cache;
    job.vram = vram;
    job.oam = oam;
    job.pal = pal;
    job.dispcnt = dispcnt_value;
    job.line = line;
    job.native_line = line >= 0 && line < i32{kScreenHeight};
    const GbaForeignObjFocusTransform* focus = foreign_presentation_internal::obj_focus();
    job.focus = valid_foreign_obj_focus(focus) ? focus : nullptr;
}

void black_columns(u8* out, u32 first, u32 end) {
    // An empty span is normal when a margin has no columns; the test also keeps the unsigned
    // subtraction from wrapping.
    if (end > first) std::memset(out + first * kBytesPerPixel, 0, (end - first) * kBytesPerPixel);
}

}  // namespace

void render_scanline_internal(u8* frame, u32 line, u16 dispcnt_value, const u8* io, const u8* vram,
                              const u8* oam, const u8* pal) {
    if (line >= kScreenHeight) return;
    RenderCache cache;
    cache.build(pal, oam);
    render_scanline_internal(frame, line, dispcnt_value, io, vram, oam, pal, cache);
}

void render_scanline_internal(u8* frame, u32 line, u16 dispcnt_value, const u8* io, const u8* vram,
                              const u8* oam, const u8* pal, const RenderCache& cache) {
    if (line >= kScreenHeight) return;
    u8* out = frame + line * kNativeRowBytes;
    // Forced blank gives a white row without reading any registers, layers or objects.
    if (dispcnt_value & dispcnt::kForcedBlank) {
        std::memset(out, 0xFF, kNativeRowBytes);
        return;
    }
    const LineRegs regs = LineRegs::copy_of(io);
    RowJob job;
    begin_job(job, regs, static_cast<i32>(line), dispcnt_value, vram, oam, pal, cache);
    job.width = kScreenWidth;
    job.left = 0;
    job.wide = false;
    render_row(job, out);
}

void render_scanline_wide(u8* frame, i32 line, u16 dispcnt_value, const u8* io, const u8* vram, const u8* oam,
                          const u8* pal, u32 width, u32 left, u32 top) {
    RenderCache cache;
    cache.build(pal, oam);
    render_scanline_wide(frame, line, dispcnt_value, io, vram, oam, pal, width, left, top, cache);
}

void render_scanline_wide(u8* frame, i32 line, u16 dispcnt_value, const u8* io, const u8* vram, const u8* oam,
                          const u8* pal, u32 width, u32 left, u32 top, const RenderCache& cache) {
    // The order of the tests matters: width is checked first so that width - 240 cannot wrap, and
    // left is checked against that before being subtracted from it. Width 576 with left 168 leaves
    // 168 columns on the right and passes; left 100 would leave 236 and is refused.
    if (width < kScreenWidth || width > kMaxFrameWidth || left > width - kScreenWidth || left > kMaxMarginX ||
        width - kScreenWidth - left > kMaxMarginX || top > kMaxMarginY)
        return;
    // Negative lines land in the top margin: top 352 with line -352 is row 0. The frame's real
    // height is not known here, so the caller's buffer must hold the row.
    const i64 row = i64{top} + line;
    if (row < 0 || row >= i64{kMaxFrameHeight}) return;
    u8* out = frame + static_cast<std::size_t>(row) * width * kBytesPerPixel;
    const std::size_t row_bytes = std::size_t{width} * kBytesPerPixel;

    RowJob job;
    job.hooks = WideHooks::load();
    const WideHooks& h = job.hooks;
    const bool native_line = line >= 0 && line < i32{kScreenHeight};
    // Lines above or below the screen are drawn only with authored margins, a tilemap provider and
    // no pillarbox. This comes before the forced blank test, so other margin lines stay black even
    // while the screen is blanked white.
    if (!native_line && !(h.authored && h.tilemap && !h.pillarbox)) {
        std::memset(out, 0, row_bytes);
        return;
    }
    if (dispcnt_value & dispcnt::kForcedBlank) {
        std::memset(out, 0xFF, row_bytes);
        return;
    }
    const LineRegs regs = LineRegs::copy_of(io);
    begin_job(job, regs, line, dispcnt_value, vram, oam, pal, cache);
    job.width = width;
    job.left = static_cast<i32>(left);
    job.wide = true;
    render_row(job, out);

    const u32 right_first = left + kScreenWidth;
    // Pillarbox bars are painted over the finished pixels, and only when some background is
    // enabled. With width 576 and left 168, they cover columns 0 to 167 and 408 to 575.
    if (dispcnt_value & dispcnt::kBgEnableMask) {
        if (h.pillarbox || h.pillarbox_left) black_columns(out, 0, left);
        if (h.pillarbox || h.pillarbox_right) black_columns(out, right_first, width);
    }
    // Unlike the bars above, this blackens both sides whatever the background enable bits say.
    if (job.win.margins_black) {
        black_columns(out, 0, left);
        black_columns(out, right_first, width);
    }
}

}  // namespace gba
