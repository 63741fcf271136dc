#pragma once
// The Nintendo 64 binding stores. Input config: two devices (0 keyboard "kb",
// 1 the pad device shared by all gamepads), two bindings (kind, code) per
// input, in "input.cfg", the file the console's runner reads. Pad: the
// pad-bind store with the Nintendo 64 pad description, in "input.ini" beside
// "input.cfg", holding the per-pad mappings by GUID.
//
// Binding kinds: 0 none (code -1), 1 SDL scancode, 2 game-controller button,
// 3 / 4 game-controller axis positive / negative, 5 raw joystick button,
// 6 / 7 raw joystick axis positive / negative.

#include <stddef.h>

#include "launcher/binds/pad_binds.h"

extern "C" {

extern const PadBindSpec kN64PadSpec;

// Inputs, in order: A, B, Z, START, DPAD_UP, DPAD_DOWN, DPAD_LEFT, DPAD_RIGHT,
// L, R, C_UP, C_DOWN, C_LEFT, C_RIGHT, STICK_UP, STICK_DOWN, STICK_LEFT,
// STICK_RIGHT. An operation that finds the store not loaded loads it first
// from `path` (null or empty: "input.cfg"); a missing file is not created
// until the first change.
void snt_n64_binds_init(const char* path);
// Kind 0 and code -1 for an argument out of range; either output may be null.
void snt_n64_binds_get(const char* path, unsigned device, unsigned input, unsigned slot, int* kind_out,
                       int* code_out);
void snt_n64_binds_set(const char* path, unsigned device, unsigned input, unsigned slot, int kind, int code);
void snt_n64_binds_reset_device(const char* path, unsigned device);
// The display text of a binding ("L-Stick Down", "Key 600", "\xE2\x80\x94" for
// none), cut to `size`; does not touch the store.
void snt_n64_binds_label(unsigned kind, int code, char* buf, size_t size);

// "input.ini" in the folder of `cfg_path`.
void snt_n64_pad_binds_path(const char* cfg_path, char* dst, int dst_size);
// Each forwards to the snt_pad_binds_* operation named in its comment with
// kN64PadSpec.
int snt_n64_pad_binds_init(const char* path);
// snt_pad_binds_label
void snt_n64_pad_binds_source(const char* path, const char* guid, int input, char* dst, int dst_size);
int snt_n64_pad_binds_set(const char* path, const char* guid, int input, int kind, int code, int direction);
int snt_n64_pad_binds_reset(const char* path, const char* guid);
int snt_n64_pad_binds_remember(const char* path, const char* guid, const char* name, int deadzone);
int snt_n64_pad_binds_save_profile(const char* path, const char* guid, const char* name, int name_custom,
                                   int deadzone);
int snt_n64_pad_binds_rename(const char* path, const char* guid, const char* name);
int snt_n64_pad_binds_delete(const char* path, const char* guid);
int snt_n64_pad_binds_known_count(const char* path);
int snt_n64_pad_binds_known_at(const char* path, int index, char* guid_out, int guid_size, char* name_out,
                               int name_size);
void snt_n64_pad_binds_name(const char* path, const char* guid, char* dst, int dst_size);
int snt_n64_pad_binds_name_is_custom(const char* path, const char* guid);
int snt_n64_pad_binds_deadzone(const char* path, const char* guid);

}  // extern "C"

namespace halvex::launcher::binds {
// Forgets the loaded input config, as at program start.
void reset_n64_binds();
}  // namespace halvex::launcher::binds
