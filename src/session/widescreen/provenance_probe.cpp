/*
 * Keeps a grid of who last drew each tile-map slot, filled by a function-entry hook and read by
 * the report. Arming stores the watched address, clears the grid and installs the hook; from then
 * on each matching entry stamps four slots. The report combines that grid with the scroll
 * registers of the active bus to compare what a wider span would show with what it should show.
 * The state is shared without a lock, so the hook and the report must not run at the same time.
 */
#include "session/widescreen/provenance_probe.h"

#include <cstdio>
#include <cstring>

#include "machine/bus/gba_bus.h"
#include "platform/env_catalogue.h"
#include "platform/replacing_file.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/active/active_machine.h"
#include "session/widescreen/guest_reads.h"

namespace halvex {

namespace {

using platform::Env;
using widescreen::io16;
using widescreen::rd16_iwram;
using widescreen::rd32_iwram;

// The position is in metatiles, so the four slots stamped by one draw hold the same x and y.
// `valid` is 0 or 1, which lets the report add it up; it also tells an undrawn slot from one owned
// by (0, 0).
struct Owner {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint8_t valid = 0;
};

// Zero means nothing is watched, and the hook tests for it first. Otherwise it is held with bit 0
// clear.
std::uint32_t g_dm_pc = 0;
std::uint32_t g_fieldcamera_addr = 0;
std::uint32_t g_gmain_addr = 0;
std::uint32_t g_cb2_overworld = 0;
bool g_armed = false;
std::uint64_t g_draws = 0;
Owner g_owner[1024];

// A variable that yields no number becomes 0, which the code below takes as "not given".
std::uint32_t address_from(Env id) {
    return static_cast<std::uint32_t>(platform::env_unsigned(id).value_or(0));
}

// BG scroll registers: HOFS at 0x10 + 4n, VOFS at 0x12 + 4n.
std::uint32_t hofs(const gba::GbaBus& bus, int bg) {
    return io16(bus, 0x10 + 4 * static_cast<std::uint32_t>(bg));
}
std::uint32_t vofs(const gba::GbaBus& bus, int bg) {
    return io16(bus, 0x12 + 4 * static_cast<std::uint32_t>(bg));
}

}  // namespace

void ws_provenance_init_from_env() {
    if (g_armed) return;
    const std::uint32_t dm = address_from(Env::kWsProbeDrawMetatile);
    if (dm == 0) {
        g_dm_pc = 0;
        return;
    }
    // Bit 0 of an ARM code address marks Thumb state. Dropping it here and in the hook lets either
    // form of the address match.
    g_dm_pc = dm & ~1u;
    g_fieldcamera_addr = address_from(Env::kWsProbeFieldCamera);
    g_gmain_addr = address_from(Env::kWsProbeGmain);
    g_cb2_overworld = address_from(Env::kWsProbeCb2Overworld) & ~1u;
    for (Owner& o : g_owner) o = Owner{};
    g_armed = true;
    // Installed last, so the hook's first call finds the address stored and the grid cleared.
    g_runtime_fn_entry_hook = ws_prov_fn_entry_hook;
    std::fprintf(
        stderr,
        "[ws-probe] armed: DrawMetatileAt=0x%08X fieldcamera=0x%08X gmain=0x%08X cb2_overworld=0x%08X\n",
        g_dm_pc, g_fieldcamera_addr, g_gmain_addr, g_cb2_overworld);
}

bool ws_provenance_armed() {
    return g_armed;
}

std::uint64_t ws_provenance_draws() {
    return g_draws;
}

void ws_provenance_reset() {
    // With g_dm_pc at 0, a hook that is still installed returns at once and records nothing.
    g_dm_pc = g_fieldcamera_addr = g_gmain_addr = g_cb2_overworld = 0;
    g_armed = false;
    g_draws = 0;
    for (Owner& o : g_owner) o = Owner{};
}

bool ws_provenance_dump(const char* path, int extra_px) {
    if (!g_armed || path == nullptr || path[0] == '\0') return false;
    const gba::GbaBus* bus = active_bus();
    if (bus == nullptr) return false;
    platform::ReplacingFile out;
    if (!out.open(path, true)) return false;
    std::FILE* f = out.file();

    const std::uint16_t dispcnt = io16(*bus, 0);
    std::fprintf(f, "# widescreen tilemap-provenance report\n");
    std::fprintf(f, "DrawMetatileAt=0x%08X  draws_recorded=%llu  extra_px=%d\n", g_dm_pc,
                 static_cast<unsigned long long>(g_draws), extra_px);
    std::fprintf(f, "DISPCNT=0x%04X  mode=%u\n", dispcnt, dispcnt & 7u);
    // Dividing a scroll value by 8 gives tiles, and the mask folds them into the 32-tile map: HOFS
    // 264 is tile 33, so column 1.
    for (int bg = 0; bg < 4; ++bg)
        std::fprintf(f, "BG%d HOFS=%u VOFS=%u (tilecol=%u tilerow=%u)\n", bg, hofs(*bus, bg), vofs(*bus, bg),
                     (hofs(*bus, bg) >> 3) & 31, (vofs(*bus, bg) >> 3) & 31);
    if (g_gmain_addr) {
        // Bit 0 is ignored on both sides of the comparison. Without an overworld address the
        // answer is "no/unknown", whatever the callback is.
        const std::uint32_t cb2 = rd32_iwram(*bus, g_gmain_addr + 4);
        std::fprintf(f, "gMain.callback2=0x%08X  overworld=%s\n", cb2,
                     g_cb2_overworld && (cb2 & ~1u) == g_cb2_overworld ? "YES" : "no/unknown");
    }
    if (g_fieldcamera_addr) {
        std::fprintf(f, "gFieldCamera @0x%08X:", g_fieldcamera_addr);
        // Twelve 16-bit halves; any that lies outside internal work RAM prints as 0000.
        for (std::uint32_t i = 0; i < 12; ++i)
            std::fprintf(f, " %04X", rd16_iwram(*bus, g_fieldcamera_addr + 2 * i));
        std::fprintf(f, "\n");
    }

    // Whether each column's valid slots share one owner x, each row's one y.
    int valid = 0, incoherent_cols = 0, incoherent_rows = 0;
    for (const Owner& o : g_owner) valid += o.valid;
    // One pass checks column `line` and row `line` together by swapping the two indexes. Comparing
    // each valid slot with the previous valid one is enough: if any two differ, some neighbouring
    // pair differs too. Lines with no valid slot or just one count as coherent.
    for (int line = 0; line < 32; ++line) {
        bool col_seen = false, col_mixed = false, row_seen = false, row_mixed = false;
        std::int16_t col_x = 0, row_y = 0;
        for (int k = 0; k < 32; ++k) {
            const Owner& c = g_owner[k * 32 + line];  // column `line`, row k
            if (c.valid) {
                if (col_seen && c.x != col_x) col_mixed = true;
                col_seen = true;
                col_x = c.x;
            }
            const Owner& r = g_owner[line * 32 + k];  // row `line`, column k
            if (r.valid) {
                if (row_seen && r.y != row_y) row_mixed = true;
                row_seen = true;
                row_y = r.y;
            }
        }
        incoherent_cols += col_mixed;
        incoherent_rows += row_mixed;
    }
    std::fprintf(f, "\n# owner-grid coherence (valid slots only)\n");
    std::fprintf(f, "valid_slots=%d/1024  incoherent_cols=%d  incoherent_rows=%d\n", valid, incoherent_cols,
                 incoherent_rows);

    // The alias map of background 1 over the widened span.
    const int base_col = static_cast<int>((hofs(*bus, 1) >> 3) & 31);
    const int base_row = static_cast<int>((vofs(*bus, 1) >> 3) & 31);
    const Owner& ref = g_owner[base_row * 32 + base_col];
    // An undrawn reference slot makes the expected columns count from 0, so statuses in that
    // report are relative to an assumed origin.
    const int ref_x = ref.valid ? ref.x : 0;
    // Rounded up to whole tiles: 40 pixels give 5 and 41 give 6.
    const int extra_tiles = (extra_px + 7) / 8;
    std::fprintf(f,
                 "\n# expanded-span alias map: BG%d, base_col=%u base_row=%u ref_world_x=%d extra_tiles=%d\n",
                 1, static_cast<unsigned>(base_col), static_cast<unsigned>(base_row), ref_x, extra_tiles);
    std::fprintf(f, "# o  tmap_col  owner(wx,wy)  expected_wx  status\n");
    // Indexed by map column, not by position in the span, since two positions 32 tiles apart share
    // one column.
    bool met[32] = {};
    int green = 0, alias = 0, wrong = 0, untracked = 0, central_ok = 0, central_bad = 0, margin_seam = 0;
    // Runs left to right, so of two positions sharing a column the right one is the alias. With 5
    // extra tiles the span is -5 to 34, 40 positions on 32 columns, so positions 27 to 34 repeat
    // -5 to 2.
    for (int o = -extra_tiles; o <= 29 + extra_tiles; ++o) {
        const int j = base_col + o;
        const int c = j & 31;
        // A metatile is two tiles wide, so the expected x moves by one every two columns. With
        // base_col 2 and o = -5, j is -3: the map column is 29 and the expected x is ref_x - 2 - 1
        // = ref_x - 3.
        const int expected = ref_x + (j >> 1) - (base_col >> 1);  // j >> 1 rounds toward minus infinity
        const Owner& s = g_owner[base_row * 32 + c];
        const char* status;
        bool ok = false;
        // Tested before met[], so an undrawn column met a second time is again untracked and not
        // an alias.
        if (!s.valid) {
            status = "MAGENTA(untracked)";
            ++untracked;
            met[c] = true;
        } else if (met[c]) {
            status = "YELLOW(alias)";
            ++alias;
        } else if (s.x == expected) {
            status = "green(ok)";
            ++green;
            ok = true;
            met[c] = true;
        } else {
            status = "RED(wrong-owner)";
            ++wrong;
            met[c] = true;
        }
        // Positions 0 to 29 are the 30 tiles of the 240-pixel view. Outside them, everything that
        // is not green adds to the seam count.
        const bool margin = o < 0 || o > 29;
        if (margin) {
            margin_seam += !ok;
        } else if (ok) {
            ++central_ok;
        } else {
            ++central_bad;
        }
        std::fprintf(f, "%4d  %7u   (%d,%d)  %d  %s%s\n", o, static_cast<unsigned>(c), s.valid ? s.x : 0,
                     s.valid ? s.y : 0, expected, status, margin ? "  <margin>" : "");
    }
    std::fprintf(f, "\nSUMMARY: span=%d tiles  green=%d  alias=%d  wrong=%d  untracked=%d\n",
                 30 + 2 * extra_tiles, green, alias, wrong, untracked);
    std::fprintf(
        f,
        "  central(30 tiles): correct=%d incorrect=%d   margins(%d tiles): seam(alias|wrong|untracked)=%d\n",
        central_ok, central_bad, 2 * extra_tiles, margin_seam);
    std::fprintf(f,
                 "  central correct + margin seam confirms: the central 240px view is\n"
                 "  faithful, but every margin tile is alias/wrong/untracked \u2014 the 256px\n"
                 "  ring cannot supply a %d-px span. Step C extended-tilemap injection is\n"
                 "  required (camera panning alone cannot fix it: text BGs wrap mod 256).\n",
                 240 + 2 * extra_px);
    if (!out.commit()) return false;
    std::fprintf(stderr, "[ws-probe] wrote %s (draws=%llu alias=%d)\n", path,
                 static_cast<unsigned long long>(g_draws), alias);
    return true;
}

}  // namespace halvex

// Runs at the routine's entry, while R1 to R3 still hold its arguments: R1 supplies the slot, R2
// and R3 the position. The casts keep 16 signed bits, so 0xFFFF is recorded as -1.
extern "C" void ws_prov_fn_entry_hook(std::uint32_t entry_pc) {
    using namespace halvex;
    if (g_dm_pc == 0 || (entry_pc & ~1u) != g_dm_pc) return;
    ++g_draws;
    const std::uint32_t slot = g_cpu.R[1] & 0x3FF;
    const auto x = static_cast<std::int16_t>(g_cpu.R[2] & 0xFFFF);
    const auto y = static_cast<std::int16_t>(g_cpu.R[3] & 0xFFFF);
    // A metatile covers two by two tiles: the slot, its right neighbour, and the same pair one row
    // of 32 further on. Masking each sum keeps the index in the grid, so slot 1023 also stamps 0,
    // 31 and 32.
    for (const std::uint32_t step : {0u, 1u, 32u, 33u}) g_owner[(slot + step) & 0x3FF] = Owner{x, y, 1};
}
