#pragma once
// Where the debug server's file commands may read and write: inside the
// session's state folder (the folder the state slots go to, which is the
// ROM's folder), and nowhere else. Any local process can reach the server, so
// a request must not be able to overwrite the player's files, nor find out
// whether a file outside that folder exists.
//
// A name is accepted when it is relative ("x.gbas", "runs/a.gbas"), holds no
// ".." component and no NUL byte, and every folder on the way and a
// symbolic link at its end resolve to places inside the state folder. The
// refusals of a name that leaves the folder are one and the same message,
// whether or not anything exists where it leads. A file that is to be
// replaced and already exists must be a regular file that starts with the
// expected magic bytes (a save state, a footprint file): anything else is
// left as it is.
//
// The files the session itself keeps (its save file and the save's
// temporary and lock, the ROM and BIOS dumps, the rom.cfg and bios.cfg
// sidecars, its configuration files) are never a command's file, however the
// name reaches them: a name that resolves to one, through a link or as
// another name of the same file, is refused, for reading as for writing, so a
// state written under the save's name cannot keep the next start from
// loading the save.
//
// What is checked can change before the caller opens the file; the check
// keeps a request from naming a file outside, not a local user who can write
// into the state folder from racing it.

#include <string>
#include <string_view>
#include <vector>

namespace halvex::debug {

enum class FileUse { read, replace };

// The kind of file a command writes: its first bytes, and its name in
// messages.
struct FileKind {
    std::string_view magic;
    std::string_view noun;  // "save state"
};

// One file the session keeps, and what it is in messages ("save file").
struct OwnedFile {
    std::string path;
    std::string what;
};

// Resolves `name` inside `folder`. On success `resolved` is the absolute path
// to use, with every symbolic link resolved. False with the message in
// `error`: "path refused: <name> ..." for a name that is not a relative name
// inside the folder (or leads out of it through a link), "no such folder in
// the state folder: <name>", "not a file: <name>", "not a <noun>, left as it
// is: <name>" (for `replace`, an existing file without the kind's magic),
// "path refused: <name> is the session's <what>" for a name that resolves to
// one of the `owned` files, or "state folder unavailable: ..." when the
// folder itself cannot be resolved (also when `folder` is empty).
bool resolve_state_path(const std::string& folder, const std::string& name, FileUse use, const FileKind& kind,
                        std::string& resolved, std::string& error, const std::vector<OwnedFile>& owned = {});

}  // namespace halvex::debug
