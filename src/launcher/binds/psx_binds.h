#pragma once
// The PlayStation binding stores. Keyboard: five players, two keys (primary
// and alternate) per DualShock input, in a "keybinds.ini" format that the
// console's runtime also reads and regenerates. Pad: the pad-bind store with
// the PlayStation pad description, in "input.ini" beside it.
//
// Codes: 0 unbound, 1..511 SDL scancodes, 513..517 mouse buttons 1..5.
// Players 0..4 (1..5 in the file), inputs 0..23. A keyboard operation that
// finds the store not loaded loads it first from the path it is given; every
// change rewrites the whole file at `path` (null: "keybinds.ini").

#include <stdint.h>

#include "launcher/binds/pad_binds.h"

extern "C" {

extern const PadBindSpec kPsxPadSpec;

// Inputs, in order: up, down, left, right, triangle, circle, cross, square,
// l1, l2, r1, r2, l3, r3, start, select, ls_up, ls_down, ls_left, ls_right,
// rs_up, rs_down, rs_left, rs_right.
void snt_psx_binds_init(const char* path);
int snt_psx_binds_get(const char* path, unsigned player, unsigned input);
// Slot 1 is the alternate, any other slot the primary.
int snt_psx_binds_get_slot(const char* path, unsigned player, unsigned input, int slot);
// Sets the primary; a non-zero code equal to the alternate clears the alternate.
void snt_psx_binds_set(const char* path, unsigned player, unsigned input, int code);
// One key is never in both slots of one input; it may serve several inputs.
void snt_psx_binds_set_slot(const char* path, unsigned player, unsigned input, int slot, int code);
void snt_psx_binds_save(const char* path);
void snt_psx_binds_reset(const char* path, unsigned player);

// The pad store: each forwards to the snt_pad_binds_* operation of the same
// name with kPsxPadSpec.
int snt_psx_pad_binds_init(const char* path);
void snt_psx_pad_binds_label(const char* path, const char* guid, int input, char* dst, int dst_size);
int snt_psx_pad_binds_set(const char* path, const char* guid, int input, int kind, int code, int direction);
int snt_psx_pad_binds_reset(const char* path, const char* guid);
int snt_psx_pad_binds_remember(const char* path, const char* guid, const char* name, int deadzone);
int snt_psx_pad_binds_save_profile(const char* path, const char* guid, const char* name, int name_custom,
                                   int deadzone);
int snt_psx_pad_binds_rename(const char* path, const char* guid, const char* name);
int snt_psx_pad_binds_delete(const char* path, const char* guid);
int snt_psx_pad_binds_known_count(const char* path);
int snt_psx_pad_binds_known_at(const char* path, int index, char* guid_out, int guid_size, char* name_out,
                               int name_size);
void snt_psx_pad_binds_name(const char* path, const char* guid, char* dst, int dst_size);
int snt_psx_pad_binds_name_is_custom(const char* path, const char* guid);
int snt_psx_pad_binds_deadzone(const char* path, const char* guid);

}  // extern "C"

namespace halvex::launcher::binds {
// The 24 inputs: the keyboard file's keys and the pad file's keys alike.
inline constexpr const char* kPsxInputName[24] = {
    "up",    "down",    "left",    "right",    "triangle", "circle",  "cross",   "square",
    "l1",    "l2",      "r1",      "r2",       "l3",       "r3",      "start",   "select",
    "ls_up", "ls_down", "ls_left", "ls_right", "rs_up",    "rs_down", "rs_left", "rs_right",
};
// Forgets the loaded keyboard bindings, as at program start.
void reset_psx_binds();
}  // namespace halvex::launcher::binds
