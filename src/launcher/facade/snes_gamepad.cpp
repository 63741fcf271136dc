// The SNES game's mapping lists under [GamepadMap]: reading, writing, binding
// one button and the labels of the entries.

#include "launcher/facade/snes_gamepad.h"

#include <cstring>
#include <string>
#include <string_view>

#include "launcher/binds/bind_file.h"
#include "launcher/facade/facade_common.h"
#include "launcher/ini_kv_write.h"

using namespace halvex::launcher;
using namespace halvex::launcher::facade;

namespace {

using Entries = char[SNES_GAMEPAD_ENTRIES][SNES_GAMEPAD_ENTRY_CHARS];

// Written in this spelling, but matched without regard to case when read.
constexpr const char* kSection = "GamepadMap";
constexpr std::size_t kEntryMax = SNES_GAMEPAD_ENTRY_CHARS - 1;
constexpr std::size_t kListMax = 767;  // a 768-byte joined list

// Entry names of SDL's game-controller buttons 0..14.
constexpr const char* kButtonEntry[] = {
    "A",  "B",  "X",  "Y",      "Back",     "Guide",    "Start",     "L3",
    "R3", "Lb", "Rb", "DpadUp", "DpadDown", "DpadLeft", "DpadRight",
};
// SDL's game-controller axes 4 and 5 are the left and right triggers, the only axes that have an
// entry name here.
constexpr int kLeftTriggerAxis = 4;
constexpr int kRightTriggerAxis = 5;

// Only index 1 selects the second player's list; every other value gives the first player's.
const char* list_key(int player_index) {
    return player_index == 1 ? "ControlsP2" : "Controls";
}

// Cuts the text to leave room for the terminator, so any length of input fits the entry.
void set_entry(char (&entry)[SNES_GAMEPAD_ENTRY_CHARS], std::string_view text) {
    text = text.substr(0, kEntryMax);
    std::memcpy(entry, text.data(), text.size());
    entry[text.size()] = '\0';
}

// The player's list value in [GamepadMap]; false when the file or key is absent.
bool find_list(int player_index, std::string& value) {
    std::string bytes;
    if (binds::read_whole_file(config_file(), bytes) != binds::ReadStatus::ok) return false;
    const std::string_view key = list_key(player_index);
    bool in_section = false;
    // The lines are views into bytes, which must outlive the loop. A header of another name ends
    // the section, and a second [GamepadMap] further down opens it again.
    for (const std::string_view line : config_lines(bytes)) {
        std::string_view name;
        if (config_header(line, name)) {
            in_section = binds::iequals(name, kSection);
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!in_section || eq == std::string_view::npos) continue;
        // Only the right side of the key needs trimming, because config_lines has already skipped
        // the blanks before it.
        if (!binds::iequals(binds::trim_right_blanks(line.substr(0, eq)), key)) continue;
        // Copied, because bytes is gone once this returns. The value is handed over raw: a "#"
        // comment and the blanks around the items are left for the caller to remove.
        value = std::string(line.substr(eq + 1));
        return true;  // later lines of the same key are not looked at
    }
    return false;
}

// The entry name a controller input gives; null for an input without one.
const char* entry_for(int kind, int code, int value) {
    // The range is that of kButtonEntry, 15 names for codes 0..14; a higher code has no name.
    if (kind == 1) return code >= 0 && code <= 14 ? kButtonEntry[code] : nullptr;
    // A trigger counts only in its non-negative direction: kind 2, code 5, value 1 gives "R2",
    // while a stick axis such as code 0 gives null.
    if (kind == 2 && value >= 0) {
        if (code == kLeftTriggerAxis) return "L2";
        if (code == kRightTriggerAxis) return "R2";
    }
    return nullptr;
}

}  // namespace

extern "C" {

void snes_gamepad_read_config_order(int player_index,
                                    char entries[SNES_GAMEPAD_ENTRIES][SNES_GAMEPAD_ENTRY_CHARS]) {
    if (entries == nullptr) return;
    // The defaults go in first, so a missing file, a missing key or a short list still leaves
    // every entry filled. "Controls = A, B" replaces entries 0 and 1 and keeps the defaults from
    // entry 2 on.
    for (int i = 0; i < SNES_GAMEPAD_ENTRIES; ++i) set_entry(entries[i], kSnesGamepadDefaultControls[i]);
    std::string value;
    if (!find_list(player_index, value)) return;
    // Without a "#", find gives npos and the whole value is kept. The view points into value,
    // which therefore has to stay unchanged during the loop.
    std::string_view rest = std::string_view(value).substr(0, value.find('#'));
    // Split at every comma: "A,,B" has an empty (unbound) middle entry.
    for (int i = 0; i < SNES_GAMEPAD_ENTRIES; ++i) {
        const std::size_t comma = rest.find(',');
        std::string_view item = binds::trim_left_blanks(rest.substr(0, comma));
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t' || item.back() == '\r'))
            item.remove_suffix(1);
        set_entry(entries[i], item);
        // No comma means this was the last item, and the remaining entries keep their defaults.
        // After a trailing comma the rest is empty but still counts as an item: "A," sets entry 0
        // to "A" and entry 1 to unbound.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
}

void snes_gamepad_write_config_order(int player_index,
                                     const char entries[SNES_GAMEPAD_ENTRIES][SNES_GAMEPAD_ENTRY_CHARS]) {
    if (entries == nullptr) return;
    std::string list;
    for (int i = 0; i < SNES_GAMEPAD_ENTRIES; ++i) {
        if (i > 0) list += ", ";
        // The length is bounded, so an entry that fills its array without a terminator is not read
        // past its end. An unbound entry adds nothing between its commas, and the reader turns "A,
        // , B" back into an empty middle entry.
        list.append(entries[i], ::strnlen(entries[i], kEntryMax));
    }
    launcher_ini_kv_write(config_file().c_str(), kSection, list_key(player_index),
                          list.substr(0, kListMax).c_str());
}

// Changes only the file; labels already in the model stay until refresh_snes_pad_labels reads the
// list again.
void snes_gamepad_reset_player(int player_index) {
    Entries entries;
    for (int i = 0; i < SNES_GAMEPAD_ENTRIES; ++i) set_entry(entries[i], kSnesGamepadDefaultControls[i]);
    snes_gamepad_write_config_order(player_index, entries);
}

void snes_gamepad_set_button(LauncherModel* model, int player_index, unsigned button, int kind, int code,
                             int value) {
    if (model == nullptr || button >= SNES_GAMEPAD_ENTRIES || player_index < 0 || player_index > 1) return;
    const char* name = nullptr;
    // Kind 0 unbinds: name stays null, which is stored as an empty entry and shown as "(unbound)".
    // An input without an entry name returns here, before the file is read or written.
    if (kind != 0) {
        name = entry_for(kind, code, value);
        if (name == nullptr) return;
    }
    Entries entries;
    // One key holds the whole list, so the current entries are read first and written back with a
    // single one changed; otherwise the other buttons would lose their bindings.
    snes_gamepad_read_config_order(player_index, entries);
    // The page's rows and the file's list are ordered differently. The table turns the row into a
    // list position, while the label below is stored under the row itself.
    set_entry(entries[kSnesUiToGamepadConfig[button]], name != nullptr ? name : "");
    snes_gamepad_write_config_order(player_index, entries);
    snes_gamepad_label(name, model->pad_label[player_index][button]);
}

void snes_gamepad_label(const char* entry, char out[32]) {
    if (out == nullptr) return;
    static constexpr struct {
        const char* entry;
        const char* label;
    } kLabels[] = {
        {"L1", "L1"},
        {"LB", "L1"},
        {"R1", "R1"},
        {"RB", "R1"},
        {"L2", "L2"},
        {"R2", "R2"},
        {"L3", "L3"},
        {"R3", "R3"},
        {"Back", "Back"},
        {"Guide", "Guide"},
        {"Start", "Start"},
        {"DpadUp", "D-Pad Up"},
        {"DpadDown", "D-Pad Down"},
        {"DpadLeft", "D-Pad Left"},
        {"DpadRight", "D-Pad Right"},
    };
    const std::string_view text = entry != nullptr ? std::string_view(entry) : std::string_view();
    // Names missing from the table, such as "A" or "X", are shown as they are. Case is ignored in
    // the lookup, so the "Lb" that a button press stores is shown as "L1".
    std::string_view label = text.empty() ? std::string_view(kUnbound) : text;
    for (const auto& l : kLabels)
        if (binds::iequals(text, l.entry)) label = l.label;
    // Cut to one less than a label's size, so that the terminator still fits.
    label = label.substr(0, kLabelMax);
    std::memcpy(out, label.data(), label.size());
    out[label.size()] = '\0';
}

}  // extern "C"

namespace halvex::launcher {

void refresh_snes_pad_labels(LauncherModel& model, int player_index) {
    if (player_index < 0 || player_index > 1) return;
    Entries entries;
    snes_gamepad_read_config_order(player_index, entries);
    // Goes through the same row-to-list table as snes_gamepad_set_button, so a refreshed label
    // agrees with the one shown right after binding. Without a readable file these are the default
    // controls.
    for (int i = 0; i < SNES_GAMEPAD_ENTRIES; ++i)
        snes_gamepad_label(entries[kSnesUiToGamepadConfig[i]], model.pad_label[player_index][i]);
}

}  // namespace halvex::launcher
