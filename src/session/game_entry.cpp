#include "session/game_entry.h"

#include <cstdio>
#include <cstring>
#include <system_error>

#include "session/command_line.h"
#include "session/environment_defaults.h"
#include "session/launcher_preboot.h"
#include "session/validate_inputs.h"

namespace halvex {

namespace fs = std::filesystem;

namespace {

bool is_save_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

bool has_argument(const std::vector<std::string>& args, const char* option) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == option) return true;
    }
    return false;
}

}  // namespace

bool is_bare_start(int argc, char** argv) {
    return argc == 1 || (argc == 2 && std::strcmp(argv[1], "--launcher") == 0);
}

ProgramBase program_base(const char* argv0) {
    ProgramBase base;
    std::error_code ec;
    if (argv0 != nullptr && argv0[0] != '\0') {
        const fs::path program = fs::absolute(argv0, ec);
        if (!ec) {
            base.folder = program.parent_path();
            base.absolute_ok = true;
            return base;
        }
    }
    base.folder = fs::current_path(ec);
    if (ec) base.folder = ".";
    return base;
}

SaveChoice choose_save_file(const std::vector<std::string>& args, const fs::path& base,
                            const TitleIdentity& identity) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--save" || args[i] == "--save-path") {
            if (i + 1 < args.size()) return {args[i + 1], true};
            break;  // the option is last: search as if it were absent
        }
    }
    const fs::path saves = base / "saves";
    const fs::path candidates[] = {
        base / identity.save_long_name,
        base / identity.save_short_name,
        saves / identity.save_short_name,
        saves / identity.save_long_name,
    };
    // Only a file counts: a folder of a save file's name is no save file.
    for (const fs::path& c : candidates) {
        if (is_save_file(c)) return {c.string(), false};
    }
    std::error_code ec;
    fs::create_directories(saves, ec);
    return {(saves / identity.save_short_name).string(), false};
}

int game_main(int argc, char** argv, const TitleIdentity& identity, RunGameFn run_game,
              platform::DialogProvider& dialogs) {
    apply_environment_defaults();
    RunOptions options = make_run_options(identity);

    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc) + 8);
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);

    const bool bare = is_bare_start(argc, argv);
    const ProgramBase base = program_base(argc > 0 ? argv[0] : nullptr);
    if (bare && base.absolute_ok) {
        // Relative files of the session ("game.toml", its overlays) are then
        // looked up beside the executable; a failure leaves the folder as is.
        std::error_code ec;
        fs::current_path(base.folder, ec);
    }

    const SaveChoice save = choose_save_file(args, base.folder, identity);
    options.save_file_path = save.path.c_str();

    // After a bare start the working directory is the executable's folder, so
    // a relative program path no longer leads there: the launcher gets the
    // absolute folder.
    const std::string launcher_folder = bare && base.absolute_ok ? base.folder.string() : std::string();
    if (game_launcher_preboot(args, options, launcher_folder) != 0) return 0;
    if (game_validate_inputs(args, options) != 0) return 1;
    if (scan_validation_arguments(args).help) std::fputs(usage_text(), stdout);

    if (bare && !save.from_arguments) {
        args.push_back("--save");
        args.push_back(save.path);
    }
    if (bare) args.push_back("--window");
    if (!has_argument(args, "--bios-hle") && !has_argument(args, "--no-bios-hle"))
        args.push_back("--bios-hle");

    std::vector<char*> session_argv;
    session_argv.reserve(args.size() + 1);
    for (std::string& a : args) session_argv.push_back(a.data());
    session_argv.push_back(nullptr);  // not counted; C callers may rely on it
    std::fflush(stdout);

    const int result = run_game(static_cast<int>(args.size()), session_argv.data(), options);
    if (result != 0 && bare) {
        dialogs.show_message(platform::MessageKind::error, identity.message_caption,
                             "The game could not start. Check your ROM and GBA BIOS dumps.");
    }
    return result;
}

int game_main(int argc, char** argv, const TitleIdentity& identity, RunGameFn run_game) {
    return game_main(argc, argv, identity, run_game, platform::system_dialogs());
}

}  // namespace halvex
