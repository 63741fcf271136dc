#include "session/game_entry.h"

#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/executable_folder.h"
#include "platform/regular_file.h"
#include "platform/termination_signals.h"
#include "session/args.h"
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

// The session's parser over the arguments as given, less the launcher's own
// two options, which leave the list before the session sees it.
bool command_line_usable(const std::vector<std::string>& args, std::string* err, std::string* hint) {
    std::vector<std::string> session_args;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0 && (args[i] == "--launcher" || args[i] == "--no-launcher")) continue;
        session_args.push_back(args[i]);
    }
    std::vector<char*> argv;
    for (std::string& a : session_args) argv.push_back(a.data());
    Args parsed;
    return parse_cli(static_cast<int>(argv.size()), argv.data(), &parsed, err, hint);
}

// "./halvex" started in /folder is /folder/halvex, not /folder/./halvex.
// ".." stays: through a symbolic link it does not lead where the text says.
fs::path without_dot_components(const fs::path& path) {
    fs::path out;
    for (const fs::path& part : path) {
        if (part != ".") out /= part;
    }
    return out;
}

}  // namespace

bool is_bare_start(int argc, char** argv) {
    return argc == 1 || (argc == 2 && std::strcmp(argv[1], "--launcher") == 0);
}

ProgramBase program_base(const char* argv0) {
    ProgramBase base;
    std::error_code ec;
    if (argv0 != nullptr && argv0[0] != '\0') {
        if (std::strchr(argv0, '/') == nullptr) {
            // A bare name was found on the search path, not in the working
            // directory: the running executable tells its own folder.
            const std::string folder = platform::executable_folder();
            if (!folder.empty()) {
                base.folder = folder;
                base.program = base.folder / argv0;
                base.absolute_ok = true;
                return base;
            }
        }
        const fs::path program = without_dot_components(fs::absolute(argv0, ec));
        if (!ec) {
            base.program = program;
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
    return {(saves / identity.save_short_name).string(), false};
}

int game_main(int argc, char** argv, const TitleIdentity& identity, RunGameFn run_game,
              platform::DialogProvider& dialogs) {
    // A closed output pipe (`| head`) or a file-size limit must not end the
    // game, from the launcher on.
    platform::survive_failed_writes();
    // "--help" answers before anything is looked up, opened, written or run.
    if (help_requested(argc, argv)) {
        std::fputs(usage_text(), stdout);
        std::fflush(stdout);
        return 0;
    }
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc) + 8);
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
    // A mistake on the command line is refused before the launcher, the
    // checks of the dumps or the session could start.
    std::string usage_error;
    std::string usage_hint;
    if (!command_line_usable(args, &usage_error, &usage_hint)) {
        // The message as the session words it, then what to do about it.
        std::fprintf(stderr, "[tdw] %s\n", platform::printable_text(usage_error).c_str());
        if (!usage_hint.empty())
            std::fprintf(stderr, "[tdw] %s; see --help\n", usage_hint.c_str());
        else
            std::fprintf(stderr, "[tdw] see --help for the options\n");
        return kUsageErrorStatus;
    }

    apply_environment_defaults();
    RunOptions options = make_run_options(identity);

    const bool bare = is_bare_start(argc, argv);
    const ProgramBase base = program_base(argc > 0 ? argv[0] : nullptr);
    // From here on the program path is absolute: the launcher, the pre-run
    // validation and the session find the files beside the executable from
    // any working directory, also after a bare start has moved it.
    if (base.absolute_ok && !args.empty()) args[0] = base.program.string();
    if (bare && base.absolute_ok) {
        // Relative files of the session ("game.toml", its overlays) are then
        // looked up beside the executable; a failure leaves the folder as is.
        std::error_code ec;
        fs::current_path(base.folder, ec);
    }

    // One save file per start mode: the one named by "--save"; beside the ROM
    // for a start that names the ROM (the session's own choice); else the
    // game's own, beside the executable, whichever way the game was started
    // (bare, through the launcher's PLAY, or with the launcher skipped).
    const SaveChoice save = choose_save_file(args, base.folder, identity);
    const bool rom_named = has_argument(args, "--rom");
    const bool own_save = !save.from_arguments && !rom_named;
    if (own_save) {
        std::error_code ec;
        fs::create_directories(fs::path(save.path).parent_path(), ec);
    }
    options.save_file_path = save.path.c_str();

    if (game_launcher_preboot(args, options, base.absolute_ok ? base.folder.string() : std::string()) != 0)
        return 0;
    std::string failure;
    if (game_validate_inputs(args, options, &failure) != 0) {
        // Started by double-click, the player has no terminal to read the line.
        if (bare && platform::display_available())
            dialogs.show_message(platform::MessageKind::error, identity.message_caption, failure);
        return 1;
    }

    if (own_save) {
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
    // Without a display the session's own line on the terminal said why.
    if (result != 0 && bare && platform::display_available()) {
        dialogs.show_message(platform::MessageKind::error, identity.message_caption,
                             "The game could not start. Check your ROM and GBA BIOS dumps.");
    }
    return result;
}

int game_main(int argc, char** argv, const TitleIdentity& identity, RunGameFn run_game) {
    return game_main(argc, argv, identity, run_game, platform::system_dialogs());
}

}  // namespace halvex
