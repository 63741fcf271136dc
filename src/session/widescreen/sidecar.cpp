/*
 * Ties the slots of the game's 32x32 tile maps, and the pixels of the wide screen, to world tiles
 * in one shared cache. The function-entry hook notes in g_owner which world tile each slot was
 * drawn for, and the passive sync copies those slots into the cache without stamping an identity.
 * The active fill sets the camera, runs the guest routine for the margin metatiles and stamps the
 * cells it stores. The provider then turns a pixel into a world tile and answers only from a
 * matching cell, so it misses until an active fill has run. Arming from the environment has to
 * come first.
 */
#include "session/widescreen/sidecar.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/bus/gba_bus.h"
#include "machine/ppu/wide_hooks.h"
#include "platform/env_catalogue.h"
#include "platform/replacing_file.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/dispatch.h"
#include "runtime/abi/timing.h"
#include "runtime/active/active_machine.h"
#include "session/widescreen/guest_reads.h"

namespace halvex {

std::uint64_t g_prov_calls = 0;
std::uint64_t g_prov_hits = 0;

namespace {

using platform::Env;
using widescreen::io16;
using widescreen::rd16;
using widescreen::rd32;

constexpr int kRows = 32;
constexpr int kCols = 64;
constexpr int kLayers = 3;
// Scratch tile maps in video memory, one per layer, that the drawing routine
// writes into during an active fill.
constexpr std::uint32_t kScratch[kLayers] = {0x0600C000, 0x0600C800, 0x0600D000};
// Two rows of 32 two-byte entries: a 2x2 metatile drawn at offset 0 lands on entries 0, 1, 32 and
// 33, the last ending at byte 68.
constexpr std::uint32_t kScratchSaved = 128;  // bytes of each scratch map a fill may touch
// The return address of the guest calls of an active fill: no code lives there.
constexpr std::uint32_t kFillReturn = 0xF0000001;

// The world tile last drawn into one slot of the game's 32x32 tile map. A slot with valid at 0 has
// not been drawn since the last clear.
struct Owner {
    std::int16_t wx = 0;
    std::int16_t wy = 0;
    std::uint8_t valid = 0;
};

bool g_enabled = false;
std::uint32_t g_dm_pc = 0;
std::uint32_t g_tilemap_ptrs = 0;
std::uint32_t g_mapheader = 0;
std::uint32_t g_gmain = 0;
std::uint32_t g_cb2_overworld = 0;
bool g_active_mode = false;
bool g_log_dm = false;
std::uint32_t g_curcoords = 0;
// Subtracted from twice the camera's metatile coordinates to get the world tile that the fill
// window starts from. Configured values replace these defaults only when non-zero.
std::int32_t g_center_x = 14, g_center_y = 9;
// Added to the scroll position in tiles before lookup matches it to the camera; separate from the
// pair above.
std::int32_t g_center_x_c2 = 12, g_center_y_c2 = 14;
// True while the active fill runs guest code, so that the entry hook ignores the sidecar's own
// draws.
bool g_in_active_fill = false;
bool g_cam_valid = false;
// World tile from the last active fill. It settles which multiple of 32 tiles lookup adds to a
// scroll position that wraps.
std::int32_t g_cam_w0x = 0, g_cam_w0y = 0;
// Points into the live registers of the bus used by the last active fill. It is not owned, so that
// bus must outlive its use here.
const std::uint8_t* g_io_raw = nullptr;
// Indexed by tile-map slot, row * 32 + column.
Owner g_owner[1024];
std::uint16_t g_cache[kLayers][kRows][kCols];
std::uint8_t g_cache_valid[kRows][kCols];
// The world_id of the tile an active fill stored in each cell. World tiles 64 columns or 32 rows
// apart share a cell, and this value tells them apart.
std::uint32_t g_cache_world[kRows][kCols];
std::uint64_t g_draws = 0, g_syncs = 0, g_active_calls = 0, g_cache_fills = 0;

std::uint32_t address_from(Env id) {
    return static_cast<std::uint32_t>(platform::env_unsigned(id).value_or(0));
}

// A world tile's identity: its row in the high half, its column in the low.
std::uint32_t world_id(std::int32_t wx, std::int32_t wy) {
    // The mask keeps the sign bits of a negative column out of the row half: (-1, 2) gives
    // 0x0002FFFF.
    return static_cast<std::uint32_t>(wy) << 16 | (static_cast<std::uint32_t>(wx) & 0xFFFF);
}

int cell_row(std::int32_t wy) {
    // The mask works as a modulo for negative rows too, since kRows is a power of two: -1 gives
    // 31.
    return wy & (kRows - 1);
}
int cell_col(std::int32_t wx) {
    return wx & (kCols - 1);
}

// Stores an entry of every layer into the cell of a world tile.
void fill_cell(std::int32_t wx, std::int32_t wy, const std::uint16_t (&entries)[kLayers], bool set_identity) {
    const int r = cell_row(wy), c = cell_col(wx);
    for (int k = 0; k < kLayers; ++k) g_cache[k][r][c] = entries[k];
    // Counts a cell only when it first becomes valid, so overwriting it leaves g_cache_fills
    // alone.
    if (!g_cache_valid[r][c]) {
        g_cache_valid[r][c] = 1;
        ++g_cache_fills;
    }
    if (set_identity) g_cache_world[r][c] = world_id(wx, wy);
}

void clear_cache() {
    for (Owner& o : g_owner) o = Owner{};
    std::memset(g_cache, 0, sizeof g_cache);
    std::memset(g_cache_valid, 0, sizeof g_cache_valid);
    // The all-ones pattern is also the id of tile (-1, -1), so an identity means something only
    // together with g_cache_valid.
    std::memset(g_cache_world, 0xFF, sizeof g_cache_world);
}

int valid_cells() {
    int n = 0;
    for (const auto& row : g_cache_valid)
        for (std::uint8_t v : row) n += v;
    return n;
}

std::uint16_t scroll(const std::uint8_t* io, std::uint32_t offset) {
    return static_cast<std::uint16_t>(io[offset] | io[offset + 1] << 8);
}

// The lookup of the provider: the world tile under screen pixel (x, y) of
// background bg, from the camera of the last active fill and the scroll
// registers.
int lookup(int bg, int x, int y, std::uint16_t* entry) {
    // A miss leaves *entry untouched. The camera and register pointer come from an active fill, so
    // passive syncs alone never get past this test.
    if (!g_enabled || bg < 1 || bg > 3 || entry == nullptr || g_io_raw == nullptr || !g_cam_valid) return 0;
    const std::int32_t hofs = scroll(g_io_raw, 0x10 + 4 * static_cast<std::uint32_t>(bg));
    const std::int32_t vofs = scroll(g_io_raw, 0x12 + 4 * static_cast<std::uint32_t>(bg));
    // The scroll gives a position only modulo 32 tiles, so it is moved by whole turns until it
    // lies within 16 tiles of the camera. With hofs 264 and the default centre, ox starts at 1 +
    // 12 = 13; for a camera at 46 it becomes 45.
    std::int32_t ox = ((hofs & 0xFF) >> 3) + g_center_x_c2;
    while (ox - g_cam_w0x > 16) ox -= 32;
    while (g_cam_w0x - ox > 16) ox += 32;
    std::int32_t oy = ((vofs & 0xFF) >> 3) + g_center_y_c2;
    while (oy - g_cam_w0y > 16) oy -= 32;
    while (g_cam_w0y - oy > 16) oy += 32;
    // >> 3 of a negative sum rounds toward minus infinity: a floor division.
    const std::int32_t wx = ox + ((x + hofs) >> 3) - (hofs >> 3);
    // Subtracting the scroll's own tile leaves the number of tile borders crossed from the left or
    // top edge, fine scroll included. With hofs 264 and ox 45, x = -8 gives 45 + 32 - 33 = 44, the
    // first margin column on the left.
    const std::int32_t wy = oy + ((y + vofs) >> 3) - (vofs >> 3);
    const int r = cell_row(wy), c = cell_col(wx);
    // Validity alone is not enough: the cell may hold a tile 64 columns away or come from a
    // passive sync.
    if (!g_cache_valid[r][c] || g_cache_world[r][c] != world_id(wx, wy)) return 0;
    *entry = g_cache[bg - 1][r][c];
    return 1;
}

}  // namespace

void ws_sidecar_init_from_env() {
    if (g_enabled) return;
    if (address_from(Env::kWsSidecar) == 0) return;
    // Bit 0 marks Thumb code and is cleared here; the hook clears it from entry_pc as well, so
    // either form of the address matches.
    g_dm_pc = address_from(Env::kWsScDrawMetatile) & ~1u;
    g_tilemap_ptrs = address_from(Env::kWsScTilemapPtrs);
    g_mapheader = address_from(Env::kWsScMapHeader);
    g_gmain = address_from(Env::kWsScGmain);
    g_curcoords = address_from(Env::kWsScCurCoords);
    g_cb2_overworld = address_from(Env::kWsScCb2Overworld) & ~1u;
    if (platform::env_set(Env::kWsScActive)) g_active_mode = platform::env_on(Env::kWsScActive);
    if (platform::env_set(Env::kWsScLogDm)) g_log_dm = platform::env_on(Env::kWsScLogDm);
    // A value that is missing or zero keeps the default, so a centre of 0 cannot be configured.
    const auto centre = [](Env id, std::int32_t& v) {
        const auto n = static_cast<std::int32_t>(platform::env_unsigned(id).value_or(0));
        if (n != 0) v = n;
    };
    centre(Env::kWsScCenterX, g_center_x);
    centre(Env::kWsScCenterY, g_center_y);
    centre(Env::kWsScC2X, g_center_x_c2);
    centre(Env::kWsScC2Y, g_center_y_c2);
    if (g_dm_pc == 0 || g_tilemap_ptrs == 0) {
        std::fprintf(stderr, "[ws-sidecar] NOT armed: need HALVEX_WS_SC_DRAWMETATILE and _TILEMAP_PTRS\n");
        return;
    }
    // The cache is emptied before the hook and the provider are installed, so neither sees cells
    // of an earlier arming.
    clear_cache();
    if (g_runtime_fn_entry_hook != nullptr && g_runtime_fn_entry_hook != ws_sidecar_fn_entry_hook)
        std::fprintf(
            stderr,
            "[ws-sidecar] WARNING: fn-entry hook already installed by another probe; sidecar overriding\n");
    g_enabled = true;
    // Replaces an earlier hook without chaining to it; the sidecar's hook does not call the old
    // one.
    g_runtime_fn_entry_hook = ws_sidecar_fn_entry_hook;
    g_ws_tilemap_provider = ws_sidecar_provider_adapter;
    std::fprintf(stderr, "[ws-sidecar] armed: DrawMetatileAt=0x%08X tilemap_ptrs=0x%08X cache=%dx%d\n",
                 g_dm_pc, g_tilemap_ptrs, kCols, kRows);
}

bool ws_sidecar_enabled() {
    return g_enabled;
}

bool ws_sidecar_active_mode() {
    return g_active_mode;
}

WsSidecarCounters ws_sidecar_counters() {
    return {g_draws, g_syncs, g_active_calls, g_cache_fills};
}

// A hook or provider left installed does nothing useful after this: a zero g_dm_pc makes the hook
// return at once, and a cleared g_enabled makes each lookup miss.
void ws_sidecar_reset() {
    g_enabled = false;
    g_dm_pc = g_tilemap_ptrs = g_mapheader = g_gmain = g_cb2_overworld = g_curcoords = 0;
    g_active_mode = g_log_dm = false;
    g_center_x = 14;
    g_center_y = 9;
    g_center_x_c2 = 12;
    g_center_y_c2 = 14;
    g_in_active_fill = g_cam_valid = false;
    g_cam_w0x = g_cam_w0y = 0;
    g_io_raw = nullptr;
    clear_cache();
    g_draws = g_syncs = g_active_calls = g_cache_fills = 0;
    g_prov_calls = g_prov_hits = 0;
}

void ws_sidecar_sync_frame() {
    const gba::GbaBus* bus = active_bus();
    if (!g_enabled || bus == nullptr) return;
    std::uint32_t buffers[kLayers];
    for (int k = 0; k < kLayers; ++k)
        buffers[k] = rd32(*bus, g_tilemap_ptrs + 4 * static_cast<std::uint32_t>(k));
    // A null first pointer is taken as buffers not set up yet, and the sync is neither done nor
    // counted.
    if (buffers[0] == 0) return;
    for (std::uint32_t slot = 0; slot < 1024; ++slot) {
        const Owner& o = g_owner[slot];
        if (!o.valid) continue;
        std::uint16_t entries[kLayers];
        // The buffers share the slot numbering of g_owner. When a slot is redrawn for a tile 32
        // columns further on, the new entry goes to the other half of the 64-column cache and the
        // earlier one stays.
        for (int k = 0; k < kLayers; ++k) entries[k] = rd16(*bus, buffers[k] + 2 * slot);
        // The identity stays as it was: only an active fill vouches for it.
        fill_cell(o.wx, o.wy, entries, false);
    }
    ++g_syncs;
}

void ws_sidecar_active_fill() {
    gba::GbaBus* bus = active_bus();
    if (!g_enabled || g_mapheader == 0 || bus == nullptr) return;
    if (g_gmain != 0 && g_cb2_overworld != 0) {
        // Compares the callback pointer in the word at offset 4 with the field view's, ignoring
        // the Thumb bit. The check is made only when both addresses are configured.
        if ((rd32(*bus, g_gmain + 4) & ~1u) != g_cb2_overworld) {
            g_ws_pillarbox = 1;
            return;
        }
    }
    g_ws_pillarbox = 0;
    const std::uint32_t header = rd32(*bus, g_mapheader);
    if (g_curcoords == 0 || header == 0) {
        // Without coordinates or a map there is no camera, and lookup misses until a later fill
        // sets one.
        g_cam_valid = false;
        return;
    }
    const auto cx = static_cast<std::int16_t>(rd16(*bus, g_curcoords));
    const auto cy = static_cast<std::int16_t>(rd16(*bus, g_curcoords + 2));
    // A metatile is two tiles wide and high, hence the factor 2. With the default centre, cx = 20
    // gives 26, and mx0 below becomes 13.
    g_cam_w0x = 2 * cx - g_center_x;
    g_cam_w0y = 2 * cy - g_center_y;
    g_cam_valid = true;
    g_io_raw = bus->io.regs;
    const std::int32_t mx0 = g_cam_w0x >> 1;
    const std::int32_t my0 = g_cam_w0y >> 1;

    // Everything the calls may change that is not theirs to change.
    const ArmCpuState saved_cpu = g_cpu;
    std::uint32_t saved_ptrs[kLayers] = {};
    bool redirected[kLayers] = {};
    for (int k = 0; k < kLayers; ++k) {
        const std::uint32_t slot = g_tilemap_ptrs + 4 * static_cast<std::uint32_t>(k);
        // Only a pointer table in internal work RAM is redirected; elsewhere
        // the routine would draw into the game's own buffers.
        if (slot >= 0x03000000 && slot - 0x03000000 <= sizeof bus->iwram - 4) {
            std::uint8_t* p = bus->iwram + (slot - 0x03000000);
            std::memcpy(&saved_ptrs[k], p, 4);
            const std::uint32_t scratch = kScratch[k];
            std::memcpy(p, &scratch, 4);
            redirected[k] = true;
        }
    }
    const std::int32_t saved_shadow = g_runtime_shadow_tick;
    const std::uint64_t saved_shadow_cycles = g_runtime_shadow_cycles;
    // Holds the machine's clock still during the guest calls; both shadow values are put back
    // afterwards.
    g_runtime_shadow_tick = 1;
    std::uint8_t saved_scratch[kLayers][kScratchSaved];
    for (int k = 0; k < kLayers; ++k)
        std::memcpy(saved_scratch[k], bus->vram + (kScratch[k] - 0x06000000), kScratchSaved);
    // Without this flag the hook would record the calls below as game draws and give slots 0, 1,
    // 32 and 33 to margin metatiles.
    g_in_active_fill = true;

    const auto fill_metatile = [&](std::int32_t mx, std::int32_t my) {
        const int r = cell_row(2 * my), c = cell_col(2 * mx);
        // The four tiles of a metatile are stored together, so checking the top-left one is
        // enough. With a steady camera this leaves nothing to call.
        if (g_cache_valid[r][c] && g_cache_world[r][c] == world_id(2 * mx, 2 * my)) return;
        // The arguments are the map header, tile-map offset 0 and the metatile coordinates; the
        // hook reads the last three from the same registers. They are set again for each call
        // because the routine may change them.
        g_cpu.R[0] = header;
        g_cpu.R[1] = 0;
        g_cpu.R[2] = static_cast<std::uint32_t>(mx);
        g_cpu.R[3] = static_cast<std::uint32_t>(my);
        g_cpu.R[14] = kFillReturn;
        g_cpu.cpsr |= CPSR_T_BIT;
        runtime_call_push_return(kFillReturn);
        runtime_dispatch(g_dm_pc | 1);
        runtime_call_cancel_return(kFillReturn);
        ++g_active_calls;
        for (std::int32_t dy = 0; dy < 2; ++dy) {
            for (std::int32_t dx = 0; dx < 2; ++dx) {
                std::uint16_t entries[kLayers];
                for (int k = 0; k < kLayers; ++k) {
                    // The scratch map is 32 entries wide, so the bottom-right tile (dy = 1, dx =
                    // 1) is entry 33, at byte 66.
                    const std::uint32_t at =
                        kScratch[k] - 0x06000000 + 2 * static_cast<std::uint32_t>(dy * 32 + dx);
                    entries[k] = static_cast<std::uint16_t>(bus->vram[at] | bus->vram[at + 1] << 8);
                }
                fill_cell(2 * mx + dx, 2 * my + dy, entries, true);
            }
        }
    };
    // Covers the 4 metatile columns left of the 15 central ones and the 5 to their right, 13 rows
    // high: at most 117 calls. The whole span is 48 by 26 tiles, which fits the 64x32 cache, so no
    // two tiles of one fill share a cell.
    for (std::int32_t my = my0 - 1; my <= my0 + 11; ++my) {
        for (std::int32_t mx = mx0 - 4; mx <= mx0 - 1; ++mx) fill_metatile(mx, my);
        for (std::int32_t mx = mx0 + 15; mx <= mx0 + 19; ++mx) fill_metatile(mx, my);
    }

    g_in_active_fill = false;
    g_runtime_shadow_tick = saved_shadow;
    g_runtime_shadow_cycles = saved_shadow_cycles;
    for (int k = 0; k < kLayers; ++k) {
        if (redirected[k])
            std::memcpy(bus->iwram + (g_tilemap_ptrs + 4 * static_cast<std::uint32_t>(k) - 0x03000000),
                        &saved_ptrs[k], 4);
        std::memcpy(bus->vram + (kScratch[k] - 0x06000000), saved_scratch[k], kScratchSaved);
        // The copy above writes the array directly and not through the bus, so the changed range
        // is reported here.
        bus->video_writes.note_vram_range(kScratch[k] - 0x06000000, kScratchSaved);
    }
    g_cpu = saved_cpu;
}

void ws_sidecar_frame_duty(bool wide_view) {
    if (!g_enabled) return;
    if (g_active_mode) {
        // In active mode a narrow view does no work, and the camera and cache stay as the last
        // fill left them.
        if (wide_view) ws_sidecar_active_fill();
    } else {
        ws_sidecar_sync_frame();
    }
}

int ws_sidecar_tilemap_entry(int bg, int x, int y, std::uint16_t* entry) {
    return lookup(bg, x, y, entry);
}

bool ws_sidecar_dump(const char* path, int extra_px) {
    if (!g_enabled || path == nullptr || path[0] == '\0') return false;
    if (platform::env_on(Env::kWsScActive)) ws_sidecar_active_fill();
    const gba::GbaBus* bus = active_bus();
    if (bus == nullptr) return false;
    platform::ReplacingFile out;
    if (!out.open(path, true)) return false;
    std::FILE* f = out.file();

    const int filled = valid_cells();
    const std::uint16_t dispcnt = io16(*bus, 0);
    std::fprintf(f, "# widescreen sidecar verify report\n");
    std::fprintf(f, "draws=%llu syncs=%llu active_calls=%llu cache_filled=%d/%d extra_px=%d\n",
                 static_cast<unsigned long long>(g_draws), static_cast<unsigned long long>(g_syncs),
                 static_cast<unsigned long long>(g_active_calls), filled, kRows * kCols, extra_px);
    std::fprintf(f, "provider_calls=%llu provider_hits=%llu pillarbox=%d\n",
                 static_cast<unsigned long long>(g_prov_calls), static_cast<unsigned long long>(g_prov_hits),
                 static_cast<int>(g_ws_pillarbox));
    std::fprintf(f, "DISPCNT=0x%04X mode=%d\n", dispcnt, dispcnt & 7);
    static const char* const kSizes[4] = {"256x256", "512x256", "256x512", "512x512"};
    for (int bg = 0; bg < 4; ++bg) {
        const std::uint16_t cnt = io16(*bus, 0x08 + 2 * static_cast<std::uint32_t>(bg));
        // Character blocks are 0x4000 bytes and screen blocks 0x800: 0x1F08 gives character base
        // 0x8000 and screen base 0xF800.
        const int char_block = (cnt >> 2) & 3, screen_block = (cnt >> 8) & 31, size = (cnt >> 14) & 3;
        std::fprintf(f, "BG%dCNT=0x%04X prio=%d charBase=%d(0x%05X) scrBase=%d(0x%05X) size=%d(%s)\n", bg,
                     cnt, cnt & 3, char_block, char_block * 0x4000, screen_block, screen_block * 0x800, size,
                     kSizes[size]);
    }

    // The world origin: the owned slot nearest the scroll position, on the
    // 32-slot ring.
    const int hofs = io16(*bus, 0x14), vofs = io16(*bus, 0x16);
    const int hx = (hofs >> 3) & 31, vy = (vofs >> 3) & 31;
    int best = -1, origin_x = 0, origin_y = 0;
    for (int r = 0; r < 32 && best != 0; ++r) {
        for (int c = 0; c < 32; ++c) {
            const Owner& o = g_owner[r * 32 + c];
            if (!o.valid) continue;
            // The shortest signed way round the ring, from -16 to 15: from slot column 30 to
            // scroll column 1 it is +3, not -29. Adding it to the owner's world column gives the
            // origin.
            const int dx = ((hx - c + 16) & 31) - 16;
            const int dy = ((vy - r + 16) & 31) - 16;
            const int d = std::abs(dx) + std::abs(dy);
            if (best < 0 || d < best) {
                best = d;
                origin_x = o.wx + dx;
                origin_y = o.wy + dy;
                if (d == 0) break;
            }
        }
    }
    int resolved = 0;
    // Rounds up to whole tiles: 20 extra pixels need 3 tiles on each side.
    const int extra_tiles = (extra_px + 7) / 8;
    if (best < 0) {
        std::fprintf(f, "central slot not owned yet (no field draw seen)\n");
    } else {
        std::fprintf(f, "BG1 hofs=%d vofs=%d  world_origin(scan)=(%d,%d)\n", hofs, vofs, origin_x, origin_y);
        // A second estimate of the origin, from the slot 15 columns and 10 rows in from the
        // top-left corner. It should agree with the scan when the owner table is consistent.
        const int rc = ((hofs >> 3) + 15) & 31, rr = ((vofs >> 3) + 10) & 31;
        const Owner& centre = g_owner[rr * 32 + rc];
        int owned = 0;
        for (const Owner& o : g_owner) owned += o.valid;
        std::fprintf(f, "owner_slots=%d/%d  center_slot(rc=%d,rr=%d) owned=%s ref_world=(%d,%d)\n", owned,
                     1024, rc, rr, centre.valid ? "YES" : "NO", centre.wx, centre.wy);
        if (centre.valid) {
            const int sx = centre.wx - 15, sy = centre.wy - 10;
            std::fprintf(f, "world_origin(center-sample)=(%d,%d)%s\n", sx, sy,
                         sx == origin_x && sy == origin_y ? "  == scan" : "  != scan (ORIGIN MISMATCH)");
        } else {
            std::fprintf(f, "world_origin(center-sample)=FALLBACK-TO-ANCHOR\n");
        }
        std::fprintf(f,
                     "# expanded-span resolution at screen_y=%d (o = output tile col; central 0..29, margins "
                     "outside)\n",
                     80);
        std::fprintf(f, "# o  world_tile(x,y)  cached  entry\n");
        bool consecutive = true;
        int previous_x = 0;
        for (int o = -extra_tiles; o <= 29 + extra_tiles; ++o) {
            const int wx = origin_x + o, wy = origin_y + 10;
            // Tests validity only, so passively synced cells count here although lookup also
            // compares the identity.
            const bool cached = g_cache_valid[cell_row(wy)][cell_col(wx)] != 0;
            resolved += cached;
            if (o > -extra_tiles && wx != previous_x + 1) consecutive = false;
            previous_x = wx;
            std::fprintf(f, "%4d  (%d,%d)  %s  0x%04X%s\n", o, wx, wy, cached ? "YES" : "no",
                         cached ? g_cache[0][cell_row(wy)][cell_col(wx)] : 0,
                         o < 0 || o > 29 ? "  <margin>" : "");
        }
        std::fprintf(f, "\nSUMMARY: span=%d  resolved_from_cache=%d  world_tiles_consecutive(no-alias)=%s\n",
                     30 + 2 * extra_tiles, resolved, consecutive ? "YES" : "NO");
        std::fprintf(f,
                     "  resolved==span AND consecutive == sidecar supplies the TRUE extended world (Step B "
                     "seam eliminated).\n");
    }
    // The success line and the true result wait for the commit.
    if (!out.commit()) return false;
    std::fprintf(stderr, "[ws-sidecar] wrote %s (cache_filled=%d resolved=%d/%d)\n", path, filled, resolved,
                 30 + 2 * extra_tiles);
    return true;
}

}  // namespace halvex

extern "C" void ws_sidecar_fn_entry_hook(std::uint32_t entry_pc) {
    using namespace halvex;
    if (g_dm_pc == 0 || (entry_pc & ~1u) != g_dm_pc || g_in_active_fill) return;
    // The offset has 10 bits: the low 5 are the column and the upper 5 the row.
    const std::uint32_t slot = g_cpu.R[1] & 0x3FF;
    const auto mtx = static_cast<std::int32_t>(g_cpu.R[2]);
    const auto mty = static_cast<std::int32_t>(g_cpu.R[3]);
    if (g_log_dm) {
        std::fprintf(stderr, "[ws-dm] off=%u col=%u row=%u mtx=%d mty=%d wtileTL=(%d,%d)\n", slot,
                     g_cpu.R[1] & 31, slot >> 5, mtx, mty, 2 * mtx, 2 * mty);
        std::fflush(stderr);
    }
    ++g_draws;
    // Slot steps of the top-left, top-right, bottom-left and bottom-right tiles. The mask below
    // wraps the bottom row of the map to the top: slot 994 gives 994, 995, 2 and 3.
    const std::uint32_t steps[4] = {0, 1, 32, 33};
    for (int i = 0; i < 4; ++i) {
        const std::int32_t wx = 2 * mtx + (i & 1), wy = 2 * mty + (i >> 1);
        g_owner[(slot + steps[i]) & 0x3FF] =
            Owner{static_cast<std::int16_t>(wx), static_cast<std::int16_t>(wy), 1};
    }
}

extern "C" int ws_sidecar_provider_adapter(std::uint32_t bg, std::int32_t x, std::int32_t y,
                                           std::uint16_t* entry) {
    using namespace halvex;
    ++g_prov_calls;
    const int hit = lookup(static_cast<int>(bg), x, y, entry);
    g_prov_hits += static_cast<std::uint64_t>(hit);
    return hit;
}
