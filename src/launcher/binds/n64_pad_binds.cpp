// The Nintendo 64 pad: its inputs as SDL game-controller sources.

#include "launcher/binds/n64_binds.h"

namespace {

// The position is the input number, in the same order as the input config's table but in lower
// case. The defaults below are matched to it by position alone, so a new or moved input must
// change both tables.
constexpr const char* kN64PadKeyName[] = {
    "a", "b",    "z",      "start",  "dpad_up", "dpad_down", "dpad_left",  "dpad_right", "l",
    "r", "c_up", "c_down", "c_left", "c_right", "stick_up",  "stick_down", "stick_left", "stick_right",
};

// SDL's Y axes grow downwards, so c_up at position 10 is "righty-" and stick_down at position 15
// is "lefty+".
constexpr const char* kN64PadDefaults[] = {
    "a",       "b",       "lefttrigger+", "start",         "dpup",    "dpdown",
    "dpleft",  "dpright", "leftshoulder", "rightshoulder", "righty-", "righty+",
    "rightx-", "rightx+", "lefty-",       "lefty+",        "leftx-",  "leftx+",
};

// The escape bytes are the UTF-8 form of a dash. The space after them matters: a letter from a to
// f or a digit placed there would be read as part of the last escape.
constexpr const char* kN64Seed =
    "; pelmora input mapping. An N64 input is active when its listed source is\n"
    "; pressed. Per-device overrides live in [mapping.<guid>], keyed by SDL\n"
    "; joystick GUID so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "; Keyboard binds are NOT here \xE2\x80\x94 they stay in the runners' own input.cfg.\n"
    "\n";

// The spec passes both tables as bare pointers, which carry no length. These checks tie them to
// the separately written input_count of 18, so a shortened table fails to build instead of being
// read past its end.
static_assert(sizeof kN64PadKeyName / sizeof *kN64PadKeyName == 18);
static_assert(sizeof kN64PadDefaults / sizeof *kN64PadDefaults == 18);

}  // namespace

extern "C" {

// Every wrapper below passes this one object. The header's extern declaration gives it external
// linkage, which a const object would otherwise lack. First 4 and count 4 cover inputs 4 to 7.
const PadBindSpec kN64PadSpec = {
    .key_names = kN64PadKeyName,
    .defaults = kN64PadDefaults,
    .input_count = 18,
    .cardinal_count = 4,  // dpad_up .. dpad_right
    .default_deadzone = 15,
    .key_width = 0,  // the longest key, "stick_right", is 11 wide
    .seed_text = kN64Seed,
    .legacy_probe = nullptr,
    .cardinal_first = 4,
};

void snt_n64_pad_binds_path(const char* cfg_path, char* dst, int dst_size) {
    snt_pad_binds_sibling_path(cfg_path, "input.ini", dst, dst_size);
}

int snt_n64_pad_binds_init(const char* path) {
    return snt_pad_binds_init(&kN64PadSpec, path);
}

// The text comes from the label operation, although the name here says source.
void snt_n64_pad_binds_source(const char* path, const char* guid, int input, char* dst, int dst_size) {
    snt_pad_binds_label(&kN64PadSpec, path, guid, input, dst, dst_size);
}

int snt_n64_pad_binds_set(const char* path, const char* guid, int input, int kind, int code, int direction) {
    return snt_pad_binds_set(&kN64PadSpec, path, guid, input, kind, code, direction);
}

int snt_n64_pad_binds_reset(const char* path, const char* guid) {
    return snt_pad_binds_reset(&kN64PadSpec, path, guid);
}

int snt_n64_pad_binds_remember(const char* path, const char* guid, const char* name, int deadzone) {
    return snt_pad_binds_remember(&kN64PadSpec, path, guid, name, deadzone);
}

int snt_n64_pad_binds_save_profile(const char* path, const char* guid, const char* name, int name_custom,
                                   int deadzone) {
    return snt_pad_binds_save_profile(&kN64PadSpec, path, guid, name, name_custom, deadzone);
}

int snt_n64_pad_binds_rename(const char* path, const char* guid, const char* name) {
    return snt_pad_binds_rename(&kN64PadSpec, path, guid, name);
}

int snt_n64_pad_binds_delete(const char* path, const char* guid) {
    return snt_pad_binds_delete(&kN64PadSpec, path, guid);
}

int snt_n64_pad_binds_known_count(const char* path) {
    return snt_pad_binds_known_count(&kN64PadSpec, path);
}

// The GUID and the name go to separate buffers, each with its own size.
int snt_n64_pad_binds_known_at(const char* path, int index, char* guid_out, int guid_size, char* name_out,
                               int name_size) {
    return snt_pad_binds_known_at(&kN64PadSpec, path, index, guid_out, guid_size, name_out, name_size);
}

void snt_n64_pad_binds_name(const char* path, const char* guid, char* dst, int dst_size) {
    snt_pad_binds_name(&kN64PadSpec, path, guid, dst, dst_size);
}

int snt_n64_pad_binds_name_is_custom(const char* path, const char* guid) {
    return snt_pad_binds_name_is_custom(&kN64PadSpec, path, guid);
}

int snt_n64_pad_binds_deadzone(const char* path, const char* guid) {
    return snt_pad_binds_deadzone(&kN64PadSpec, path, guid);
}

}  // extern "C"
