// The PlayStation pad: the DualShock's inputs as SDL game-controller sources.

#include "launcher/binds/psx_binds.h"

namespace {

// Position is the input index: entry i is the default source of input i, so the order must agree
// with kPsxInputName and with the cardinal range in the spec. In SDL's positional naming y, b, a
// and x are the top, right, bottom and left face buttons. A trailing - or + picks one half of an
// axis, so a stick takes four entries; SDL's y axes grow downwards, which makes lefty- the upward
// push.
constexpr const char* kPsxPadDefaults[] = {
    "dpup",
    "dpdown",
    "dpleft",
    "dpright",
    "y",
    "b",
    "a",
    "x",
    "leftshoulder",
    "lefttrigger",
    "rightshoulder",
    "righttrigger",
    "leftstick",
    "rightstick",
    "start",
    "back",
    "lefty-",
    "lefty+",
    "leftx-",
    "leftx+",
    "righty-",
    "righty+",
    "rightx-",
    "rightx+",
};

// A file without any stick line predates the stick inputs and is rewritten.
constexpr const char* kPsxLegacyProbe[] = {"ls_", "rs_", nullptr};

// The seed ends after the [controller] section and holds no line for any of the 24 inputs.
constexpr const char* kPsxSeed =
    "; Ostrel input mapping. PSX buttons are active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "\n"
    "[controller]\n"
    "enabled = true\n"
    "device = 0\n"
    "deadzone = 3277\n"
    "\n";

// The table has no terminator, so its length travels separately as input_count. An entry added or
// dropped here stops the build until this number is changed; input_count below is its own literal
// and must be changed with it.
static_assert(sizeof kPsxPadDefaults / sizeof *kPsxPadDefaults == 24);

}  // namespace

extern "C" {

// The wrappers below pass this one record by address, and it points at tables that live as long as
// the process. cardinal_first 0 with cardinal_count 4 covers indices 0 to 3, dpup to dpright, so
// those entries must stay together at the front. Designated initialisers have to follow the order
// in which the struct declares its fields.
const PadBindSpec kPsxPadSpec = {
    .key_names = halvex::launcher::binds::kPsxInputName,
    .defaults = kPsxPadDefaults,
    .input_count = 24,
    .cardinal_count = 4,  // up, down, left, right
    .default_deadzone = 10,
    .key_width = 9,
    .seed_text = kPsxSeed,
    .legacy_probe = kPsxLegacyProbe,
    .cardinal_first = 0,
};

int snt_psx_pad_binds_init(const char* path) {
    return snt_pad_binds_init(&kPsxPadSpec, path);
}

void snt_psx_pad_binds_label(const char* path, const char* guid, int input, char* dst, int dst_size) {
    snt_pad_binds_label(&kPsxPadSpec, path, guid, input, dst, dst_size);
}

// The input, kind, code and direction values go to the shared store as given; no range is checked
// at this level.
int snt_psx_pad_binds_set(const char* path, const char* guid, int input, int kind, int code, int direction) {
    return snt_pad_binds_set(&kPsxPadSpec, path, guid, input, kind, code, direction);
}

int snt_psx_pad_binds_reset(const char* path, const char* guid) {
    return snt_pad_binds_reset(&kPsxPadSpec, path, guid);
}

int snt_psx_pad_binds_remember(const char* path, const char* guid, const char* name, int deadzone) {
    return snt_pad_binds_remember(&kPsxPadSpec, path, guid, name, deadzone);
}

int snt_psx_pad_binds_save_profile(const char* path, const char* guid, const char* name, int name_custom,
                                   int deadzone) {
    return snt_pad_binds_save_profile(&kPsxPadSpec, path, guid, name, name_custom, deadzone);
}

int snt_psx_pad_binds_rename(const char* path, const char* guid, const char* name) {
    return snt_pad_binds_rename(&kPsxPadSpec, path, guid, name);
}

int snt_psx_pad_binds_delete(const char* path, const char* guid) {
    return snt_pad_binds_delete(&kPsxPadSpec, path, guid);
}

int snt_psx_pad_binds_known_count(const char* path) {
    return snt_pad_binds_known_count(&kPsxPadSpec, path);
}

int snt_psx_pad_binds_known_at(const char* path, int index, char* guid_out, int guid_size, char* name_out,
                               int name_size) {
    return snt_pad_binds_known_at(&kPsxPadSpec, path, index, guid_out, guid_size, name_out, name_size);
}

void snt_psx_pad_binds_name(const char* path, const char* guid, char* dst, int dst_size) {
    snt_pad_binds_name(&kPsxPadSpec, path, guid, dst, dst_size);
}

int snt_psx_pad_binds_name_is_custom(const char* path, const char* guid) {
    return snt_pad_binds_name_is_custom(&kPsxPadSpec, path, guid);
}

int snt_psx_pad_binds_deadzone(const char* path, const char* guid) {
    return snt_pad_binds_deadzone(&kPsxPadSpec, path, guid);
}

}  // extern "C"
