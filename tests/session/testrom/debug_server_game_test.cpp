// The game executable in debug mode ("--tcp PORT") on the test cartridge,
// driven over real loopback sockets: frames run on request, a save state
// taken and loaded gives the same memory back, bulk replies arrive whole,
// every command answers with JSON, the file commands stay in the state
// folder (the ROM's), a
// client polls memory, registers and sound state while the guest runs
// freely (the ThreadSanitizer build runs the same executable and must stay
// silent), steps on the server's thread are refused while it runs, and the
// README's two client examples (Python, and a shell line through nc) drive
// it as printed.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "debug/server/protocol.h"
#include "debug/support/debug_client.h"
#include "debug/support/json_check.h"
#include "platform/tcp_socket.h"
#include "support/child_process.h"
#include "support/debug_game.h"
#include "support/game_run.h"
#include "support/scratch_folder.h"

#if HALVEX_TESTCART_AVAILABLE

namespace {

using halvex::debug::testing::is_json;
using halvex::debug::testing::LineClient;
using halvex::test::ChildProcess;
using halvex::test::ScratchDir;
using halvex::test::TitleCopy;

// The number under "key" in a reply; ~0 when absent.
std::uint64_t number(const std::string& reply, const char* key) {
    return halvex::debug::testing::reply_number(reply, key);
}

using halvex::test::DebugGame;

std::string read_file(const std::string& path) {
    return halvex::test::read_whole_file(path);
}

// Sends a request and checks that the reply is JSON with "ok" true.
std::string ok_request(LineClient& c, const std::string& line) {
    const std::string reply = c.request(line);
    EXPECT_TRUE(is_json(reply)) << line << " -> " << reply.substr(0, 300);
    EXPECT_EQ(reply.rfind("{\"ok\":true", 0), 0u) << line << " -> " << reply.substr(0, 300);
    return reply;
}

// Length of the quoted text after "key": in a reply; npos when absent.
std::size_t text_length(const std::string& reply, const std::string& key) {
    const std::size_t at = reply.find("\"" + key + "\":\"");
    if (at == std::string::npos) return std::string::npos;
    const std::size_t open = at + key.size() + 4;
    const std::size_t close = reply.find('"', open);
    return close == std::string::npos ? std::string::npos : close - open;
}

// Five memory hashes of a state_hash reply (the clock left out).
std::string memory_hashes(const std::string& reply) {
    const std::size_t at = reply.find("\"iwram\"");
    const std::size_t end = reply.find(",\"hash\"");
    return at == std::string::npos || end == std::string::npos ? std::string() : reply.substr(at, end - at);
}

TEST(DebugServerGame, FramesSaveLoadAndBulkRepliesOverRealSockets) {
    ScratchDir dir;
    DebugGame game(dir, "game", {}, {{"HALVEX_WS_WIP", "1"}, {"HALVEX_VIEW_WIDTH", "576"}});
    ASSERT_TRUE(game.listening()) << game.out() << game.err();
    LineClient c(game.port());
    ASSERT_TRUE(c.connected());

    const std::string status = ok_request(c, "{\"cmd\":\"run_status\"}");
    EXPECT_NE(status.find("\"run\":\"paused\",\"parked\":true"), std::string::npos) << status;
    EXPECT_EQ(number(ok_request(c, "{\"cmd\":\"counters\"}"), "steps"), 0u);

    // A step ends at a vertical-blank start (line 160), while the frame
    // number counts wraps of the last line (it starts at 0): after 60 frames
    // the guest is in the vertical blank of frame 59, the 60th.
    const std::string ran = ok_request(c, "{\"cmd\":\"run_frames\",\"n\":60}");
    EXPECT_EQ(number(ran, "frames"), 60u) << ran;
    EXPECT_EQ(number(ran, "frame"), 59u) << ran;
    EXPECT_EQ(number(ok_request(c, "{\"cmd\":\"frame\"}"), "frame"), 59u);
    EXPECT_EQ(number(ok_request(c, "{\"cmd\":\"ppu_state\"}"), "vcount"), 160u);

    // A state, then frames that change memory, then the state back. The
    // name is the state folder's: the ROM's.
    const std::string before = ok_request(c, "{\"cmd\":\"state_hash\"}");
    ok_request(c, "{\"cmd\":\"savestate_save\",\"path\":\"s1.gbas\"}");
    EXPECT_EQ(read_file(dir.file("title/s1.gbas")).substr(0, 4), "GBAS");
    ok_request(c, "{\"cmd\":\"run_frames\",\"n\":30}");
    EXPECT_NE(memory_hashes(ok_request(c, "{\"cmd\":\"state_hash\"}")), memory_hashes(before));
    const std::string loaded = ok_request(c, "{\"cmd\":\"savestate_load\",\"path\":\"s1.gbas\"}");
    EXPECT_EQ(number(loaded, "frame"), 59u) << loaded;
    const std::string after = ok_request(c, "{\"cmd\":\"state_hash\"}");
    EXPECT_EQ(memory_hashes(after), memory_hashes(before));
    EXPECT_EQ(number(after, "cycles"), 0u);  // the clock restarts at a load
    EXPECT_EQ(number(ok_request(c, "{\"cmd\":\"counters\"}"), "cycles_elapsed"), 0u);

    // Bulk replies: the widest picture and the whole sound capture (more
    // frames of sound than its ring holds: about 7 MiB of hex in one line).
    ok_request(c, "{\"cmd\":\"run_frames\",\"n\":500}");
    const std::string shot = ok_request(c, "{\"cmd\":\"screenshot\"}");
    EXPECT_EQ(number(shot, "w"), 576u);
    EXPECT_EQ(number(shot, "h"), 160u);
    EXPECT_EQ(text_length(shot, "data"), 576u * 160 * 6);
    const std::string cap = ok_request(c, "{\"cmd\":\"audio_cap\",\"count\":262144}");
    const std::uint64_t records = number(cap, "count");
    EXPECT_EQ(records, 262144u);
    for (const char* column : {"mixed", "ch1", "ch2", "ch3", "ch4", "direct_a", "direct_b"})
        EXPECT_EQ(text_length(cap, column), 4 * records) << column;

    EXPECT_EQ(c.request("{\"cmd\":\"quit\"}"), "{\"ok\":true,\"bye\":true}");
    const halvex::test::ChildExit exit = game.wait();
    EXPECT_TRUE(exit.exited && exit.code == 0) << game.out() << game.err();
    EXPECT_EQ(game.err().find("ThreadSanitizer"), std::string::npos) << game.err();
}

// One request of every command, and lines that are none, in one session:
// every reply is one JSON object.
TEST(DebugServerGame, EveryCommandAnswersWithJson) {
    ScratchDir dir;
    DebugGame game(dir, "all");
    ASSERT_TRUE(game.listening()) << game.out() << game.err();
    LineClient c(game.port());
    ASSERT_TRUE(c.connected());
    const char* kRequests[] = {
        "ping",
        "{\"cmd\":\"ping\"}",
        "{\"cmd\":\"run_frames\",\"n\":2,\"keyinput\":1023}",
        "{\"cmd\":\"frame\"}",
        "{\"cmd\":\"step\"}",
        "{\"cmd\":\"step_to_vblank\"}",
        "{\"cmd\":\"step_inst\"}",
        "{\"cmd\":\"continue\"}",
        "{\"cmd\":\"resume\"}",
        "{\"cmd\":\"pause\"}",
        "{\"cmd\":\"run_status\"}",
        "{\"cmd\":\"read_oam\",\"addr\":0,\"len\":16}",
        "{\"cmd\":\"read_pal\",\"addr\":0,\"len\":16}",
        "{\"cmd\":\"read_vram\",\"addr\":0,\"len\":16}",
        "{\"cmd\":\"read_iwram\",\"addr\":\"0x03000000\",\"len\":16}",
        "{\"cmd\":\"read_ewram\",\"addr\":0,\"len\":16}",
        "{\"cmd\":\"read_io\",\"addr\":0,\"len\":16}",
        "{\"cmd\":\"matrix_state\"}",
        "{\"cmd\":\"m4a_dump\"}",
        "{\"cmd\":\"m4a_detect\"}",
        "{\"cmd\":\"set_keyinput\",\"value\":1023}",
        "{\"cmd\":\"set_break_pc\",\"value\":0}",
        "{\"cmd\":\"symbol\",\"addr\":\"0x08000000\"}",
        "{\"cmd\":\"ppu_state\"}",
        "{\"cmd\":\"screenshot\"}",
        "{\"cmd\":\"audio_samples\",\"max\":64}",
        "{\"cmd\":\"audio_cap\",\"count\":64}",
        "{\"cmd\":\"audio_state\"}",
        "{\"cmd\":\"audio_trace\"}",
        "{\"cmd\":\"runtime_trace\"}",
        "{\"cmd\":\"cyc_anchor\",\"pc\":\"0x08000000\"}",
        "{\"cmd\":\"irq_cap\"}",
        "{\"cmd\":\"mmio_cap\"}",
        "{\"cmd\":\"state_hash\"}",
        "{\"cmd\":\"registers\"}",
        "{\"cmd\":\"counters\"}",
        "{\"cmd\":\"misses\"}",
        "{\"cmd\":\"savestate_save\",\"path\":\"all.gbas\"}",
        "{\"cmd\":\"fp_save\",\"path\":\"all.fp\"}",
        "{\"cmd\":\"savestate_load\",\"path\":\"all.gbas\"}",
        "{\"cmd\":\"touch_status\"}",
        "{\"cmd\":\"savestate_save\",\"path\":\"../x\\u0001\"}",
        "{\"cmd\":\"nothing\"}",
        "{\"cmd\":\"registers\"",
        "",
        "\x01\xff\"",
    };
    for (const char* request : kRequests) {
        const std::string reply = c.request(request);
        EXPECT_TRUE(is_json(reply)) << request << " -> " << reply.substr(0, 300);
    }
    EXPECT_EQ(c.request("{\"cmd\":\"quit\"}"), "{\"ok\":true,\"bye\":true}");
    const halvex::test::ChildExit exit = game.wait();
    EXPECT_TRUE(exit.exited && exit.code == 0) << game.out() << game.err();
}

// The file commands reach files in the state folder only; nothing outside
// is written or told apart, and a file there that is not a state is kept.
TEST(DebugServerGame, TheFileCommandsStayInTheStateFolder) {
    ScratchDir dir;
    DebugGame game(dir, "paths");
    ASSERT_TRUE(game.listening()) << game.out() << game.err();
    dir.write("title/notes.txt", std::string("the player's notes"));
    dir.write("outside.txt", std::string("a file beside the state folder"));
    LineClient c(game.port());
    ASSERT_TRUE(c.connected());

    const auto error_of = [&](const std::string& line) {
        const std::string reply = c.request(line);
        EXPECT_TRUE(is_json(reply)) << reply;
        halvex::json::Value v;
        std::string error;
        return halvex::json::parse(reply, v, error) ? v.str("error", "<ok>") : reply;
    };
    for (const std::string& path : {dir.file("outside.txt"), std::string("../outside.txt"),
                                    std::string("/dev/full"), std::string("../new.gbas")}) {
        const std::string save = error_of("{\"cmd\":\"savestate_save\",\"path\":\"" + path + "\"}");
        EXPECT_EQ(save.rfind("path refused: " + path + " ", 0), 0u) << save;
        const std::string fp = error_of("{\"cmd\":\"fp_save\",\"path\":\"" + path + "\"}");
        EXPECT_EQ(fp.rfind("path refused: " + path + " ", 0), 0u) << fp;
    }
    EXPECT_EQ(error_of("{\"cmd\":\"savestate_save\",\"path\":\"notes.txt\"}"),
              "not a save state, left as it is: notes.txt");
    EXPECT_EQ(error_of("{\"cmd\":\"fp_save\",\"path\":\"nosub/fp.bin\"}"),
              "no such folder in the state folder: nosub/fp.bin");
    // An existing file outside and a missing one look alike.
    const std::string existing = error_of("{\"cmd\":\"savestate_load\",\"path\":\"../outside.txt\"}");
    const std::string missing = error_of("{\"cmd\":\"savestate_load\",\"path\":\"../outsidx.txt\"}");
    EXPECT_EQ(existing.substr(0, existing.find("outside")), missing.substr(0, missing.find("outsidx")));
    EXPECT_EQ(existing.substr(existing.find("outside") + 7), missing.substr(missing.find("outsidx") + 7));

    EXPECT_EQ(dir.read("title/notes.txt"), "the player's notes");
    EXPECT_EQ(dir.read("outside.txt"), "a file beside the state folder");
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.gbas")));
    EXPECT_EQ(c.request("{\"cmd\":\"quit\"}"), "{\"ok\":true,\"bye\":true}");
    const halvex::test::ChildExit exit = game.wait();
    EXPECT_TRUE(exit.exited && exit.code == 0) << game.out() << game.err();
}

TEST(DebugServerGame, AClientPollsWhileTheGuestRunsFreely) {
    ScratchDir dir;
    DebugGame game(dir, "poll");
    ASSERT_TRUE(game.listening()) << game.out() << game.err();
    LineClient c(game.port());
    EXPECT_EQ(c.request("{\"cmd\":\"continue\"}"), "{\"ok\":true,\"run\":\"running\"}");
    const std::string refused = c.request("{\"cmd\":\"step_inst\"}");
    EXPECT_EQ(refused.rfind("{\"ok\":false,\"error\":\"step_inst refused", 0), 0u) << refused;

    std::uint64_t last_frame = 0;
    bool frames_moved = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    int polls = 0;
    while (std::chrono::steady_clock::now() < until || polls < 50) {
        ok_request(c, "{\"cmd\":\"read_iwram\",\"addr\":0,\"len\":32768}");
        ok_request(c, "{\"cmd\":\"registers\"}");
        ok_request(c, "{\"cmd\":\"audio_state\"}");
        ok_request(c, "{\"cmd\":\"audio_samples\",\"max\":512}");
        ok_request(c, "{\"cmd\":\"state_hash\"}");
        const std::uint64_t frame = number(ok_request(c, "{\"cmd\":\"frame\"}"), "frame");
        frames_moved = frames_moved || (polls > 0 && frame > last_frame);
        last_frame = frame;
        ++polls;
    }
    EXPECT_TRUE(frames_moved) << "the guest ran while it was polled";

    const std::string paused = c.request("{\"cmd\":\"pause\"}");
    EXPECT_NE(paused.find("\"run\":\"paused\""), std::string::npos) << paused;
    std::string stepped;
    for (int i = 0; i < 20 && stepped.rfind("{\"ok\":true", 0) != 0; ++i) {
        stepped = c.request("{\"cmd\":\"step_inst\"}");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(stepped.rfind("{\"ok\":true,\"pc\":", 0), 0u) << stepped;
    EXPECT_EQ(c.request("{\"cmd\":\"quit\"}"), "{\"ok\":true,\"bye\":true}");
    const halvex::test::ChildExit exit = game.wait();
    EXPECT_TRUE(exit.exited && exit.code == 0) << game.err();
    EXPECT_EQ(game.err().find("ThreadSanitizer"), std::string::npos) << game.err();
}

// The footprint file's program counters ("GFP1": magic, record size, u64
// count, then 80-byte records: u64 cycles, u32 pc, ...).
std::vector<std::uint32_t> footprint_pcs(const std::string& path) {
    const std::string bytes = read_file(path);
    std::vector<std::uint32_t> pcs;
    if (bytes.size() < 16 || bytes.compare(0, 4, "GFP1") != 0) return pcs;
    std::uint32_t size = 0;
    std::uint64_t count = 0;
    std::memcpy(&size, bytes.data() + 4, 4);
    std::memcpy(&count, bytes.data() + 8, 8);
    for (std::uint64_t i = 0; i < count && size >= 12 && 16 + (i + 1) * size <= bytes.size(); ++i) {
        std::uint32_t pc = 0;
        std::memcpy(&pc, bytes.data() + 16 + i * size + 8, 4);
        pcs.push_back(pc);
    }
    return pcs;
}

// Under forced interpretation "step_inst" interprets one instruction. After
// a state load (which empties the footprint ring) forty steps leave forty
// footprints, each at the address the step before reported; a run without
// footprints (the batched interpreter loop) steps through the same
// addresses with the same clock.
TEST(DebugServerGame, StepInstInterpretsOneInstructionUnderForcedInterpretation) {
    constexpr int kSteps = 40;
    ScratchDir dir;
    struct Stepped {
        std::vector<std::uint64_t> pcs;  // before the first step, then after each
        std::vector<std::uint64_t> clock;
        std::vector<std::uint32_t> footprints;
    };
    auto run = [&dir](const std::string& tag, bool footprints) {
        Stepped r;
        halvex::test::Env env{{"HALVEX_FORCE_INTERP", "1"}};
        if (footprints) env.emplace_back("HALVEX_INSN_TRACE", "1");
        DebugGame game(dir, tag, {}, env);
        EXPECT_TRUE(game.listening()) << game.out() << game.err();
        LineClient c(game.port());
        EXPECT_TRUE(c.connected());
        ok_request(c, "{\"cmd\":\"run_frames\",\"n\":20}");
        // File names are relative to the state folder (the ROM's).
        const std::string state = tag + ".gbas";
        ok_request(c, "{\"cmd\":\"savestate_save\",\"path\":\"" + state + "\"}");
        r.pcs.push_back(
            number(ok_request(c, "{\"cmd\":\"savestate_load\",\"path\":\"" + state + "\"}"), "pc"));
        for (int i = 0; i < kSteps; ++i) {
            const std::string stepped = ok_request(c, "{\"cmd\":\"step_inst\"}");
            r.pcs.push_back(number(stepped, "pc"));
            r.clock.push_back(number(stepped, "cycles_elapsed"));
        }
        if (footprints) {
            const std::string saved = ok_request(c, "{\"cmd\":\"fp_save\",\"path\":\"" + tag + ".gfp\"}");
            EXPECT_EQ(number(saved, "count"), static_cast<std::uint64_t>(kSteps)) << saved;
            r.footprints = footprint_pcs(dir.file("title/" + tag + ".gfp"));
        }
        EXPECT_EQ(c.request("{\"cmd\":\"quit\"}"), "{\"ok\":true,\"bye\":true}");
        const halvex::test::ChildExit exit = game.wait();
        EXPECT_TRUE(exit.exited && exit.code == 0) << game.err();
        return r;
    };
    const Stepped traced = run("traced", true);
    ASSERT_EQ(traced.footprints.size(), static_cast<std::size_t>(kSteps));
    for (int i = 0; i < kSteps; ++i) EXPECT_EQ(traced.footprints[i], traced.pcs[i]) << "step " << i;
    // One instruction a step: a few cycles each, never a batch's thousands.
    for (int i = 1; i < kSteps; ++i) EXPECT_LT(traced.clock[i] - traced.clock[i - 1], 64u) << "step " << i;
    const Stepped batched = run("batched", false);
    EXPECT_EQ(batched.pcs, traced.pcs);
    EXPECT_EQ(batched.clock, traced.clock);
}

// A queued touch script plays against the emulated frames the session
// runs: a tap's down and up arrive as touch input at their frames and the
// recognizer makes a tap of them.
TEST(DebugServerGame, AQueuedTouchTapPlaysAsTheFramesRun) {
    ScratchDir dir;
    DebugGame game(dir, "touch");
    ASSERT_TRUE(game.listening()) << game.out() << game.err();
    LineClient c(game.port());
    ASSERT_TRUE(c.connected());

    ok_request(c, "{\"cmd\":\"run_frames\",\"n\":2}");
    const std::string queued = ok_request(c, "{\"cmd\":\"touch_tap\",\"x\":120,\"y\":80,\"hold_frames\":3}");
    EXPECT_EQ(number(queued, "queued_steps"), 2u) << queued;
    EXPECT_EQ(number(ok_request(c, "{\"cmd\":\"touch_events\"}"), "total"), 0u);

    ok_request(c, "{\"cmd\":\"run_frames\",\"n\":10}");
    const std::string events = ok_request(c, "{\"cmd\":\"touch_events\"}");
    EXPECT_EQ(number(events, "total"), 2u) << events;
    EXPECT_NE(events.find("\"phase\":\"down\",\"source\":\"tcp\""), std::string::npos) << events;
    EXPECT_NE(events.find("\"phase\":\"up\",\"source\":\"tcp\""), std::string::npos) << events;
    // Three frames apart: the down is the first event, the up the second.
    halvex::json::Value listed;
    std::string error;
    ASSERT_TRUE(halvex::json::parse(events, listed, error)) << error;
    const halvex::json::Value* list = listed.get("events");
    ASSERT_TRUE(list != nullptr && list->array.size() == 2) << events;
    EXPECT_EQ(list->array[0].str("phase", ""), "down");
    EXPECT_EQ(list->array[1].str("phase", ""), "up");
    EXPECT_EQ(list->array[0].integer("frame", -1) + 3, list->array[1].integer("frame", -2)) << events;
    const std::string gestures = ok_request(c, "{\"cmd\":\"touch_gestures\"}");
    EXPECT_NE(gestures.find("\"kind\":\"tap\""), std::string::npos) << gestures;

    EXPECT_EQ(c.request("{\"cmd\":\"quit\"}"), "{\"ok\":true,\"bye\":true}");
    const halvex::test::ChildExit exit = game.wait();
    EXPECT_TRUE(exit.exited && exit.code == 0) << game.out() << game.err();
}

TEST(DebugServerGame, APortInUseEndsTheSessionWithFailure) {
    ScratchDir dir;
    halvex::platform::TcpListener holder;
    ASSERT_EQ(holder.open_loopback(0, 1), halvex::platform::TcpListener::OpenResult::ok);
    TitleCopy title(dir);
    const halvex::test::GameRun r = halvex::test::run_program(
        dir, "busy",
        {halvex::test::program_link(dir, HALVEX_GAME), "--rom", title.rom, "--bios", title.bios, "--save",
         dir.file("b.sav"), "--tcp", std::to_string(holder.local_port())});
    EXPECT_TRUE(r.exited_with(1)) << r.describe();
    EXPECT_NE(
        r.err.find("tcp_debug_server: bind 127.0.0.1:" + std::to_string(holder.local_port()) + " failed"),
        std::string::npos)
        << r.err;
}

// The README's client example, run as printed with the port put in.
TEST(DebugServerGame, TheReadmeClientDrivesTheGame) {
    const std::string readme = read_file(std::string(HALVEX_SOURCE_DIR) + "/README.md");
    const std::size_t start = readme.find("    python3 - PORT <<'EOF'\n");
    ASSERT_NE(start, std::string::npos) << "the README shows a Python client";
    const std::size_t body = readme.find('\n', start) + 1;
    const std::size_t end = readme.find("    EOF\n", body);
    ASSERT_NE(end, std::string::npos);
    std::string script;
    std::istringstream lines(readme.substr(body, end - body));
    for (std::string line; std::getline(lines, line);)
        script += (line.size() >= 4 ? line.substr(4) : "") + "\n";

    const char* python = "/usr/bin/python3";
    if (!std::ifstream(python).good()) GTEST_SKIP() << "no python3 at " << python;
    ScratchDir dir;
    DebugGame game(dir, "readme");
    ASSERT_TRUE(game.listening()) << game.err();
    std::ofstream(dir.file("client.py")) << script;
    const halvex::test::GameRun client = halvex::test::run_program(
        dir, "client", {python, dir.file("client.py"), std::to_string(game.port())});
    ASSERT_TRUE(client.exited_with(0)) << client.describe();
    EXPECT_NE(client.out.find("{\"ok\":true,\"frames\":60,\"frame\":59}"), std::string::npos) << client.out;
    EXPECT_NE(client.out.find("\"r15\":"), std::string::npos) << client.out;
    const halvex::test::ChildExit exit = game.wait();
    EXPECT_TRUE(exit.exited && exit.code == 0) << game.err();
}

// The README's shell example: its printf piped into nc, run as printed
// with the port put in.
TEST(DebugServerGame, TheReadmeShellLineDrivesTheGame) {
    const std::string readme = read_file(std::string(HALVEX_SOURCE_DIR) + "/README.md");
    const std::size_t start = readme.find("    printf '{\"cmd\":\"run_frames\"");
    ASSERT_NE(start, std::string::npos) << "the README shows a shell client";
    std::string command = readme.substr(start + 4, readme.find('\n', start) - start - 4);
    const std::string printed_port = " 5555";
    const std::size_t port_at = command.rfind(printed_port);
    ASSERT_NE(port_at, std::string::npos) << command;

    const char* nc = "/usr/bin/nc";
    if (!std::ifstream(nc).good()) GTEST_SKIP() << "no nc at " << nc << " (scripts/setup.sh installs it)";
    ScratchDir dir;
    DebugGame game(dir, "shell");
    ASSERT_TRUE(game.listening()) << game.err();
    command.replace(port_at, printed_port.size(), " " + std::to_string(game.port()));
    const halvex::test::GameRun client = halvex::test::run_program(dir, "nc", {"/bin/sh", "-c", command});
    ASSERT_TRUE(client.exited_with(0)) << command << "\n" << client.describe();
    EXPECT_EQ(client.out, "{\"ok\":true,\"frames\":60,\"frame\":59}\n{\"ok\":true,\"bye\":true}\n");
    const halvex::test::ChildExit exit = game.wait();
    EXPECT_TRUE(exit.exited && exit.code == 0) << game.err();
}

}  // namespace

#else

TEST(DebugServerGame, NeedsTheTestCartridge) {
    GTEST_SKIP() << "the test cartridge is not built: " << HALVEX_TESTCART_MISSING;
}

#endif
