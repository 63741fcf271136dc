#pragma once
// The process entry of the game: environment defaults, the title's RunOptions,
// the bare start, the save file, the launcher hand-off, the pre-run validation
// and the final argument list, up to the call of the session.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_dialog.h"
#include "session/run_options.h"

namespace halvex {

// The session: `halvex::run_game`, called once with the final arguments
// (count, then pointers into the list's strings, element 0 the program path;
// a null pointer follows the last one but is not counted) and the title's
// RunOptions, which stay valid until it returns. Its result becomes the exit
// status. "--help" and "-h" reach it unchanged: the usage has been printed by
// then, and the session runs on its defaults.
using RunGameFn = int (*)(int argc, char** argv, const RunOptions& options);

// No arguments, or "--launcher" alone: the run was started as a user opens an
// application, and the working directory becomes the executable's folder.
bool is_bare_start(int argc, char** argv);

struct ProgramBase {
    std::filesystem::path folder;  // the executable's folder, else the working directory
    bool absolute_ok = false;      // the program path could be made absolute
};

// The parent folder of the absolute program path; the working directory when
// the path is empty or cannot be made absolute.
ProgramBase program_base(const char* argv0);

struct SaveChoice {
    std::string path;
    bool from_arguments = false;  // "--save"/"--save-path" with a value was given
};

// The save file: the value of the first "--save" or "--save-path" (from
// element 1) when one follows it; else the first regular file of the title's
// long name, its short name, "saves"/short name, "saves"/long name in `base`;
// else "saves"/short name, the "saves" folder being created (errors ignored).
// A folder or other non-file entry of one of those names is passed over.
SaveChoice choose_save_file(const std::vector<std::string>& args, const std::filesystem::path& base,
                            const TitleIdentity& identity);

// Everything `main` does, in its order: environment defaults, RunOptions
// from `identity`, bare start and working directory, save file, launcher
// entry, pre-run validation (its failure is exit status 1), the usage for
// "--help", the arguments `main` appends, then `run_game`. After a bare start
// whose session failed, `dialogs` shows the could-not-start box. Returns the
// exit status: 0 after a quit in the launcher, 1 when the validation fails,
// else the session's result.
//
// The game executable's main is this call with title_identity()
// (session/title_identity.h) and halvex::run_game.
int game_main(int argc, char** argv, const TitleIdentity& identity, RunGameFn run_game,
              platform::DialogProvider& dialogs);
// The same with the system's dialogs.
int game_main(int argc, char** argv, const TitleIdentity& identity, RunGameFn run_game);

}  // namespace halvex
