#pragma once
// The launcher's file pickers: open-file, select-folder and save-file dialogs
// shown by a helper program (zenity, else kdialog, or the one
// LNG_PICKER_PROGRAM names), started from an argument vector, never a shell.
// The chosen path is copied into the caller's buffer, NUL-terminated and cut
// to size - 1 characters. After an open-file dialog the caller's file-name
// patterns are enforced (a dialog lets the user type any name): a refused
// file shows a warning box and counts as a cancel. All dialogs are modal and
// block the user-interface thread; the pickers keep no state between calls.
//
// Without a display or a helper program nothing is started: the try forms
// return -1, as for an unusable buffer, and the user interface falls back to
// its built-in file browser.

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// 1 picked (and allowed by the patterns), 0 cancelled or refused, -1 an
// unusable buffer (null out or zero size) or no native dialog here. A null
// title means "Select file"; a negative count counts as 0; with a count of 0
// (or null patterns) any file is allowed. `description` labels the patterns
// in the dialog.
int launcher_try_pick_file(const char* title, const char* const* patterns, int count, const char* description,
                           char* out, size_t size);
bool launcher_pick_file(const char* title, const char* const* patterns, int count, const char* description,
                        char* out, size_t size);

// A folder; a null title means "Select folder". Results as above.
int launcher_try_pick_folder(const char* title, char* out, size_t size);
bool launcher_pick_folder(const char* title, char* out, size_t size);

// A file to write; a null title means "Save file". The patterns only filter
// the dialog's list. Results as above.
int launcher_try_pick_save_file(const char* title, const char* const* patterns, int count,
                                const char* description, char* out, size_t size);
bool launcher_pick_save_file(const char* title, const char* const* patterns, int count,
                             const char* description, char* out, size_t size);

// Any file, titled "Select game file".
bool launcher_pick_rom(char* out, size_t size);

// True when a native dialog can be shown now (a display and a helper program).
bool launcher_native_file_picker_available(void);

// With SORNET_PICKER_SELFTEST set (and not empty, "0" or "false"): opens one
// "Select game file" dialog, prints "[picker-selftest] ..." lines with the
// outcome to standard output and returns 1; otherwise returns 0 silently.
int launcher_file_picker_selftest(void);

#ifdef __cplusplus
}  // extern "C"

#include <string>

namespace halvex::launcher {

// The warning after a refused pick: what the picker takes, by the
// description (else the patterns); a disc picker (one that lists "*.cue")
// adds where a disc's tracks are named.
std::string picker_refused_text(const char* description, const char* const* patterns, int count);

// Whether the open-file pickers allow `path` under the patterns: "*" and "*.*"
// allow any file; "*.ext" allows a file name (the part after the last '/' or
// '\\') whose extension (from its last '.') equals ".ext" ignoring ASCII case;
// null and empty patterns are skipped; anything else allows nothing. With a
// count below 1 or null patterns every file is allowed.
bool picker_allows(const char* path, const char* const* patterns, int count);

}  // namespace halvex::launcher
#endif
