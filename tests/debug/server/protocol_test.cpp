// The request language on a fixed machine: a golden reply for every row of
// the command table, the preconditions and argument errors, selection by
// "cmd" alone and malformed lines, arguments read as JSON reads them,
// escaping, and the state hash against an FNV-1a computed here. Every reply
// must parse as JSON.

#include "debug/server/protocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "debug/server/guest_gate.h"
#include "machine/io/mmio_capture.h"
#include "runtime/abi/exceptions.h"
#include "runtime/abi/symbols.h"
#include "runtime/abi/timing.h"
#include "runtime/abi/trace.h"
#include "support/json_check.h"
#include "support/scratch_folder.h"
#include "support/test_machine.h"

namespace {

using halvex::debug::TcpDebugServer;
using halvex::debug::protocol::dispatch;
using halvex::debug::protocol::extract_string;
using halvex::debug::protocol::extract_uint;
using halvex::debug::testing::is_json;
using halvex::debug::testing::TestMachine;
namespace fs = std::filesystem;

// The value a request's JSON text parses to.
halvex::json::Value parsed(const std::string& text) {
    // A parse error marks the test as failed and names the text, but the value is still returned,
    // so the caller's own checks run too.
    halvex::json::Value v;
    std::string error;
    EXPECT_TRUE(halvex::json::parse(text, v, error)) << text << ": " << error;
    return v;
}

// What the run_status callback returns. It has to reach the client unchanged, and "pause" answers
// with it as well.
constexpr char kRunStatus[] =
    "{\"ok\":true,\"run\":\"paused\",\"parked\":true,\"pc\":\"0x08000100\",\"cpsr\":\"0x6000001F\",\"frame\":"
    "8,"
    "\"vblank_starts\":8}";
// The quote within the name has to come back escaped in the reply of "symbol".
const GbaSymbolEntry kCartSymbols[] = {{0x08000000, "Main\"Loop"}};

// A machine in a known state and a context whose callbacks are stand-ins
// that record what they were asked.
struct Fixture {
    TestMachine tm;
    halvex::test::ScratchDir states;  // the state folder
    // The callbacks capture this, and the counters are handed over by address, so a Fixture has to
    // stay where it was built: a copy would still report to the first object.
    TcpDebugServer::Context ctx;
    // The counters all differ, so two fields exchanged in a reply would show.
    std::uint64_t irq = 1, swi = 2, halt = 3, vblank = 4, steps = 5, cycles = 6, sync_frames = 8;
    std::uint32_t last_step_cycles = 7;
    // fail_step_at counts calls from 1. Its default of 0 matches no call, because step_calls is
    // raised before the two are compared.
    int step_calls = 0, fail_step_at = 0, continues = 0, pauses = 0, step_insts = 0;
    std::string saved_path, loaded_path;

    // Where a name given in a request lands.
    std::string in_states(const std::string& name) const {
        // Symbolic links in the folder's path are resolved first, since the callbacks receive the
        // resolved form and the strings would otherwise differ. The folder has to exist for that.
        return (fs::canonical(states.path()) / name).string();
    }

    Fixture() {
        gba::GbaBus& b = *tm.bus;
        // g_cpu is a global that outlives the fixture, so its registers are set afresh. R0 to R14
        // get 0x100 to 0x10E, which are the 256 to 270 of the golden replies, and R15 is then
        // replaced by a program counter.
        for (std::uint32_t i = 0; i < 16; ++i) g_cpu.R[i] = 0x100 + i;
        g_cpu.R[15] = 0x08000100;
        g_cpu.cpsr = 0x6000001F;
        const std::uint8_t oam[] = {1, 2, 3, 4};
        std::memcpy(b.oam, oam, 4);
        // The last two bytes of the palette, and below them the last byte of video memory, so that
        // the golden reads touch the upper end of both ranges.
        b.pal[0x3FE] = 0xAA;
        b.pal[0x3FF] = 0xBB;
        b.vram[sizeof b.vram - 1] = 0x5A;
        b.iwram[0x10] = 0x11;
        b.iwram[0x11] = 0x22;
        const std::uint8_t ew[] = {0xDE, 0xAD, 0xBE, 0xEF};
        std::memcpy(b.ewram + 16, ew, 4);
        // Stored low byte first: "read_io" shows it as 3412, while "ppu_state" gives the value
        // 4660.
        b.io.store16(0x000, 0x1234);
        // Each halfword holds 0x100 plus its own offset, so a field read from the wrong place
        // shows. BG0CNT at 0x008 is 0x108, or 264. BG2X is put together from the halves at 0x028
        // and 0x02A, which makes 0x012A0128, or 19530024.
        for (std::uint32_t off = 0x008; off <= 0x054; off += 2)
            b.io.store16(off, static_cast<std::uint16_t>(0x100 + off));
        // A visible line at its first dot, so no blanking flag is set and DISPSTAT reads as zero.
        tm.ppu->line = 100;
        tm.ppu->vcount = 100;
        tm.ppu->dot = 0;
        // Differs from sync_frames on purpose of the check: "ppu_state" reports the PPU's own
        // count of 77, while the stepping commands report the counter of the context, which starts
        // at 8.
        tm.ppu->frame_count = 77;
        b.matrix.active = true;
        b.matrix.command = 1;
        b.matrix.physical = 2;
        b.matrix.virtual_offset = 3;
        b.matrix.size = 4;
        b.matrix.commands = 5;
        for (std::uint32_t i = 0; i < 16; ++i) b.matrix.mappings[i] = i * 0x200;
        // The symbol table is global as well. Registering it here undoes what a test before may
        // have put in its place.
        gba_symbol_register_cart(kCartSymbols, 1);

        ctx.cpu = &g_cpu;
        ctx.bus = tm.bus;
        ctx.ppu = tm.ppu;
        // A step that fails counts as a call but does not move the frame counter, so a test can
        // tell attempts from frames that ran.
        ctx.step = [this] {
            ++step_calls;
            if (step_calls == fail_step_at) return false;
            ++sync_frames;
            return true;
        };
        ctx.step_inst = [this] {
            ++step_insts;
            return true;
        };
        ctx.state_folder = states.path().string();
        // The last part of the path picks the outcome. "fail" returns false without a text, so the
        // dispatcher has to supply its own, while "refuse" gives one with a backslash and quotes
        // that need escaping.
        ctx.savestate_save = [this](const std::string& path, std::string& error) {
            const std::string name = fs::path(path).filename().string();
            if (name == "fail") return false;
            if (name == "refuse") {
                error = "snapshot: cannot open for write: C:\\x \"y\"";
                return false;
            }
            saved_path = path;
            return true;
        };
        // Moves the frame counter to 500, so the reply shows whether it was put together after the
        // load or before.
        ctx.savestate_load = [this](const std::string& path, std::string&) {
            loaded_path = path;
            sync_frames = 500;
            return fs::path(path).filename() != "fail";
        };
        // The error text holds the full path, which differs from run to run; the table of argument
        // errors has a placeholder for it.
        ctx.fp_save = [](const std::string& path, std::uint32_t& count, std::string& error) {
            if (fs::path(path).filename() == "full") {
                error = "fp_save: could not write " + path;
                return false;
            }
            count = 42;
            return true;
        };
        // The fields are numbered 1 to 17 in their order, so any two exchanged in the reply would
        // show. max is the room in dst, and with no room nothing is written.
        ctx.runtime_trace = [](RuntimeTraceEntry* dst, std::uint32_t max) -> std::uint32_t {
            if (max == 0) return 0;
            dst[0] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
            return 1;
        };
        ctx.irq_entries = &irq;
        ctx.swi_entries = &swi;
        ctx.halt_steps = &halt;
        ctx.vblank_irqs_raised = &vblank;
        ctx.steps = &steps;
        ctx.cycles_elapsed = &cycles;
        ctx.last_step_cycles = &last_step_cycles;
        ctx.sync_frames = &sync_frames;
        ctx.misses_query = [] { return std::string("{\"ok\":true,\"misses\":[]}"); };
        ctx.on_continue = [this] { ++continues; };
        ctx.on_pause = [this] { ++pauses; };
        ctx.run_status = [] { return std::string(kRunStatus); };
    }

    // Sends one line through the dispatcher and checks that the reply parses, for all the tests
    // that use it. The reply starts as "stale", which is not JSON, so a command that wrote no
    // answer fails here. The two flags start as false on each call and are copied out only when
    // asked for.
    std::string request(std::string_view line, bool* quit_out = nullptr, bool* failed_out = nullptr) {
        std::string out = "stale";
        bool quit = false, failed = false;
        dispatch(ctx, line, out, quit, failed);
        if (quit_out) *quit_out = quit;
        if (failed_out) *failed_out = failed;
        std::string why;
        EXPECT_TRUE(is_json(out, &why)) << line << " -> " << out << " (" << why << ")";
        return out;
    }
};

struct Golden {
    const char* request;
    const char* reply;
};

// One row per command of the table, each on a fresh fixture.
const Golden kGolden[] = {
    {"ping", "{\"ok\":true,\"who\":\"halvex_native\"}"},
    {"{\"cmd\":\"run_frames\",\"n\":3}", "{\"ok\":true,\"frames\":3,\"frame\":11}"},
    {"{\"cmd\":\"frame\"}", "{\"ok\":true,\"frame\":8}"},
    {"{\"cmd\":\"step_inst\"}",
     "{\"ok\":true,\"pc\":134217984,\"frame\":8,\"cycles\":7,\"cycles_elapsed\":6,\"r0\":256,\"r1\":257,"
     "\"r2\":258,"
     "\"r3\":259,\"r4\":260,\"r5\":261,\"r6\":262,\"r7\":263,\"r8\":264,\"r9\":265,\"r10\":266,\"r11\":267,"
     "\"r12\":268,\"r13\":269,\"r14\":270,\"cpsr\":1610612767}"},
    {"{\"cmd\":\"step\"}", "{\"ok\":true,\"frame\":9}"},
    {"{\"cmd\":\"step_to_vblank\"}", "{\"ok\":true,\"frame\":9}"},
    {"{\"cmd\":\"continue\"}", "{\"ok\":true,\"run\":\"running\"}"},
    {"{\"cmd\":\"resume\"}", "{\"ok\":true,\"run\":\"running\"}"},
    {"{\"cmd\":\"pause\"}", kRunStatus},
    {"{\"cmd\":\"run_status\"}", kRunStatus},
    {"{\"cmd\":\"read_oam\",\"addr\":117440512,\"len\":4}",
     "{\"ok\":true,\"base\":117440512,\"len\":4,\"data\":\"01020304\"}"},
    {"{\"cmd\":\"read_pal\",\"addr\":\"0x3FE\",\"len\":2}",
     "{\"ok\":true,\"base\":83887102,\"len\":2,\"data\":\"aabb\"}"},
    {"{\"cmd\":\"read_vram\",\"addr\":\"0x06017FFF\",\"len\":1}",
     "{\"ok\":true,\"base\":100761599,\"len\":1,\"data\":\"5a\"}"},
    {"{\"cmd\":\"read_iwram\",\"addr\":\"0x03000010\",\"len\":2}",
     "{\"ok\":true,\"base\":50331664,\"len\":2,\"data\":\"1122\"}"},
    {"{\"cmd\":\"read_ewram\",\"addr\":16,\"len\":4}",
     "{\"ok\":true,\"base\":33554448,\"len\":4,\"data\":\"deadbeef\"}"},
    {"{\"cmd\":\"read_io\",\"addr\":\"0x04000000\",\"len\":2}",
     "{\"ok\":true,\"base\":67108864,\"len\":2,\"data\":\"3412\"}"},
    {"{\"cmd\":\"matrix_state\"}",
     "{\"ok\":true,\"active\":true,\"command\":1,\"physical\":2,\"virtual\":3,\"size\":4,\"commands\":5,"
     "\"mappings\":[0,512,1024,1536,2048,2560,3072,3584,4096,4608,5120,5632,6144,6656,7168,7680]}"},
    {"{\"cmd\":\"m4a_dump\"}",
     "{\"ok\":true,\"live\":false,\"reason\":\"SoundInfo ptr 0x00000000 out of RAM\",\"sound_info\":0}"},
    {"{\"cmd\":\"m4a_detect\"}", "{\"ok\":true,\"sigs\":[]}"},
    {"{\"cmd\":\"set_keyinput\",\"value\":\"0x3FE\"}", "{\"ok\":true}"},
    {"{\"cmd\":\"set_break_pc\",\"value\":\"0x08000123\"}", "{\"ok\":true}"},
    {"{\"cmd\":\"symbol\",\"addr\":\"0x08000010\"}",
     "{\"ok\":true,\"addr\":134217744,\"name\":\"Main\\\"Loop\",\"offset\":16,\"data_name\":null,\"data_"
     "offset\":0}"},
    {"{\"cmd\":\"ppu_state\"}",
     "{\"ok\":true,\"frame\":77,\"dispcnt\":4660,\"dispstat\":0,\"vcount\":100,\"bg0cnt\":264,\"bg0hofs\":"
     "272,"
     "\"bg0vofs\":274,\"bg1cnt\":266,\"bg1hofs\":276,\"bg1vofs\":278,\"bg2cnt\":268,\"bg2hofs\":280,"
     "\"bg2vofs\":282,"
     "\"bg3cnt\":270,\"bg3hofs\":284,\"bg3vofs\":286,\"bg2pa\":288,\"bg2pb\":290,\"bg2pc\":292,\"bg2pd\":294,"
     "\"bg2x\":19530024,\"bg2y\":19792172,\"bg3pa\":304,\"bg3pb\":306,\"bg3pc\":308,\"bg3pd\":310,"
     "\"bg3x\":20578616,\"bg3y\":20840764,\"win0h\":320,\"win1h\":322,\"win0v\":324,\"win1v\":326,\"winin\":"
     "328,"
     "\"winout\":330,\"mosaic\":332,\"bldcnt\":336,\"bldalpha\":338,\"bldy\":340}"},
    {"{\"cmd\":\"audio_trace\"}", "{\"ok\":true,\"enabled\":false,\"entries\":[]}"},
    {"{\"cmd\":\"runtime_trace\"}",
     "{\"ok\":true,\"enabled\":false,\"count\":1,\"entries\":[{\"seq\":1,\"cycles\":2,\"kind\":3,\"pc\":4,"
     "\"cpsr\":5,"
     "\"addr\":6,\"value\":7,\"aux\":8,\"r0\":9,\"r1\":10,\"r2\":11,\"r3\":12,\"r4\":13,\"r5\":14,\"r12\":15,"
     "\"r13\":16,\"r14\":17}]}"},
    {"{\"cmd\":\"cyc_anchor\",\"pc\":\"0x08000000\"}",
     "{\"ok\":true,\"pc\":134217728,\"armed\":0,\"fp_count\":0,\"count\":0,\"cyc\":[]}"},
    {"{\"cmd\":\"mmio_cap\"}",
     "{\"ok\":true,\"enabled\":false,\"total\":0,\"oldest\":0,\"first\":0,\"count\":0,\"entries\":[]}"},
    {"{\"cmd\":\"registers\"}",
     "{\"ok\":true,\"r0\":256,\"r1\":257,\"r2\":258,\"r3\":259,\"r4\":260,\"r5\":261,\"r6\":262,\"r7\":263,"
     "\"r8\":264,\"r9\":265,\"r10\":266,\"r11\":267,\"r12\":268,\"r13\":269,\"r14\":270,\"r15\":134217984,"
     "\"cpsr\":1610612767}"},
    {"{\"cmd\":\"counters\"}",
     "{\"ok\":true,\"steps\":5,\"irq_entries\":1,\"swi_entries\":2,\"halt_steps\":3,\"vblank_irqs_raised\":4,"
     "\"cycles_elapsed\":6,\"last_step_cycles\":7,\"sync_frames\":8}"},
    {"{\"cmd\":\"misses\"}", "{\"ok\":true,\"misses\":[]}"},
    {"{\"cmd\":\"savestate_save\",\"path\":\"a\\\\b\\\"c.gbas\"}",
     "{\"ok\":true,\"saved\":\"a\\\\b\\\"c.gbas\"}"},
    {"{\"cmd\":\"fp_save\",\"path\":\"fp.bin\"}", "{\"ok\":true,\"count\":42}"},
    {"{\"cmd\":\"savestate_load\",\"path\":\"s.gbas\"}", "{\"ok\":true,\"pc\":134217984,\"frame\":500}"},
    {"{\"cmd\":\"quit\"}", "{\"ok\":true,\"bye\":true}"},
};

TEST(DebugProtocol, GoldenReplyForEveryCommand) {
    // Several commands change the machine or the counters, so with one shared fixture a reply
    // would depend on the rows before it. The memory rows give the place as a number or a hex
    // string, and as a full address or an offset. The reply names the full address: offset 0x3FE
    // of the palette becomes 83887102, which is 0x050003FE.
    for (const Golden& g : kGolden) {
        Fixture f;
        EXPECT_EQ(f.request(g.request), g.reply) << g.request;
    }
}

TEST(DebugProtocol, CommandsHaveTheirEffects) {
    Fixture f;
    bool quit = false;
    f.request("{\"cmd\":\"quit\"}", &quit);
    EXPECT_TRUE(quit);
    // Only ten bits are kept, one for each key: 0xFFFE becomes 0x3FE.
    f.request("{\"cmd\":\"set_keyinput\",\"value\":\"0xFFFE\"}");
    EXPECT_EQ(f.tm.bus->io.keys_real, 0x3FE);
    // The address is taken over whole, with its lowest bit still set.
    f.request("{\"cmd\":\"set_break_pc\",\"value\":\"0x08000123\"}");
    EXPECT_EQ(g_runtime_break_pc, 0x08000123u);
    f.request("{\"cmd\":\"set_break_pc\",\"value\":4294967296}");  // only the low 32 bits
    EXPECT_EQ(g_runtime_break_pc, 0u);
    f.request("{\"cmd\":\"continue\"}");
    f.request("{\"cmd\":\"pause\"}");
    EXPECT_EQ(f.continues, 1);
    EXPECT_EQ(f.pauses, 1);
    f.request("{\"cmd\":\"savestate_save\",\"path\":\"x.gbas\"}");
    f.request("{\"cmd\":\"savestate_load\",\"path\":\"y.gbas\"}");
    // The callbacks get the name joined to the state folder, while the reply to the client repeats
    // the name as it was sent.
    EXPECT_EQ(f.saved_path, f.in_states("x.gbas"));
    EXPECT_EQ(f.loaded_path, f.in_states("y.gbas"));
    // A count may be a hex string, and the keys of the same request are set along with the run:
    // 0x10 makes 16 steps.
    f.request("{\"cmd\":\"run_frames\",\"n\":\"0x10\",\"keyinput\":1023}");
    EXPECT_EQ(f.step_calls, 16);
    EXPECT_EQ(f.tm.bus->io.keys_real, 0x3FF);
}

TEST(DebugProtocol, PreconditionsAndArgumentErrors) {
    // No machine, no counters and no callbacks: a command has to find that out before it uses
    // them. What is not there is reported ahead of a missing argument, as with "savestate_save",
    // which has no path here either.
    TcpDebugServer::Context empty;
    const Golden kCases[] = {
        {"{\"cmd\":\"run_frames\",\"n\":1}", "step callback not wired"},
        {"{\"cmd\":\"step_inst\"}", "step_inst callback not wired"},
        {"{\"cmd\":\"step\"}", "step callback not wired"},
        {"{\"cmd\":\"read_ewram\",\"addr\":0,\"len\":1}", "bus unavailable"},
        {"{\"cmd\":\"read_io\",\"addr\":0,\"len\":1}", "bus unavailable"},
        {"{\"cmd\":\"audio_state\"}", "bus unavailable"},
        {"{\"cmd\":\"state_hash\"}", "bus unavailable"},
        {"{\"cmd\":\"ppu_state\"}", "ppu unavailable"},
        {"{\"cmd\":\"screenshot\"}", "ppu unavailable"},
        {"{\"cmd\":\"registers\"}", "cpu unavailable"},
        {"{\"cmd\":\"runtime_trace\"}", "runtime trace unavailable"},
        {"{\"cmd\":\"misses\"}", "misses_query callback not wired"},
        {"{\"cmd\":\"savestate_save\"}", "savestate_save callback not wired"},
        {"{\"cmd\":\"savestate_load\"}", "savestate_load callback not wired"},
        {"{\"cmd\":\"fp_save\"}", "fp_save callback not wired (insn fingerprinting unavailable)"},
        {"{\"cmd\":\"set_break_pc\"}", "missing value"},
        {"{\"cmd\":\"symbol\"}", "missing addr"},
        {"{\"cmd\":\"cyc_anchor\"}", "missing pc"},
        {"{\"cmd\":\"nothing\"}", "unknown command"},
        {"", "unknown command"},
        {"ping ", "malformed request: expected value at offset 0"},
        {" ping", "malformed request: expected value at offset 1"},
    };
    // The bare word "ping" is the one line accepted without JSON, and only when it is the whole
    // line. With a space before or after it the line goes to the JSON parser, which refuses it. An
    // empty line is an unknown command.
    for (const Golden& c : kCases) {
        std::string out;
        bool quit = false, failed = false;
        dispatch(empty, c.request, out, quit, failed);
        EXPECT_EQ(out, std::string("{\"ok\":false,\"error\":\"") + c.reply + "\"}") << c.request;
    }
    std::string out;
    bool quit = false, failed = false;
    dispatch(empty, "{\"cmd\":\"run_status\"}", out, quit, failed);
    EXPECT_EQ(out, "{\"ok\":false,\"error\":\"no run_status\"}");
    // Some commands need nothing of the context. "pause" falls back to a short fixed reply when
    // there is no run_status, and counters that are absent read as zero.
    dispatch(empty, "{\"cmd\":\"pause\"}", out, quit, failed);
    EXPECT_EQ(out, "{\"ok\":true,\"run\":\"paused\"}");
    dispatch(empty, "{\"cmd\":\"frame\"}", out, quit, failed);
    EXPECT_EQ(out, "{\"ok\":true,\"frame\":0}");
    dispatch(empty, "{\"cmd\":\"counters\"}", out, quit, failed);
    EXPECT_EQ(out,
              "{\"ok\":true,\"steps\":0,\"irq_entries\":0,\"swi_entries\":0,\"halt_steps\":0,"
              "\"vblank_irqs_raised\":0,\"cycles_elapsed\":0,\"last_step_cycles\":0,\"sync_frames\":0}");

    Fixture f;
    // The count may go up to 1000000, and a value that is not a whole number from zero up within
    // 64 bits is treated as missing. The addresses out of range are the first ones behind their
    // regions. For the large length, a plain sum of address and length would wrap around: 1 plus
    // 18446744073709551615 is 0 and would seem to fit.
    const Golden kArgs[] = {
        {"{\"cmd\":\"run_frames\"}", "missing n"},
        {"{\"cmd\":\"run_frames\",\"n\":1000001}", "n too large"},
        {"{\"cmd\":\"run_frames\",\"n\":-1}", "missing n"},
        {"{\"cmd\":\"run_frames\",\"n\":1.5}", "missing n"},
        {"{\"cmd\":\"run_frames\",\"n\":true}", "missing n"},
        {"{\"cmd\":\"run_frames\",\"n\":18446744073709551617}", "missing n"},  // does not fit: refused
        {"{\"cmd\":\"read_oam\",\"addr\":0}", "missing addr/len"},
        {"{\"cmd\":\"read_vram\",\"addr\":\"0x06018000\",\"len\":1}", "out of range"},
        {"{\"cmd\":\"read_io\",\"addr\":\"0x04000400\",\"len\":1}", "out of range"},
        {"{\"cmd\":\"read_ewram\",\"addr\":1,\"len\":18446744073709551615}", "out of range"},
        {"{\"cmd\":\"savestate_save\",\"path\":\"\"}", "missing path"},
        {"{\"cmd\":\"savestate_save\",\"pth\":\"x\"}", "missing path"},
        {"{\"cmd\":\"savestate_save\",\"path\":\"fail\"}", "savestate_save failed"},
        {"{\"cmd\":\"savestate_load\",\"path\":\"fail\"}", "savestate_load failed"},
        {"{\"cmd\":\"fp_save\",\"path\":\"full\"}", "fp_save: could not write FULL"},
        {"{\"cmd\":\"savestate_save\",\"path\":\"refuse\"}",
         "snapshot: cannot open for write: C:\\\\x \\\"y\\\""},
    };
    for (const Golden& c : kArgs) {
        std::string message = c.reply;
        // FULL stands for a path that is known only at run time.
        if (const std::size_t at = message.find("FULL"); at != std::string::npos)
            message.replace(at, 4, f.in_states("full"));
        EXPECT_EQ(f.request(c.request), "{\"ok\":false,\"error\":\"" + message + "\"}") << c.request;
    }
    // The refused counts have run no frame at all.
    EXPECT_EQ(f.step_calls, 0);

    // Key input without a machine: refused before any frame runs.
    f.ctx.bus = nullptr;
    EXPECT_EQ(f.request("{\"cmd\":\"run_frames\",\"n\":2,\"keyinput\":0}"),
              "{\"ok\":false,\"error\":\"bus unavailable\"}");
    // The bus is looked for before the first step, so the client does not get frames that ran
    // without its keys.
    EXPECT_EQ(f.step_calls, 0);
}

TEST(DebugProtocol, OnlyTheValueOfCmdSelectsTheCommand) {
    Fixture f;
    bool quit = false;
    // Other commands' names as keys or as values run nothing of theirs.
    EXPECT_EQ(f.request("{\"frame\":1,\"step\":2}"), "{\"ok\":false,\"error\":\"unknown command\"}");
    EXPECT_EQ(f.request("{\"cmd\":\"frame\",\"emu_x\":1,\"then\":\"step\"}"), "{\"ok\":true,\"frame\":8}");
    EXPECT_EQ(f.request("{\"cmd\":\"step\",\"then\":\"quit\"}", &quit), "{\"ok\":true,\"frame\":9}");
    EXPECT_FALSE(quit);
    const std::string regs = f.request("{\"cmd\":\"registers\",\"comment\":\"continue\"}");
    // With a start position of 0, rfind can match only at the beginning, which makes this a test
    // of the prefix.
    EXPECT_EQ(regs.rfind("{\"ok\":true,\"r0\":256,", 0), 0u) << regs;
    EXPECT_EQ(f.continues, 0);
    EXPECT_EQ(f.request("{\"cmd\":\"savestate_save\",\"path\":\"step\"}"),
              "{\"ok\":true,\"saved\":\"step\"}");
    EXPECT_EQ(f.request("{\"cmd\":\"savestate_save\",\"path\":\"frame\"}"),
              "{\"ok\":true,\"saved\":\"frame\"}");
    // One step in all, from the one request whose "cmd" is "step"; the word as a key, a path or
    // another value has run none.
    EXPECT_EQ(f.step_calls, 1);
    // The name is the string's value, escapes resolved.
    EXPECT_EQ(f.request("{\"cmd\":\"\\u0070ing\"}"), "{\"ok\":true,\"who\":\"halvex_native\"}");

    // Lines that are not one JSON object, or whose "cmd" is not a known
    // command's name, run nothing.
    const Golden kRefused[] = {
        {"{\"cmd\":\"quit\"", "malformed request: expected , or } at offset 13"},
        {"{\"cmd\":\"quit\"} x", "malformed request: trailing characters after JSON value"},
        {"{\"cmd\":\"quit\"}{\"cmd\":\"quit\"}", "malformed request: trailing characters after JSON value"},
        {"{\"cmd\":\"quit\",}", "malformed request: expected key at offset 14"},
        {"{\"cmd\":\"qu\\it\"}", "malformed request: bad escape at offset 12"},
        // JSON, but no object: the request is malformed, not an unknown command.
        {"[\"quit\"]", "malformed request: not a JSON object (an array)"},
        {"[]", "malformed request: not a JSON object (an array)"},
        {"\"quit\"", "malformed request: not a JSON object (a string)"},
        {"\"x\"", "malformed request: not a JSON object (a string)"},
        {"1", "malformed request: not a JSON object (a number)"},
        {"null", "malformed request: not a JSON object (null)"},
        {"true", "malformed request: not a JSON object (a boolean)"},
        // A key named twice: no reader may take the first value where another
        // takes the last.
        {"{\"cmd\":\"quit\",\"cmd\":\"frame\"}", "malformed request: duplicate key \\\"cmd\\\" at offset 14"},
        {"{\"cmd\":\"frame\",\"cmd\":\"quit\"}", "malformed request: duplicate key \\\"cmd\\\" at offset 15"},
        {"{\"cmd\":\"savestate_save\",\"path\":\"a\",\"path\":\"b\"}",
         "malformed request: duplicate key \\\"path\\\" at offset 35"},
        {"{\"cmd\":\"ping\",\"x\":{\"k\":1,\"k\":2}}",
         "malformed request: duplicate key \\\"k\\\" at offset 25"},
        {"{\"cmd\":[\"quit\"]}", "unknown command"},
        {"{\"cmd\":1}", "unknown command"},
        {"{\"cmd\":\"QUIT\"}", "unknown command"},
        {"{\"cmd\":\"quit \"}", "unknown command"},
        {"{\"Cmd\":\"quit\"}", "unknown command"},
    };
    // Offsets count bytes from 0. The first line breaks off after 13 bytes, so the missing bracket
    // is reported at 13, and a second key behind {"cmd":"quit", starts at 14. A repeated key is
    // refused even inside a nested object that the command would not look at.
    for (const Golden& c : kRefused) {
        EXPECT_EQ(f.request(c.request, &quit), std::string("{\"ok\":false,\"error\":\"") + c.reply + "\"}")
            << c.request;
        EXPECT_FALSE(quit) << c.request;
    }

    // The hook goes first and may decline.
    f.ctx.command_hook = [](const std::string& line, std::string& reply) {
        if (line.find("\"mine\"") == std::string::npos) {
            // A hook that declines may have written to the reply already. The ping below must get
            // its normal answer with nothing of this text in it.
            reply = "garbage the server must not keep";
            return false;
        }
        reply = "{\"ok\":true,\"hooked\":true}";
        return true;
    };
    EXPECT_EQ(f.request("{\"cmd\":\"mine\",\"x\":\"ping\"}"), "{\"ok\":true,\"hooked\":true}");
    EXPECT_EQ(f.request("ping"), "{\"ok\":true,\"who\":\"halvex_native\"}");
}

TEST(DebugProtocol, ALongRunStopsWhenItsClientHasGone) {
    Fixture f;
    std::string out;
    bool quit = false, failed = false;
    // Asked between frames and true once three have run. The reply is then not ok, but it still
    // tells how far the run came: three frames, from 8 to 11.
    const std::function<bool()> gone_after_three = [&f] { return f.step_calls >= 3; };
    dispatch(f.ctx, "{\"cmd\":\"run_frames\",\"n\":1000000}", out, quit, failed, gone_after_three);
    EXPECT_EQ(out, "{\"ok\":false,\"frames\":3,\"frame\":11}");
    EXPECT_EQ(f.step_calls, 3);
}

TEST(DebugProtocol, StepsReportFailureAndRunFramesStopsAtTheFirst) {
    Fixture f;
    // The third call fails, so two frames count and the counter goes from 8 to 10. The calls four
    // and five are not made, which the count of 3 confirms.
    f.fail_step_at = 3;
    bool failed = false;
    EXPECT_EQ(f.request("{\"cmd\":\"run_frames\",\"n\":5}", nullptr, &failed),
              "{\"ok\":false,\"frames\":2,\"frame\":10}");
    EXPECT_TRUE(failed);
    EXPECT_EQ(f.step_calls, 3);
    // Zero is a valid count and succeeds without a step, unlike a count that is missing.
    EXPECT_EQ(f.request("{\"cmd\":\"run_frames\",\"n\":0}"), "{\"ok\":true,\"frames\":0,\"frame\":10}");
    EXPECT_EQ(f.step_calls, 3);

    // A step on the server's thread that the session refuses runs nothing.
    f.ctx.step_inst_allowed = [](std::string& why) {
        // The reason given here becomes the error text of the reply, with its quotes escaped.
        why = "guest is running \"free\"";
        return false;
    };
    EXPECT_EQ(f.request("{\"cmd\":\"step_inst\"}"),
              "{\"ok\":false,\"error\":\"guest is running \\\"free\\\"\"}");
    EXPECT_EQ(f.step_insts, 0);

    // Without either register file the step reply carries no registers.
    f.ctx.step_inst_allowed = nullptr;
    // With cpu gone and interp_cpu not set, the program counter reads as zero and the fields from
    // r0 to cpsr are left out.
    f.ctx.cpu = nullptr;
    EXPECT_EQ(f.request("{\"cmd\":\"step_inst\"}"),
              "{\"ok\":true,\"pc\":0,\"frame\":10,\"cycles\":7,\"cycles_elapsed\":6}");
}

TEST(DebugProtocol, InterpreterRegistersWhenTheRuntimeFileIsAbsent) {
    Fixture f;
    armv4t::CPUState interp{};
    for (std::uint32_t i = 0; i < 16; ++i) interp.r[i] = i;
    // The interpreter keeps its flags as separate fields, so the reply has to pack them into one
    // word: N is bit 31, T is bit 5 and the mode takes the low five bits, which gives 2147483648 +
    // 32 + 31 = 2147483711.
    interp.cpsr.n = 1;
    interp.cpsr.t = 1;
    interp.cpsr.mode = 0x1F;
    f.ctx.cpu = nullptr;
    f.ctx.interp_cpu = &interp;
    const std::string reply = f.request("{\"cmd\":\"registers\"}");
    EXPECT_NE(reply.find("\"r15\":15,\"cpsr\":2147483711}"), std::string::npos) << reply;  // N | T | 0x1F
}

TEST(DebugProtocol, ArgumentsReadAsJsonReadsThem) {
    struct Case {
        const char* value;  // the JSON text of the argument
        bool ok;
        std::uint64_t expected;
    };
    // A JSON number counts by its value, so 1e3 is fine and 1.5 is not. A string has to be plain
    // decimal digits, or hex digits behind 0x or 0X, with no space, sign or exponent, so "1e3" in
    // quotes is refused. Both forms reach up to 18446744073709551615, and one more is refused and
    // does not wrap around.
    const Case kCases[] = {
        {"16", true, 16},
        {"1e3", true, 1000},
        {"\t 16 ", true, 16},  // JSON's own white space
        {"18446744073709551615", true, UINT64_MAX},
        {"\"0x10\"", true, 16},
        {"\"0XfF\"", true, 255},
        {"\"16\"", true, 16},
        {"\"0xFFFFFFFFFFFFFFFF\"", true, UINT64_MAX},
        {"\"0x10000000000000000\"", false, 0},
        {"\"18446744073709551616\"", false, 0},
        {"\"0x\"", false, 0},
        {"\"\"", false, 0},
        {"\" 16\"", false, 0},
        {"\"16 \"", false, 0},
        {"\"1e3\"", false, 0},
        {"\"-1\"", false, 0},
        {"-1", false, 0},
        {"1.5", false, 0},
        {"null", false, 0},
        {"false", false, 0},
        {"[16]", false, 0},
        {"{\"n\":16}", false, 0},
    };
    for (const Case& c : kCases) {
        const halvex::json::Value request = parsed(std::string("{\"n\":") + c.value + "}");
        // A marker: a refused argument has to leave the variable alone.
        std::uint64_t v = 7;
        EXPECT_EQ(extract_uint(request, "n", v), c.ok) << c.value;
        EXPECT_EQ(v, c.ok ? c.expected : 7u) << c.value;
    }
    std::uint64_t v = 0;
    EXPECT_FALSE(extract_uint(parsed("{\"m\":1}"), "n", v));
    // A request that is no object has no arguments, so the lookup fails without an error of its
    // own.
    EXPECT_FALSE(extract_uint(parsed("[1]"), "n", v));

    std::string s = "kept";
    EXPECT_TRUE(extract_string(parsed("{\"path\": \"\\u0041\\\\b\\\"c\\n\\u00e9\"}"), "path", s));
    EXPECT_EQ(s, "A\\b\"c\n\xc3\xa9");
    s = "kept";
    EXPECT_FALSE(extract_string(parsed("{\"path\":1}"), "path", s));
    EXPECT_FALSE(extract_string(parsed("{\"path\":null}"), "path", s));
    EXPECT_EQ(s, "kept");

    // Through the dispatcher: 1e3 is a thousand, the tab is white space.
    Fixture f;
    // 1.6e1 is 16, the offset where the fixture has put its four bytes.
    EXPECT_EQ(f.request("{\"cmd\":\"read_ewram\",\"addr\":1.6e1,\"len\":\t4}"),
              "{\"ok\":true,\"base\":33554448,\"len\":4,\"data\":\"deadbeef\"}");
}

TEST(DebugProtocol, EveryReplyIsJsonWhateverTheBytes) {
    Fixture f;
    f.ctx.savestate_save = [](const std::string& path, std::string& error) {
        error = "snapshot: cannot open for write: " + path;
        return false;
    };
    // Control bytes, a quote, a lone continuation byte and a cut sequence.
    const std::string path = std::string("a\x01\x1f\"\\b\x80\xe2\x82", 9) + "\xc3\xa9";
    std::string request = "{\"cmd\":\"savestate_save\",\"path\":\"";
    // Only the quote and the backslash are escaped. The control bytes and the broken sequences go
    // into the request raw, and the parser lets them through, as the reply to the second request
    // shows.
    for (char c : path) {
        if (c == '"' || c == '\\') request += '\\';
        request += c;
    }
    request += "\"}";
    // The path comes back within an error text here and as the saved name in the next request, so
    // both ways into a reply are tried. The check itself is in request().
    f.request(request);
    f.ctx.savestate_save = [](const std::string&, std::string&) { return true; };
    const std::string saved = f.request(request);
    EXPECT_NE(saved.find("\\u0001\\u001f\\\"\\\\b\\u0080\\u00e2\\u0082\xc3\xa9"), std::string::npos) << saved;
    // Names from a symbol table with control bytes.
    static const GbaSymbolEntry kOdd[] = {{0x08000000, "tab\there\xff"}};
    gba_symbol_register_cart(kOdd, 1);
    // The address is four bytes behind the entry, so the lookup finds it and its odd name goes
    // into the reply.
    f.request("{\"cmd\":\"symbol\",\"addr\":\"0x08000004\"}");
    // Odd lines that reach no command.
    for (const std::string& line : {std::string("\x00\x01", 2), std::string("\""),
                                    std::string("{\"cmd\":\"read_ewram\",\"addr\":\"0x\",\"len\":\"0x\"}")})
        f.request(line);
}

TEST(DebugProtocol, ReadsTakeAddressesOrOffsetsWithoutMirroring) {
    Fixture f;
    const std::string by_offset = f.request("{\"cmd\":\"read_ewram\",\"addr\":16,\"len\":4}");
    // Offset 16 and address 0x02000010 are the same byte, and even the base in the two replies
    // agrees.
    EXPECT_EQ(f.request("{\"cmd\":\"read_ewram\",\"addr\":\"0x02000010\",\"len\":4}"), by_offset);
    // The end of the region is a valid place for a read of no bytes. With a length of 1 the same
    // address is out of range.
    EXPECT_EQ(f.request("{\"cmd\":\"read_vram\",\"addr\":\"0x06018000\",\"len\":0}"),
              "{\"ok\":true,\"base\":100761600,\"len\":0,\"data\":\"\"}");
    // The register at 0x04000006 is the line counter. The read has to show the PPU's present value
    // and not a byte stored earlier.
    f.tm.ppu->vcount = 0x9F;
    EXPECT_EQ(f.request("{\"cmd\":\"read_io\",\"addr\":\"0x04000006\",\"len\":2}"),
              "{\"ok\":true,\"base\":67108870,\"len\":2,\"data\":\"9f00\"}");
    const std::string whole = f.request("{\"cmd\":\"read_ewram\",\"addr\":0,\"len\":262144}");
    // Two hex digits for each of the 262144 bytes make 524288 characters on top of the same reply
    // with empty data.
    EXPECT_EQ(whole.size(),
              std::string("{\"ok\":true,\"base\":33554432,\"len\":262144,\"data\":\"\"}").size() + 524288);
}

TEST(DebugProtocol, SymbolWithoutTablesIsNull) {
    Fixture f;
    // An empty table takes the place of the fixture's. An address without a name is still a good
    // request: the names are null and the offsets zero.
    gba_symbol_register_cart(nullptr, 0);
    EXPECT_EQ(f.request("{\"cmd\":\"symbol\",\"addr\":4096}"),
              "{\"ok\":true,\"addr\":4096,\"name\":null,\"offset\":0,\"data_name\":null,\"data_offset\":0}");
}

TEST(DebugProtocol, ScreenshotSendsTheLatchedFrameOrRendersOne) {
    Fixture f;
    gba::GbaPpu& ppu = *f.tm.ppu;
    // Nothing is latched, so the picture has to be drawn for the request. Only its size is checked
    // here: 240 by 160 pixels with three bytes each and two digits per byte are 230400 characters,
    // plus the closing quote and bracket.
    ppu.latched = false;
    const std::string head = "{\"ok\":true,\"w\":240,\"h\":160,\"data\":\"";
    const std::string rendered = f.request("{\"cmd\":\"screenshot\"}");
    ASSERT_EQ(rendered.size(), head.size() + 240 * 160 * 6 + 2);
    EXPECT_EQ(rendered.substr(0, head.size()), head);

    ppu.latched_frame.assign(240 * 160 * 3, 0);
    // Neighbouring bytes differ, so a change in the order of pixels or colours would show in the
    // comparison.
    for (std::size_t i = 0; i < ppu.latched_frame.size(); ++i)
        ppu.latched_frame[i] = static_cast<std::uint8_t>(i * 7);
    ppu.latched = true;
    std::string expected = head;
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::uint8_t b : ppu.latched_frame) {
        expected += kHex[b >> 4];
        expected += kHex[b & 15];
    }
    expected += "\"}";
    // Compared inside EXPECT_TRUE so that a failure does not print two strings of over 230000
    // characters.
    EXPECT_TRUE(f.request("{\"cmd\":\"screenshot\"}") == expected);
}

// FNV-1a as a reader of the hashes would write it, apart from the server's.
std::uint64_t reference_fnv(const std::uint8_t* p, std::size_t n) {
    // The byte is mixed in by exclusive or before the multiplication, not after it, and the
    // product wraps modulo 2^64. Both belong to the definition, and a client that computes the
    // hash has to do the same.
    std::uint64_t h = 0x14650FB0739D0383ull;
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

TEST(DebugProtocol, StateHashIsFnv1aFromItsStartValue) {
    Fixture f;
    gba::GbaBus& b = *f.tm.bus;
    // A pattern of changing bytes, so that the hash depends on their order and not just on the
    // size of the memory.
    for (std::size_t i = 0; i < sizeof b.ewram; ++i) b.ewram[i] = static_cast<std::uint8_t>(i * 31 + 7);
    g_runtime_cycles = 0x0123456789ABCDEFull;
    // Six 64-bit words in a fixed order: the hashes of the five memories, then the cycle count
    // itself, not hashed. The last hash of the reply runs over these 48 bytes, so it changes when
    // any of the memories or the count does.
    const std::uint64_t parts[6] = {
        reference_fnv(b.iwram, sizeof b.iwram), reference_fnv(b.ewram, sizeof b.ewram),
        reference_fnv(b.vram, sizeof b.vram),   reference_fnv(b.pal, sizeof b.pal),
        reference_fnv(b.oam, sizeof b.oam),     g_runtime_cycles};
    std::uint8_t packed[48];
    std::memcpy(packed, parts, sizeof packed);  // little-endian host, as the hash is defined
    char expected[512];
    // The hashes are padded to 16 digits and keep their leading zeros. The cycle count is a plain
    // decimal number, the value of 0x0123456789ABCDEF set above.
    std::snprintf(expected, sizeof expected,
                  "{\"ok\":true,\"cycles\":81985529216486895,\"iwram\":\"%016llx\",\"ewram\":\"%016llx\","
                  "\"vram\":\"%016llx\",\"pal\":\"%016llx\",\"oam\":\"%016llx\",\"hash\":\"%016llx\"}",
                  static_cast<unsigned long long>(parts[0]), static_cast<unsigned long long>(parts[1]),
                  static_cast<unsigned long long>(parts[2]), static_cast<unsigned long long>(parts[3]),
                  static_cast<unsigned long long>(parts[4]),
                  static_cast<unsigned long long>(reference_fnv(packed, sizeof packed)));
    EXPECT_EQ(f.request("{\"cmd\":\"state_hash\"}"), expected);
    // The empty array's hash is the start value itself.
    std::memset(b.oam, 0, sizeof b.oam);
    EXPECT_NE(reference_fnv(b.oam, 0), 0u);
    // With a length of 0 the loop does not run and the pointer is not read, so null is fine here.
    EXPECT_EQ(reference_fnv(nullptr, 0), 1469598103934665603ull);
}

TEST(DebugProtocol, RequestsReachTheMachineThroughTheGate) {
    Fixture f;
    halvex::debug::GuestGate gate;
    // The other tests leave the gate null and run on a single thread. Here a second thread owns
    // the machine for most of the time, and requests have to wait for their turn.
    f.ctx.gate = &gate;
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> guest_steps{0};
    // A guest that writes memory in every step; reads through the gate must
    // see whole steps only (both words always equal).
    std::thread guest([&] {
        std::uint32_t n = 0;
        while (!stop.load()) {
            gate.guest([&] {
                ++n;
                // The two words are written one after the other within one gate call. A read that
                // got in between would see n in the first and n - 1 in the second.
                std::memcpy(f.tm.bus->ewram, &n, 4);
                std::memcpy(f.tm.bus->ewram + 4, &n, 4);
                // A plain integer that the "counters" request reads from the other thread; only
                // the gate keeps the two accesses apart.
                ++f.steps;
            });
            // Counted outside the gate and read by the test without it, so this one has to be
            // atomic.
            guest_steps.fetch_add(1);
        }
    });
    while (guest_steps.load() == 0) std::this_thread::yield();
    // Requests interleaved with guest steps: until the guest has gone on
    // stepping between them (or 10 seconds of a starved guest have passed).
    const std::uint64_t first = guest_steps.load();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int requests = 0;
    // At least 200 requests, and more until the guest has made 50 further steps. This shows that a
    // stream of requests does not shut the guest out. The time limit keeps the loop finite if it
    // does, and the check behind it then fails.
    while (requests < 200 || (guest_steps.load() < first + 50 && std::chrono::steady_clock::now() < until)) {
        const std::string r = f.request("{\"cmd\":\"read_ewram\",\"addr\":0,\"len\":8}");
        const std::size_t at = r.find("\"data\":\"");
        ASSERT_NE(at, std::string::npos);
        // The text searched for is 8 characters long, and the data follow it. The first eight
        // digits are one word and the next eight the other.
        EXPECT_EQ(r.substr(at + 8, 8), r.substr(at + 16, 8));
        f.request("{\"cmd\":\"counters\"}");
        ++requests;
    }
    EXPECT_GE(guest_steps.load(), first + 50);
    // The flag has to be set before the join, or the guest would go on for ever. The join in turn
    // has to come before the gate and the machine go out of scope, because the guest uses both.
    stop.store(true);
    guest.join();
}

}  // namespace
