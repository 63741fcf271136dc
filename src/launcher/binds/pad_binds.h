#pragma once
// The pad-bind store: one console's shared mapping of its inputs to SDL
// game-controller sources, and per-pad overrides for up to sixteen remembered
// pads (by SDL joystick GUID, with a display name, a user-given flag and a
// dead zone), kept in an INI file ("input.ini" by default) whose other
// sections stay as they are. What the console's pad looks like comes from a
// constant PadBindSpec; up to four specs have a store each. Every operation
// names its spec and the file; the store loads on first use and rewrites the
// whole file after each change.

#include <stdint.h>

#define SNT_PAD_MAX_STORES 4

extern "C" {

struct PadBindSpec {
    const char* const* key_names;     // the INI keys, in input order
    const char* const* defaults;      // default source of each input
    int32_t input_count;              // at most 24 are used
    int32_t cardinal_count;           // direction inputs that healing checks
    int32_t default_deadzone;         // percent, for a newly remembered pad
    int32_t key_width;                // key column; below 1: max(11, longest key)
    const char* seed_text;            // opens a new file
    const char* const* legacy_probe;  // null-terminated prefixes, or null
    int32_t cardinal_first;           // index of the first direction input
};

// Reloads the store of this pad description from `path` (null: "input.ini").
int snt_pad_binds_init(const PadBindSpec* spec, const char* path);
// kind 1: SDL game-controller button `code`; kind 2: axis `code`, "-" for a
// negative direction, "+" otherwise; any other kind unbinds the input.
int snt_pad_binds_set(const PadBindSpec* spec, const char* path, const char* guid, int input, int kind,
                      int code, int direction);
// Names the pad (unless the name is empty, "Gamepad", or the user named it);
// a dead zone of 0 or more is set, capped at 100.
int snt_pad_binds_remember(const PadBindSpec* spec, const char* path, const char* guid, const char* name,
                           int deadzone);
int snt_pad_binds_save_profile(const PadBindSpec* spec, const char* path, const char* guid, const char* name,
                               int name_custom, int deadzone);
int snt_pad_binds_rename(const PadBindSpec* spec, const char* path, const char* guid, const char* name);
int snt_pad_binds_delete(const PadBindSpec* spec, const char* path, const char* guid);
int snt_pad_binds_reset(const PadBindSpec* spec, const char* path, const char* guid);
// The pad's own source, else the shared one, else the default, else "(unbound)".
void snt_pad_binds_label(const PadBindSpec* spec, const char* path, const char* guid, int input, char* dst,
                         int dst_size);
int snt_pad_binds_known_count(const PadBindSpec* spec, const char* path);
// The index-th remembered pad: 1 with its GUID and display name, else 0.
int snt_pad_binds_known_at(const PadBindSpec* spec, const char* path, int index, char* guid_out,
                           int guid_size, char* name_out, int name_size);
void snt_pad_binds_name(const PadBindSpec* spec, const char* path, const char* guid, char* dst, int dst_size);
int snt_pad_binds_name_is_custom(const PadBindSpec* spec, const char* path, const char* guid);
int snt_pad_binds_deadzone(const PadBindSpec* spec, const char* path, const char* guid);
// `file_name` in the folder of `base_path` (up to its last "/" or "\\").
void snt_pad_binds_sibling_path(const char* base_path, const char* file_name, char* dst, int dst_size);

}  // extern "C"

namespace halvex::launcher::binds {
// Frees every store slot, as at program start.
void reset_pad_binds();
}  // namespace halvex::launcher::binds
