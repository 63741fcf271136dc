#pragma once
// The game executable in debug mode ("--tcp PORT") as a child process of a
// test: on the test cartridge copied into the test's folder, or with the
// arguments the test gives; waited for until it listens, signalled, waited
// for to its end.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/tcp_socket.h"
#include "support/child_process.h"
#include "support/game_run.h"
#include "support/scratch_folder.h"

namespace halvex::test {

// A port nothing listens on a moment ago.
inline std::uint16_t free_port() {
    platform::TcpListener probe;
    if (probe.open_loopback(0, 1) != platform::TcpListener::OpenResult::ok) return 0;
    return probe.local_port();
}

// The whole file, or nothing when it cannot be read.
inline std::string read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class DebugGame {
public:
    // The arguments of a start as given: the program and its options, to
    // which "--tcp" and a free port are added.
    struct Arguments {
        explicit Arguments(std::vector<std::string> a) : argv(std::move(a)) {}
        std::vector<std::string> argv;
    };

    // The game (a link in the test's folder) on the title copied into
    // `dir`/title, its save `<tag>.sav` in `dir`, then `extra`.
    DebugGame(const ScratchDir& dir, const std::string& tag, std::vector<std::string> extra = {},
              const Env& env = {})
        : DebugGame(dir, tag, title_arguments(dir, tag, extra), env) {}

    DebugGame(const ScratchDir& dir, const std::string& tag, Arguments args, const Env& env = {})
        : dir_(dir), tag_(tag) {
        port_ = free_port();
        args.argv.push_back("--tcp");
        args.argv.push_back(std::to_string(port_));
        child_ =
            std::make_unique<ChildProcess>(args.argv, env, dir.file(tag + ".out"), dir.file(tag + ".err"));
    }

    // Waits for the listening line; false after `limit` (or when the game
    // ended first).
    bool listening(std::chrono::seconds limit = std::chrono::seconds(120)) {
        const std::string line = "native: tcp_debug_server listening on 127.0.0.1:" + std::to_string(port_);
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (out().find(line) != std::string::npos) return true;
            ChildExit ended;
            if (child_->ended_within(std::chrono::milliseconds(20), &ended)) return false;
        }
        return false;
    }
    std::uint16_t port() const { return port_; }
    void send(int signal_number) { child_->send(signal_number); }
    ChildExit wait(std::chrono::seconds limit = std::chrono::seconds(60)) { return child_->wait_for(limit); }
    std::string out() const { return read_whole_file(dir_.file(tag_ + ".out")); }
    std::string err() const { return read_whole_file(dir_.file(tag_ + ".err")); }

private:
    static Arguments title_arguments(const ScratchDir& dir, const std::string& tag,
                                     const std::vector<std::string>& extra) {
        const TitleCopy title(dir);
        Arguments a{{program_link(dir, HALVEX_GAME), "--rom", title.rom, "--bios", title.bios, "--save",
                     dir.file(tag + ".sav")}};
        a.argv.insert(a.argv.end(), extra.begin(), extra.end());
        return a;
    }

    const ScratchDir& dir_;
    std::string tag_;
    std::uint16_t port_ = 0;
    std::unique_ptr<ChildProcess> child_;
};

}  // namespace halvex::test
