/*
 * Keeps the keyboard and gamepad bindings of the N64 inputs in one static table and mirrors it in
 * a text file. Loading starts from the defaults and lays the file's lines over them; a change
 * updates the table and then writes the whole file again from it. The getter and the two changing
 * calls load the file on first use, while the init call reads it again each time. Labels are built
 * from their arguments alone. The table has no lock, so callers must not use it from several
 * threads at once.
 */
#include "launcher/binds/n64_binds.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "launcher/binds/bind_file.h"
#include "launcher/binds/key_names.h"

namespace {

using namespace halvex::launcher::binds;

constexpr unsigned kDevices = 2;
constexpr unsigned kInputs = 18;
constexpr unsigned kSlots = 2;
constexpr const char* kDefaultPath = "input.cfg";
// The position is the device number: 0 selects the keyboard row of s_binds, 1 the pad row.
constexpr const char* kDeviceName[kDevices] = {"kb", "pad"};

// The position is the input number of the public calls and of both default tables, and the text is
// what the file holds. Reordering one table alone would attach defaults and saved lines to the
// wrong inputs.
constexpr const char* kN64InputKey[kInputs] = {
    "A", "B",    "Z",      "START",  "DPAD_UP", "DPAD_DOWN", "DPAD_LEFT",  "DPAD_RIGHT", "L",
    "R", "C_UP", "C_DOWN", "C_LEFT", "C_RIGHT", "STICK_UP",  "STICK_DOWN", "STICK_LEFT", "STICK_RIGHT",
};

// Field prefix of each kind; kind 0 is written "none".
constexpr const char* kKindPrefix[] = {nullptr, "key",    "button",   "axis+",
                                       "axis-", "joybtn", "joyaxis+", "joyaxis-"};
constexpr int kKinds = sizeof kKindPrefix / sizeof *kKindPrefix;

// A default-built value is the unbound one, kind 0 with code -1, which the getter also hands out
// for arguments out of range.
struct Binding {
    int kind = 0;
    int code = -1;
};
using Input = std::array<Binding, kSlots>;
using Device = std::array<Input, kInputs>;

constexpr Binding kNone{};
// These four helpers fix the kind numbers 1 to 4, which must agree with the positions in
// kKindPrefix: axis_pos(4) is {3, 4} and is saved as "axis+:4".
constexpr Binding key(int code) {
    return {1, code};
}
constexpr Binding button(int code) {
    return {2, code};
}
constexpr Binding axis_pos(int code) {
    return {3, code};
}
constexpr Binding axis_neg(int code) {
    return {4, code};
}

// X, Z, Left Shift / Space, Return / keypad Enter, the arrows, Q, E, I K J L
// for the C buttons and W S A D for the stick.
constexpr Device kN64DefaultsKb = {{
    {key(27), kNone},
    {key(29), kNone},
    {key(225), key(44)},
    {key(40), key(88)},
    {key(82), kNone},
    {key(81), kNone},
    {key(80), kNone},
    {key(79), kNone},
    {key(20), kNone},
    {key(8), kNone},
    {key(12), kNone},
    {key(14), kNone},
    {key(13), kNone},
    {key(15), kNone},
    {key(26), kNone},
    {key(22), kNone},
    {key(4), kNone},
    {key(7), kNone},
}};

// SDL game-controller buttons and axes: Z on the triggers, the C buttons on
// the right stick, the N64 stick on the left stick.
constexpr Device kN64DefaultsPad = {{
    {button(0), kNone},
    {button(1), kNone},
    {axis_pos(4), axis_pos(5)},
    {button(6), kNone},
    {button(11), kNone},
    {button(12), kNone},
    {button(13), kNone},
    {button(14), kNone},
    {button(9), kNone},
    {button(10), kNone},
    {axis_neg(3), kNone},
    {axis_pos(3), kNone},
    {axis_neg(2), kNone},
    {axis_pos(2), kNone},
    {axis_neg(1), kNone},
    {axis_pos(1), kNone},
    {axis_neg(0), kNone},
    {axis_pos(0), kNone},
}};

std::array<Device, kDevices> s_binds = {kN64DefaultsKb, kN64DefaultsPad};
// Says that a load was tried, not that it found a file.
bool s_init = false;

std::string path_or_default(const char* path) {
    return path != nullptr && path[0] != '\0' ? std::string(path) : std::string(kDefaultPath);
}

int index_of(std::string_view name, const char* const* table, int count) {
    for (int i = 0; i < count; ++i)
        if (name == table[i]) return i;
    return -1;
}

// "<dev>.<input>.<slot>=<field>" exactly: nothing is trimmed, so a line with
// blanks around "=" or a lower-case input name is not used.
void parse_line(std::string_view line) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    const std::string_view lhs = line.substr(0, eq);
    const std::size_t first = lhs.find('.');
    const std::size_t last = lhs.rfind('.');
    // Two separate dots are needed, so "kb.A=none" is ignored.
    if (first == std::string_view::npos || first == last) return;
    const int device = index_of(lhs.substr(0, first), kDeviceName, kDevices);
    const int input = index_of(lhs.substr(first + 1, last - first - 1), kN64InputKey, kInputs);
    const std::string_view slot_text = lhs.substr(last + 1);
    if (device < 0 || input < 0 || slot_text.empty()) return;
    // Only digits may stand here, which refuses a signed slot such as "+1" before the number is
    // parsed.
    for (const char c : slot_text)
        if (c < '0' || c > '9') return;
    int slot = 0;
    if (!parse_int_exact(slot_text, slot) || slot < 0 || slot >= static_cast<int>(kSlots)) return;

    const std::string_view field = line.substr(eq + 1);
    Binding b;
    if (field != "none") {
        const std::size_t colon = field.find(':');
        if (colon == std::string_view::npos) return;
        // The search skips entry 0, because comparing a name with its null pointer would be
        // undefined. Adding 1 restores the kind number: "axis+" is found at 2 and becomes 3, while
        // an unknown prefix gives -1 and becomes 0, which is refused below.
        const int kind = index_of(field.substr(0, colon), kKindPrefix + 1, kKinds - 1) + 1;
        const std::string_view number = field.substr(colon + 1);
        int code = 0;
        if (kind <= 0 || number.empty() || number.front() == '+' || !parse_int_exact(number, code)) return;
        b = {kind, code};
    }
    Input& in = s_binds[device][input];
    in[slot] = b;
    // Slot 0 stands for the whole input: a file naming only it drops the
    // default second binding.
    if (slot == 0) in[1] = kNone;
}

void load_file(const std::string& path) {
    // Inputs the file does not name keep these defaults, and nothing from an earlier load remains.
    s_binds = {kN64DefaultsKb, kN64DefaultsPad};
    // Set before the read, so a missing or unreadable file leaves the defaults in force and is not
    // tried again on every call.
    s_init = true;
    std::string bytes;
    const ReadStatus status = read_whole_file(path, bytes);
    if (status == ReadStatus::unreadable) report_unreadable(path);
    if (status != ReadStatus::ok) return;
    for (std::string_view line : raw_lines(bytes)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        parse_line(line);
    }
}

std::string field_text(const Binding& b) {
    // The check keeps the table index in range, and a kind outside 1 to 7 is written as "none".
    if (b.kind <= 0 || b.kind >= kKinds) return "none";
    return std::string(kKindPrefix[b.kind]) + ":" + std::to_string(b.code);
}

// The file is built from the table alone, so comments added by hand and lines the parser does not
// know are not carried over.
void save_file(const std::string& path) {
    std::string out =
        "# Tamberlo input bindings - managed by the launcher's\n"
        "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
        "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
        "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n";
    for (unsigned d = 0; d < kDevices; ++d) {
        for (unsigned i = 0; i < kInputs; ++i) {
            // Slot 0 must come before slot 1: reading the slot 0 line clears slot 1, and the later
            // line then fills it again.
            for (unsigned slot = 0; slot < kSlots; ++slot) {
                const Binding& b = s_binds[d][i][slot];
                // Reading slot 0 clears slot 1, so an unbound slot 1 needs no line.
                if (slot == 1 && b.kind == 0) continue;
                out += std::string(kDeviceName[d]) + "." + kN64InputKey[i] + "." + std::to_string(slot) +
                       "=" + field_text(b) + "\n";
            }
        }
    }
    replace_file(path, out, true);
}

void ensure_loaded(const char* path) {
    // Once loaded, the path no longer matters for reading; a call with another path does not load
    // that file.
    if (!s_init) load_file(path_or_default(path));
}

// Codes beyond the name tables get a plain word instead, as kind 2 with code 20 gives "Button".
// For axes the sign picks the table: code 1 is "L-Stick Down" with kind 3 and "L-Stick Up" with
// kind 4.
std::string label_text(unsigned kind, int code) {
    static constexpr const char* kButtons[] = {
        "A",  "B",  "X",  "Y",        "Back",       "Guide",      "Start",       "L3",
        "R3", "LB", "RB", "D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right",
    };
    static constexpr const char* kAxisPos[] = {"L-Stick Right", "L-Stick Down", "R-Stick Right",
                                               "R-Stick Down",  "LT",           "RT"};
    static constexpr const char* kAxisNeg[] = {"L-Stick Left", "L-Stick Up", "R-Stick Left",
                                               "R-Stick Up",   "LT",         "RT"};
    switch (kind) {
        case 1: {
            const std::string name = scancode_name(code);
            return !name.empty() ? name : "Key " + std::to_string(code);
        }
        case 2:
            return code >= 0 && code < 15 ? kButtons[code] : "Button";
        case 3:
            return code >= 0 && code < 6 ? kAxisPos[code] : "Axis+";
        case 4:
            return code >= 0 && code < 6 ? kAxisNeg[code] : "Axis-";
        case 5:
            return "Btn " + std::to_string(code);
        case 6:
            return "Axis " + std::to_string(code) + "+";
        case 7:
            return "Axis " + std::to_string(code) + "-";
        default:
            return "\xE2\x80\x94";  // an em dash
    }
}

}  // namespace

namespace halvex::launcher::binds {

// Leaves the file alone; the next call that needs the table loads it again.
void reset_n64_binds() {
    s_binds = {kN64DefaultsKb, kN64DefaultsPad};
    s_init = false;
}

}  // namespace halvex::launcher::binds

extern "C" {

void snt_n64_binds_init(const char* path) {
    load_file(path_or_default(path));
}

void snt_n64_binds_get(const char* path, unsigned device, unsigned input, unsigned slot, int* kind_out,
                       int* code_out) {
    ensure_loaded(path);
    Binding b;
    if (device < kDevices && input < kInputs && slot < kSlots) b = s_binds[device][input][slot];
    if (kind_out != nullptr) *kind_out = b.kind;
    if (code_out != nullptr) *code_out = b.code;
}

void snt_n64_binds_set(const char* path, unsigned device, unsigned input, unsigned slot, int kind, int code) {
    ensure_loaded(path);
    if (device >= kDevices || input >= kInputs || slot >= kSlots) return;
    // Only this slot changes. Setting slot 0 here keeps slot 1, unlike reading a slot 0 line from
    // the file.
    s_binds[device][input][slot] = {kind, code};
    save_file(path_or_default(path));
}

void snt_n64_binds_reset_device(const char* path, unsigned device) {
    ensure_loaded(path);
    if (device >= kDevices) return;
    // Both slots of all the device's inputs go back to the defaults, while the other device keeps
    // its bindings.
    s_binds[device] = device == 0 ? kN64DefaultsKb : kN64DefaultsPad;
    save_file(path_or_default(path));
}

void snt_n64_binds_label(unsigned kind, int code, char* buf, size_t size) {
    if (buf == nullptr || size == 0) return;
    // The text passes through "%s" so that it is never taken as a format. The result is terminated
    // and the cut counts bytes: the three-byte dash needs a size of at least 4.
    std::snprintf(buf, size, "%s", label_text(kind, code).c_str());
}

}  // extern "C"
