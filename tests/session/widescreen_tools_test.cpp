// The widescreen developer tools on an attached machine: the provenance
// probe's arming, draw recording and report; the sidecar's arming, passive
// and active filling (a small Thumb drawing routine in the cartridge, run
// through the runtime as the game's would be), its provider and report.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "machine/ppu/wide_hooks.h"
#include "machine/system/gba_machine.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/dispatch.h"
#include "runtime/abi/timing.h"
#include "runtime/lifecycle/attach.h"
#include "runtime/lifecycle/process_state.h"
#include "session/session_captures.h"
#include "session/widescreen/provenance_probe.h"
#include "session/widescreen/sidecar.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"

namespace {

using halvex::test::ScratchDir;

constexpr std::uint32_t kDrawRoutine = 0x08000100;
constexpr std::uint32_t kTilemapPtrs = 0x03001000;
constexpr std::uint32_t kBuffer0 = 0x02010000;
constexpr std::uint32_t kMapHeader = 0x03001100;
constexpr std::uint32_t kCurCoords = 0x03001200;
constexpr std::uint32_t kGmain = 0x03001300;
constexpr std::uint32_t kFieldCallback = 0x08000201;

// A drawing routine like the game's: (r0 header, r1 slot, r2 mx, r3 my);
// writes mx | my << 8 into slots 0, 1, 32 and 33 of the first buffer.
constexpr std::uint16_t kRoutine[] = {
    0x4C04,  // ldr  r4, [pc, #16]   (the pointer table)
    0x6825,  // ldr  r5, [r4]
    0x021E,  // lsl  r6, r3, #8
    0x4316,  // orr  r6, r2
    0x802E,  // strh r6, [r5]
    0x806E,  // strh r6, [r5, #2]
    0x3540,  // add  r5, #64
    0x802E,  // strh r6, [r5]
    0x806E,  // strh r6, [r5, #2]
    0x4770,  // bx   lr
};

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int count_lines_with(const std::string& text, const std::string& needle) {
    int n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) n += line.find(needle) != std::string::npos;
    return n;
}

class WidescreenTools : public ::testing::Test {
protected:
    void SetUp() override {
        halvex::runtime::reset_process_state();
        gba::reset_wide_hooks();
        halvex::ws_provenance_reset();
        halvex::ws_sidecar_reset();
        machine = std::make_unique<gba::GbaMachine>();
        std::vector<std::uint8_t> rom(0x400, 0);
        std::memcpy(rom.data() + 0x100, kRoutine, sizeof kRoutine);
        const std::uint32_t ptrs = kTilemapPtrs;
        std::memcpy(rom.data() + 0x114, &ptrs, 4);
        std::string error;
        ASSERT_TRUE(machine->load_rom(std::move(rom), &error)) << error;
        bus = &machine->bus();
        halvex::runtime::attach(*machine, {.start = halvex::runtime::CpuStart::kPowerOn});
        g_cpu.cpsr = 0x1F;  // System mode, ARM
    }
    void TearDown() override {
        halvex::ws_provenance_reset();
        halvex::ws_sidecar_reset();
        gba::reset_wide_hooks();
        halvex::runtime::reset_process_state();
    }
    void put32(std::uint32_t address, std::uint32_t v) {
        std::uint8_t* base =
            address >= 0x03000000 ? bus->iwram + (address - 0x03000000) : bus->ewram + (address - 0x02000000);
        std::memcpy(base, &v, 4);
    }
    void put16(std::uint32_t address, std::uint16_t v) {
        std::uint8_t* base =
            address >= 0x03000000 ? bus->iwram + (address - 0x03000000) : bus->ewram + (address - 0x02000000);
        std::memcpy(base, &v, 2);
    }
    // The game's field as the active sidecar reads it: three tile-map
    // buffers, a map, the camera at world tile (26, 31) (metatile (13, 15) at
    // the top left).
    void place_field() {
        put32(kTilemapPtrs, kBuffer0);
        put32(kTilemapPtrs + 4, kBuffer0 + 0x800);
        put32(kTilemapPtrs + 8, kBuffer0 + 0x1000);
        put32(kMapHeader, 0x02030000);
        put16(kCurCoords, 20);
        put16(kCurCoords + 2, 20);
    }
    // The draw call as translated code reports it.
    void draw(std::uint32_t slot, std::uint32_t mx, std::uint32_t my) {
        g_cpu.R[1] = slot;
        g_cpu.R[2] = mx;
        g_cpu.R[3] = my;
        g_runtime_fn_entry_hook(kDrawRoutine | 1);
    }

    std::unique_ptr<gba::GbaMachine> machine;
    gba::GbaBus* bus = nullptr;
};

TEST_F(WidescreenTools, ProbeStaysOffWithoutTheRoutineAndWritesNothing) {
    ScratchDir dir;
    halvex::ws_provenance_init_from_env();
    EXPECT_FALSE(halvex::ws_provenance_armed());
    EXPECT_EQ(g_runtime_fn_entry_hook, nullptr);
    const std::string path = dir.file("probe.txt");
    EXPECT_FALSE(halvex::ws_provenance_dump(path.c_str(), 0));
    EXPECT_FALSE(std::ifstream(path).good());
}

TEST_F(WidescreenTools, ProbeRecordsOwnersWithWrapAndClassifiesTheSpan) {
    ScopedEnv dm("HALVEX_WS_PROBE_DRAWMETATILE", "0x08000101");
    ScopedEnv gmain("HALVEX_WS_PROBE_GMAIN", "0x03001300");
    ScopedEnv cb2("HALVEX_WS_PROBE_CB2_OVERWORLD", "0x08000201");
    testing::internal::CaptureStderr();
    halvex::ws_provenance_init_from_env();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[ws-probe] armed: DrawMetatileAt=0x08000100 fieldcamera=0x00000000 gmain=0x03001300 "
              "cb2_overworld=0x08000200\n");
    ASSERT_TRUE(halvex::ws_provenance_armed());
    put32(kGmain + 4, kFieldCallback);

    // Row 0 drawn as the game does, metatile by metatile (two columns each),
    // for world metatiles 0..15: columns 0..31 hold world x 0..15.
    for (std::uint32_t m = 0; m < 16; ++m) draw(2 * m, m, 7);
    draw(0x3FF, 99, 98);  // wraps: 0x3FF, 0x000, 0x01F, 0x020
    EXPECT_EQ(halvex::ws_provenance_draws(), 17u);
    // Redraw what the wrap overwrote.
    draw(0, 0, 7);
    draw(30, 15, 7);

    ScratchDir dir;
    const std::string narrow = dir.file("narrow.txt");
    ASSERT_TRUE(halvex::ws_provenance_dump(narrow.c_str(), 0));
    const std::string report = read_file(narrow);
    EXPECT_NE(report.find("gMain.callback2=0x08000201  overworld=YES"), std::string::npos) << report;
    EXPECT_EQ(count_lines_with(report, "green(ok)"), 30);
    EXPECT_EQ(count_lines_with(report, "<margin>"), 0);
    EXPECT_NE(report.find("SUMMARY: span=30 tiles  green=30  alias=0  wrong=0  untracked=0"),
              std::string::npos);

    // 168 pixels each side: 21 margin tiles each side, all seams.
    const std::string wide = dir.file("wide.txt");
    ASSERT_TRUE(halvex::ws_provenance_dump(wide.c_str(), 168));
    const std::string w = read_file(wide);
    EXPECT_EQ(count_lines_with(w, "<margin>"), 42);
    EXPECT_NE(w.find("SUMMARY: span=72 tiles"), std::string::npos);
    EXPECT_NE(w.find("margins(42 tiles): seam(alias|wrong|untracked)=42"), std::string::npos) << w;
    EXPECT_NE(w.find("cannot supply a 576-px span"), std::string::npos);
    // Rows 0 and 1 from the row's draws, and slot 0x3FF from the wrapped one,
    // whose owner column 31 does not share with the rest of its column.
    EXPECT_NE(w.find("valid_slots=65/1024  incoherent_cols=1  incoherent_rows=0"), std::string::npos) << w;
    // The walk starts in the left margin, so the columns it meets there first
    // make the same columns aliases when the central span reaches them.
    EXPECT_NE(w.find("   0        0   (0,7)  0  green(ok)\n"), std::string::npos);
    EXPECT_NE(w.find("  11       11   (5,7)  5  YELLOW(alias)\n"), std::string::npos);
}

TEST_F(WidescreenTools, SidecarNeedsItsSwitchAndBothAddresses) {
    halvex::ws_sidecar_init_from_env();
    EXPECT_FALSE(halvex::ws_sidecar_enabled());
    {
        ScopedEnv on("HALVEX_WS_SIDECAR", "1");
        ScopedEnv dm("HALVEX_WS_SC_DRAWMETATILE", "0x08000101");
        testing::internal::CaptureStderr();
        halvex::ws_sidecar_init_from_env();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[ws-sidecar] NOT armed: need HALVEX_WS_SC_DRAWMETATILE and _TILEMAP_PTRS\n");
        EXPECT_FALSE(halvex::ws_sidecar_enabled());
    }
    ScopedEnv on("HALVEX_WS_SIDECAR", "1");
    ScopedEnv dm("HALVEX_WS_SC_DRAWMETATILE", "0x08000101");
    ScopedEnv ptrs("HALVEX_WS_SC_TILEMAP_PTRS", "0x03001000");
    ScopedEnv probe("HALVEX_WS_PROBE_DRAWMETATILE", "0x08000101");
    halvex::ws_provenance_init_from_env();
    testing::internal::CaptureStderr();
    halvex::ws_sidecar_init_from_env();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("WARNING: fn-entry hook already installed"), std::string::npos);
    EXPECT_NE(said.find("[ws-sidecar] armed: DrawMetatileAt=0x08000100 tilemap_ptrs=0x03001000 cache=64x32"),
              std::string::npos);
    EXPECT_TRUE(halvex::ws_sidecar_enabled());
    EXPECT_EQ(g_runtime_fn_entry_hook, ws_sidecar_fn_entry_hook);
    EXPECT_EQ(g_ws_tilemap_provider, ws_sidecar_provider_adapter);
}

TEST_F(WidescreenTools, ActiveFillCallsTheRoutineForTheMarginsAndRestoresEverything) {
    ScopedEnv on("HALVEX_WS_SIDECAR", "1");
    ScopedEnv dm("HALVEX_WS_SC_DRAWMETATILE", "0x08000101");
    ScopedEnv ptrs("HALVEX_WS_SC_TILEMAP_PTRS", "0x03001000");
    ScopedEnv header("HALVEX_WS_SC_MAPHEADER", "0x03001100");
    ScopedEnv coords("HALVEX_WS_SC_CURCOORDS", "0x03001200");
    ScopedEnv gmain("HALVEX_WS_SC_GMAIN", "0x03001300");
    ScopedEnv cb2("HALVEX_WS_SC_CB2_OVERWORLD", "0x08000201");
    ScopedEnv c2x("HALVEX_WS_SC_C2X", "26");
    ScopedEnv c2y("HALVEX_WS_SC_C2Y", "31");
    testing::internal::CaptureStderr();
    halvex::ws_sidecar_init_from_env();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(halvex::ws_sidecar_enabled());
    place_field();

    // Another screen: only the pillarbox switch.
    put32(kGmain + 4, 0x08000301);
    halvex::ws_sidecar_active_fill();
    EXPECT_EQ(g_ws_pillarbox, 1u);
    EXPECT_EQ(halvex::ws_sidecar_counters().active_calls, 0u);

    put32(kGmain + 4, kFieldCallback);
    bus->vram[0xC000] = 0x77;
    g_cpu.R[0] = 0xAAAA;
    g_cpu.R[15] = 0x08000300;
    const ArmCpuState before = g_cpu;
    const std::uint64_t clock = g_runtime_cycles;
    halvex::ws_sidecar_active_fill();
    EXPECT_EQ(g_ws_pillarbox, 0u);
    EXPECT_EQ(halvex::ws_sidecar_counters().active_calls, 13u * 9u);
    EXPECT_EQ(std::memcmp(&g_cpu, &before, sizeof before), 0);
    EXPECT_EQ(g_runtime_cycles, clock);
    EXPECT_EQ(g_runtime_shadow_tick, 0);
    EXPECT_EQ(bus->vram[0xC000], 0x77);
    std::uint32_t ptr = 0;
    std::memcpy(&ptr, bus->iwram + 0x1000, 4);
    EXPECT_EQ(ptr, kBuffer0);

    // Screen pixel (-8, 0) of BG1 is world tile (25, 31): metatile (12, 15).
    std::uint16_t entry = 0;
    EXPECT_EQ(ws_sidecar_provider_adapter(1, -8, 0, &entry), 1);
    EXPECT_EQ(entry, 12 | 15 << 8);
    EXPECT_EQ(ws_sidecar_provider_adapter(0, -8, 0, &entry), 0);       // BG0 is never served
    EXPECT_EQ(ws_sidecar_provider_adapter(1, -8, 64 * 8, &entry), 0);  // same cell, another world row
    EXPECT_EQ(halvex::g_prov_calls, 3u);
    EXPECT_EQ(halvex::g_prov_hits, 1u);

    // A still camera needs no further calls.
    halvex::ws_sidecar_active_fill();
    EXPECT_EQ(halvex::ws_sidecar_counters().active_calls, 13u * 9u);
}

// The final picture of a session with the active sidecar is rendered after
// the sidecar filled its cache for the frame as it is now, not taken from
// the frame latched before; without the sidecar the latched frame serves.
TEST_F(WidescreenTools, FinalPictureWithTheActiveSidecarIsRenderedAfterItsFill) {
    gba::GbaPpu& ppu = machine->ppu();
    ppu.set_view_margins(16, 16, 0, 0);
    ppu.latched_frame.assign(ppu.frame_bytes(), 0xAB);
    ppu.latched = true;
    std::vector<std::uint8_t> rgb;
    halvex::final_picture(*bus, ppu, &rgb);
    EXPECT_EQ(rgb, ppu.latched_frame) << "no sidecar: the latched frame";

    ScopedEnv on("HALVEX_WS_SIDECAR", "1");
    ScopedEnv active("HALVEX_WS_SC_ACTIVE", "1");
    ScopedEnv dm("HALVEX_WS_SC_DRAWMETATILE", "0x08000101");
    ScopedEnv ptrs("HALVEX_WS_SC_TILEMAP_PTRS", "0x03001000");
    ScopedEnv header("HALVEX_WS_SC_MAPHEADER", "0x03001100");
    ScopedEnv coords("HALVEX_WS_SC_CURCOORDS", "0x03001200");
    testing::internal::CaptureStderr();
    halvex::ws_sidecar_init_from_env();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(halvex::ws_sidecar_enabled());
    ASSERT_TRUE(halvex::ws_sidecar_active_mode());
    place_field();

    halvex::final_picture(*bus, ppu, &rgb);
    EXPECT_GT(halvex::ws_sidecar_counters().active_calls, 0u) << "the cache was filled first";
    std::vector<std::uint8_t> fresh(ppu.frame_bytes());
    ppu.render(fresh.data(), bus->io.load16(0), bus->io.regs, bus->vram, bus->oam, bus->pal);
    EXPECT_EQ(rgb, fresh) << "rendered afresh, not the latched frame";
}

TEST_F(WidescreenTools, PassiveSyncFillsCellsButNotTheirIdentity) {
    ScopedEnv on("HALVEX_WS_SIDECAR", "1");
    ScopedEnv dm("HALVEX_WS_SC_DRAWMETATILE", "0x08000101");
    ScopedEnv ptrs("HALVEX_WS_SC_TILEMAP_PTRS", "0x03001000");
    testing::internal::CaptureStderr();
    halvex::ws_sidecar_init_from_env();
    testing::internal::GetCapturedStderr();
    halvex::ws_sidecar_sync_frame();
    EXPECT_EQ(halvex::ws_sidecar_counters().syncs, 0u);  // no buffer yet
    put32(kTilemapPtrs, kBuffer0);
    put16(kBuffer0 + 2 * 5, 0x1234);
    draw(5, 3, 4);
    halvex::ws_sidecar_sync_frame();
    const auto counters = halvex::ws_sidecar_counters();
    EXPECT_EQ(counters.draws, 1u);
    EXPECT_EQ(counters.syncs, 1u);
    EXPECT_EQ(counters.cache_fills, 4u);

    ScratchDir dir;
    const std::string path = dir.file("sidecar.txt");
    ASSERT_TRUE(halvex::ws_sidecar_dump(path.c_str(), 8));
    const std::string report = read_file(path);
    EXPECT_NE(report.find("draws=1 syncs=1 active_calls=0 cache_filled=4/2048 extra_px=8"), std::string::npos)
        << report;
    EXPECT_NE(report.find("world_origin(scan)="), std::string::npos);
    EXPECT_NE(report.find("SUMMARY: span=32"), std::string::npos);
}

}  // namespace
