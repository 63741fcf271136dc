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
// status.
using RunGameFn = int (*)(int argc, char** argv, const RunOptions& options);

// No arguments, or "--launcher" alone: the run was started as a user opens an
// application, and the working directory becomes the executable's folder.
bool is_bare_start(int argc, char** argv);

// Exit status of a command line the game refuses before it starts (an
// unknown option, a value out of range); 1 stays the status of rejected dumps.
inline constexpr int kUsageErrorStatus = 2;

struct ProgramBase {
    std::filesystem::path program;  // the absolute program path (empty when unknown)
    std::filesystem::path folder;   // the executable's folder, else the working directory
    bool absolute_ok = false;       // the program path could be made absolute
};

// The absolute program path and its parent folder: a path with a folder part
// made absolute against the working directory; a bare name (found on the
// search path) in the running executable's folder. The working directory when
// the path is empty or cannot be made absolute.
ProgramBase program_base(const char* argv0);

struct SaveChoice {
    std::string path;
    bool from_arguments = false;  // "--save"/"--save-path" with a value was given
};

// The save file: the value of the first "--save" or "--save-path" (from
// element 1) when one follows it; else the first regular file of the title's
// long name, its short name, "saves"/short name, "saves"/long name in `base`;
// else "saves"/short name (which may not exist yet). A folder or other
// non-file entry of one of those names is passed over. Nothing is created.
SaveChoice choose_save_file(const std::vector<std::string>& args, const std::filesystem::path& base,
                            const TitleIdentity& identity);

// Everything `main` does, in its order: "--help" or "-h" prints the usage
// and ends with 0 before anything else; a command line the session would
// refuse ends with two "[tdw]" lines, its message as the session words it
// and a hint (what the value should be, where the message does not say) that
// points to "--help", and kUsageErrorStatus, before anything is written. Then environment defaults,
// RunOptions from `identity`, the absolute program path, bare start and working directory, save file,
// launcher entry, pre-run validation (its failure is exit status 1; after a bare start with a display
// `dialogs` also shows its text), the arguments `main` appends, then `run_game`. Unless "--save" names the
// save file or "--rom" the ROM, the game's own save file beside the executable is appended as "--save" (its
// folder is made first), so a bare start, the launcher's PLAY and a start with the launcher skipped share one
// file. After a bare start whose session failed, `dialogs` shows the could-not-start box. Returns the exit
// status: 0 after a quit in the launcher, 1 when the validation fails, else the session's result.
//
// The game executable's main is this call with title_identity()
// (session/title_identity.h) and halvex::run_game.
int game_main(int argc, char** argv, const TitleIdentity& identity, RunGameFn run_game,
              platform::DialogProvider& dialogs);
// The same with the system's dialogs.
int game_main(int argc, char** argv, const TitleIdentity& identity, RunGameFn run_game);

}  // namespace halvex
