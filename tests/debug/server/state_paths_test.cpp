// The file commands' names stay inside the state folder: relative names only,
// no "..", no links that lead out, one refusal whatever lies outside, an
// existing file that is not of the command's kind is never replaced, and the
// session's own files are never a command's file, by whatever name.

#include "debug/server/state_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "debug/server/protocol.h"
#include "support/json_check.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using halvex::debug::FileKind;
using halvex::debug::FileUse;
using halvex::debug::resolve_state_path;
using halvex::debug::TcpDebugServer;
using halvex::test::ScratchDir;

constexpr FileKind kState{"GBAS", "save state"};

// A state folder beside an "outside" folder, with files, folders, a FIFO and
// links of every kind inside it.
struct Folders {
    ScratchDir scratch;
    fs::path states, outside;

    Folders() {
        const fs::path root = fs::canonical(scratch.path());
        states = root / "states";
        outside = root / "outside";
        fs::create_directories(states / "sub");
        fs::create_directories(states / "dir");
        fs::create_directories(outside);
        scratch.write("states/old.gbas", std::string("GBAS and the rest"));
        scratch.write("states/notes.txt", std::string("the player's notes"));
        scratch.write("states/empty", std::string());
        scratch.write("outside/secret.txt", std::string("not for the server"));
        scratch.write("outside/other.gbas", std::string("GBAS of another folder"));
        ::mkfifo((states / "pipe").c_str(), 0600);
        fs::create_symlink(outside / "secret.txt", states / "out");
        fs::create_symlink(outside / "nothing", states / "gone");
        fs::create_symlink(outside / "other.gbas", states / "out.gbas");
        fs::create_symlink(outside, states / "esc");
        fs::create_symlink("../outside/secret.txt", states / "relout");
        fs::create_symlink("sub", states / "subl");
        fs::create_symlink("old.gbas", states / "in.gbas");
        fs::create_symlink("notes.txt", states / "in.txt");
        fs::create_symlink("loop", states / "loop");
    }

    // The outcome of a name: the resolved path, or the error.
    std::string resolve(const std::string& name, FileUse use) const {
        std::string resolved, error;
        if (!resolve_state_path(states.string(), name, use, kState, resolved, error))
            return "error: " + error;
        return resolved;
    }
    std::string refused(const std::string& name) const {
        return "error: path refused: " + name + " (names are relative to the state folder " +
               states.string() + " and stay inside it)";
    }
};

TEST(StatePaths, NamesResolveInsideTheFolderOrAreRefused) {
    Folders f;
    const std::string in = f.states.string() + "/";
    struct Case {
        std::string name;
        std::string replace;  // outcome for a save
        std::string read;     // outcome for a load
    };
    const Case kCases[] = {
        {"new.gbas", in + "new.gbas", in + "new.gbas"},
        {"old.gbas", in + "old.gbas", in + "old.gbas"},
        {"./sub//x.gbas", in + "sub/x.gbas", in + "sub/x.gbas"},
        {"subl/x.gbas", in + "sub/x.gbas", in + "sub/x.gbas"},
        {"in.gbas", in + "old.gbas", in + "old.gbas"},
        {"notes.txt", "error: not a save state, left as it is: notes.txt", in + "notes.txt"},
        {"in.txt", "error: not a save state, left as it is: in.txt", in + "notes.txt"},
        {"empty", "error: not a save state, left as it is: empty", in + "empty"},
        {"pipe", "error: not a file: pipe", "error: not a file: pipe"},
        {"dir", "error: not a file: dir", "error: not a file: dir"},
        {"nosub/x.gbas", "error: no such folder in the state folder: nosub/x.gbas",
         "error: no such folder in the state folder: nosub/x.gbas"},
        {"old.gbas/x", "error: no such folder in the state folder: old.gbas/x",
         "error: no such folder in the state folder: old.gbas/x"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(f.resolve(c.name, FileUse::replace), c.replace) << c.name;
        EXPECT_EQ(f.resolve(c.name, FileUse::read), c.read) << c.name;
    }

    // Out of the folder by name or through a link, existing or not: one
    // refusal, for saving and loading alike.
    for (const std::string& name :
         {(f.outside / "secret.txt").string(), std::string("/dev/full"), std::string("../outside/secret.txt"),
          std::string("../outside/nothing"), std::string("sub/../old.gbas"), std::string(".."),
          std::string("."), std::string("out"), std::string("gone"), std::string("out.gbas"),
          std::string("relout"), std::string("esc/secret.txt"), std::string("esc/nothing"),
          std::string("loop"), std::string("a\0b", 3)}) {
        EXPECT_EQ(f.resolve(name, FileUse::replace), f.refused(name)) << name;
        EXPECT_EQ(f.resolve(name, FileUse::read), f.refused(name)) << name;
    }

    std::string resolved, error;
    EXPECT_FALSE(resolve_state_path("", "x.gbas", FileUse::read, kState, resolved, error));
    EXPECT_EQ(error, "state folder unavailable: the session has none");
    EXPECT_FALSE(
        resolve_state_path((f.states / "none").string(), "x.gbas", FileUse::read, kState, resolved, error));
    EXPECT_EQ(error.rfind("state folder unavailable: " + (f.states / "none").string() + ": ", 0), 0u)
        << error;
}

// Through the protocol: a refused save never reaches the callback and leaves
// the file as it was; a load cannot tell an existing file outside from a
// missing one.
TEST(StatePaths, TheFileCommandsKeepToTheFolder) {
    Folders f;
    int saves = 0, loads = 0, footprints = 0;
    TcpDebugServer::Context ctx;
    ctx.state_folder = f.states.string();
    ctx.savestate_save = [&](const std::string&, std::string&) { return ++saves, true; };
    ctx.savestate_load = [&](const std::string&, std::string&) { return ++loads, true; };
    ctx.fp_save = [&](const std::string&, std::uint32_t& count, std::string&) {
        count = 1;
        return ++footprints, true;
    };
    const auto request = [&](const std::string& line) {
        std::string out;
        bool quit = false, failed = false;
        halvex::debug::protocol::dispatch(ctx, line, out, quit, failed);
        EXPECT_TRUE(halvex::debug::testing::is_json(out)) << out;
        return out;
    };
    const std::string secret = (f.outside / "secret.txt").string();
    EXPECT_EQ(request("{\"cmd\":\"savestate_save\",\"path\":\"notes.txt\"}"),
              "{\"ok\":false,\"error\":\"not a save state, left as it is: notes.txt\"}");
    EXPECT_EQ(request("{\"cmd\":\"savestate_save\",\"path\":\"" + secret + "\"}")
                  .rfind("{\"ok\":false,\"error\":\"path refused: ", 0),
              0u);
    EXPECT_EQ(request("{\"cmd\":\"fp_save\",\"path\":\"notes.txt\"}"),
              "{\"ok\":false,\"error\":\"not a footprint file, left as it is: notes.txt\"}");
    EXPECT_EQ(request("{\"cmd\":\"fp_save\",\"path\":\"nosub/fp.bin\"}"),
              "{\"ok\":false,\"error\":\"no such folder in the state folder: nosub/fp.bin\"}");
    EXPECT_EQ(request("{\"cmd\":\"fp_save\",\"path\":\"/dev/full\"}")
                  .rfind("{\"ok\":false,\"error\":\"path refused: /dev/full ", 0),
              0u);
    EXPECT_EQ(saves + footprints, 0);
    EXPECT_EQ(f.scratch.read("states/notes.txt"), "the player's notes");

    const auto load_reply = [&](const std::string& target) {
        std::string reply = request("{\"cmd\":\"savestate_load\",\"path\":\"../outside/" + target + "\"}");
        const std::size_t at = reply.find(target);
        if (at != std::string::npos) reply.replace(at, target.size(), "NAME");
        return reply;
    };
    EXPECT_EQ(load_reply("secret.txt"), load_reply("nothing.txt"));
    EXPECT_EQ(loads, 0);

    EXPECT_EQ(request("{\"cmd\":\"savestate_save\",\"path\":\"old.gbas\"}"),
              "{\"ok\":true,\"saved\":\"old.gbas\"}");
    EXPECT_EQ(request("{\"cmd\":\"fp_save\",\"path\":\"runs.fp\"}"), "{\"ok\":true,\"count\":1}");
    EXPECT_EQ(saves + footprints, 2);
}

// The session's own files (its save, made or not yet, the sidecars, the
// dumps) are refused by name, through a link, as a hard link, for reading as
// for writing, and through the protocol the folder is left as it was. (A link
// to a file not made yet is refused as every dangling link is.)
TEST(StatePaths, TheSessionsOwnFilesAreRefusedByWhatTheyResolveTo) {
    Folders f;
    const std::string in = f.states.string() + "/";
    f.scratch.write("states/game.gba", std::string("the ROM"));
    f.scratch.write("states/rom.cfg", in + "game.gba\n");
    f.scratch.write("outside/bios.bin", std::string("the BIOS"));
    fs::create_hard_link(f.states / "game.gba", f.states / "copy.gba");
    fs::create_symlink("game.gba", f.states / "alias.gba");
    fs::create_symlink("../game.gba", f.states / "sub/deep.gba");
    const std::vector<halvex::debug::OwnedFile> owned{
        {in + "game.sav", "save file"},  // not made yet
        {in + "game.sav.lock", "save file's lock"},
        {in + "game.gba", "ROM"},
        {in + "rom.cfg", "ROM sidecar (rom.cfg)"},
        {(f.outside / "bios.bin").string(), "BIOS"},
    };
    struct Case {
        std::string name;
        std::string what;
    };
    const Case kCases[] = {
        {"game.sav", "save file"}, {"./game.sav", "save file"}, {"subl/../game.sav", ""},
        {"alias.gba", "ROM"},      {"sub/deep.gba", "ROM"},     {"game.sav.lock", "save file's lock"},
        {"game.gba", "ROM"},       {"copy.gba", "ROM"},         {"rom.cfg", "ROM sidecar (rom.cfg)"},
    };
    for (const Case& c : kCases) {
        for (const FileUse use : {FileUse::replace, FileUse::read}) {
            std::string resolved, error;
            EXPECT_FALSE(resolve_state_path(f.states.string(), c.name, use, kState, resolved, error, owned))
                << c.name;
            if (c.what.empty()) continue;  // ".." is refused as leaving the folder
            EXPECT_EQ(error, "path refused: " + c.name + " is the session's " + c.what) << c.name;
        }
    }
    // Other names are what they were; a name that merely ends alike is no
    // owned file.
    std::string resolved, error;
    EXPECT_TRUE(
        resolve_state_path(f.states.string(), "game.sav2", FileUse::replace, kState, resolved, error, owned))
        << error;
    EXPECT_TRUE(resolve_state_path(f.states.string(), "sub/game.sav", FileUse::replace, kState, resolved,
                                   error, owned))
        << error;

    // Through the protocol nothing reaches the callbacks and nothing in the
    // folder changes.
    int calls = 0;
    TcpDebugServer::Context ctx;
    ctx.state_folder = f.states.string();
    ctx.owned_files = owned;
    ctx.savestate_save = [&](const std::string&, std::string&) { return ++calls, true; };
    ctx.savestate_load = [&](const std::string&, std::string&) { return ++calls, true; };
    ctx.fp_save = [&](const std::string&, std::uint32_t&, std::string&) { return ++calls, true; };
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(f.states))
            names.push_back(e.path().string() + (fs::is_regular_file(e.symlink_status())
                                                     ? "=" + std::to_string(fs::file_size(e.path()))
                                                     : ""));
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = listing();
    for (const char* cmd : {"savestate_save", "savestate_load", "fp_save"}) {
        for (const char* name : {"game.sav", "alias.gba", "sub/deep.gba", "copy.gba", "rom.cfg"}) {
            std::string out;
            bool quit = false, failed = false;
            halvex::debug::protocol::dispatch(
                ctx, std::string("{\"cmd\":\"") + cmd + "\",\"path\":\"" + name + "\"}", out, quit, failed);
            EXPECT_EQ(
                out.rfind(
                    std::string("{\"ok\":false,\"error\":\"path refused: ") + name + " is the session's ", 0),
                0u)
                << cmd << " " << name << ": " << out;
        }
    }
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(listing(), before);
}

}  // namespace
