/*
 * Keeps one table of scancodes in memory, indexed by action and slot, and mirrors it to a
 * preferences file. Loading starts from the defaults, lays the file's valid lines over them and
 * then clears scancodes held twice. The getters and setters load the table on first use, and a
 * setter changes memory first and then merges all sixteen lines into a fresh read of the file. The
 * table and its loaded flag are plain globals without a lock, so calls must not run at the same
 * time.
 */
#include "launcher/binds/gb_binds.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/binds/bind_file.h"

namespace {

using namespace halvex::launcher::binds;

constexpr unsigned kActions = 8;
constexpr unsigned kSlots = 2;
constexpr unsigned kPositions = kActions * kSlots;

// These names are part of the file's keys and their order is the action number; changing either
// breaks the link to saved bindings.
constexpr const char* kGbActionName[kActions] = {"up", "down", "left", "right", "a", "b", "start", "select"};

using Binds = std::array<std::array<int, kSlots>, kActions>;
// Arrows / W S A D, Z / J, X / K, Return, Backspace / Right Shift.
constexpr Binds kGbDefaults = {
    {{82, 26}, {81, 22}, {80, 4}, {79, 7}, {29, 13}, {27, 14}, {40, 0}, {42, 229}}};

// Scancode 0 stands for an unbound position, as in the second slot of "start".
Binds s_gb_binds = kGbDefaults;
bool s_gb_binds_init = false;

std::string key_of(unsigned action, unsigned slot) {
    return "keyboard." + std::string(kGbActionName[action]) + "." + std::to_string(slot);
}

// Formats the value now in the table, so the table must be changed before the line is built:
// action 4, slot 1 holding 13 gives "keyboard.a.1=key:13".
std::string line_of(unsigned action, unsigned slot) {
    const int code = s_gb_binds[action][slot];
    return key_of(action, slot) + (code != 0 ? "=key:" + std::to_string(code) : std::string("=none"));
}

// Overwrites only the positions the text names with a valid value; the others keep what the table
// held before, which is why the caller sets the defaults first.
void gb_load_prefs(std::string_view bytes) {
    for (std::string_view line : raw_lines(bytes)) {
        line = trim_left_blanks(line);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = trim_right_spaces(line.substr(0, eq));
        // raw_lines leaves a "\r" at the end of lines from a CRLF file; the right trim removes it,
        // or "none" would not compare equal.
        const std::string_view value = trim_right_spaces(trim_left_blanks(line.substr(eq + 1)));
        for (unsigned a = 0; a < kActions; ++a) {
            for (unsigned s = 0; s < kSlots; ++s) {
                if (key != key_of(a, s)) continue;
                int code = 0;
                const std::string_view digits = value.substr(value.starts_with("key:") ? 4 : 0);
                // A value that is neither "none" nor "key:" with unsigned digits falls through
                // both branches and leaves the position as it was. Signs are ruled out separately
                // because parse_int_exact accepts them.
                if (value == "none") {
                    s_gb_binds[a][s] = 0;
                } else if (value.starts_with("key:") && !digits.empty() && digits.front() != '-' &&
                           digits.front() != '+' && parse_int_exact(digits, code)) {
                    s_gb_binds[a][s] = code;
                }
            }
        }
    }
}

// One keeper per scancode held by several positions: a binding that differs
// from its own default (the user chose it) beats a default one, slot 0 beats
// slot 1, the earlier action beats the later one.
void resolve_duplicates() {
    // Positions number the table row by row, p = action * 2 + slot. If the file gives 29 to "b"
    // slot 1 (position 11), "a" slot 0 (position 8) holds it by default; position 11 differs from
    // its default, so it wins and position 8 becomes 0.
    auto better = [](unsigned p, unsigned q) {
        const unsigned pa = p / kSlots, ps = p % kSlots, qa = q / kSlots, qs = q % kSlots;
        const bool p_changed = s_gb_binds[pa][ps] != kGbDefaults[pa][ps];
        const bool q_changed = s_gb_binds[qa][qs] != kGbDefaults[qa][qs];
        if (p_changed != q_changed) return p_changed;
        if (ps != qs) return ps < qs;
        return pa < qa;
    };
    for (unsigned p = 0; p < kPositions; ++p) {
        const int code = s_gb_binds[p / kSlots][p % kSlots];
        // Any number of positions may be unbound, so 0 is not a duplicate.
        if (code == 0) continue;
        unsigned keeper = p;
        for (unsigned q = 0; q < kPositions; ++q)
            if (s_gb_binds[q / kSlots][q % kSlots] == code && better(q, keeper)) keeper = q;
        for (unsigned q = 0; q < kPositions; ++q)
            if (q != keeper && s_gb_binds[q / kSlots][q % kSlots] == code)
                s_gb_binds[q / kSlots][q % kSlots] = 0;
    }
}

// The line starts (after blanks and tabs) with `key`, then optional blanks and "=".
bool line_has_key(std::string_view line, std::string_view key) {
    line = trim_left_blanks(line);
    if (!line.starts_with(key)) return false;
    line = trim_left_blanks(line.substr(key.size()));
    // Asking for "=" right after the key stops a longer key that merely begins with this one from
    // matching.
    return !line.empty() && line.front() == '=';
}

void gb_write_prefs(const char* path) {
    if (path == nullptr) return;
    std::string bytes;
    // The file is read again at each write so that lines changed by others since loading are kept.
    // A missing file gives empty bytes, and all sixteen lines are then appended.
    const ReadStatus status = read_whole_file(path, bytes);
    if (status == ReadStatus::unreadable) {
        report_unreadable(path);
        return;
    }
    std::vector<std::string> lines = split_lines(bytes);
    for (unsigned a = 0; a < kActions; ++a) {
        for (unsigned s = 0; s < kSlots; ++s) {
            const std::string key = key_of(a, s);
            bool replaced = false;
            for (std::string& line : lines) {
                if (line_has_key(line, key)) {
                    line = line_of(a, s);
                    replaced = true;
                    break;
                }
            }
            if (!replaced) lines.push_back(line_of(a, s));
        }
    }
    std::string out;
    // split_lines removed the line endings, so every line, also the untouched ones, is written
    // back with a plain "\n".
    for (const std::string& line : lines) out += line + "\n";
    replace_file(path, out, false);
}

void ensure_loaded(const char* path) {
    // `path` matters for loading only while the flag is unset; a different path in a later call
    // does not reload the table.
    if (!s_gb_binds_init) snt_gb_binds_init(path);
}

}  // namespace

namespace halvex::launcher::binds {

void reset_gb_binds() {
    s_gb_binds = kGbDefaults;
    // With the flag cleared, the next call that needs the table loads it from its own path again.
    s_gb_binds_init = false;
}

}  // namespace halvex::launcher::binds

extern "C" {

void snt_gb_binds_init(const char* path) {
    s_gb_binds = kGbDefaults;
    if (path != nullptr) {
        std::string bytes;
        const ReadStatus status = read_whole_file(path, bytes);
        if (status == ReadStatus::ok) gb_load_prefs(bytes);
        if (status == ReadStatus::unreadable) report_unreadable(path);
    }
    // Runs after the whole file is applied, since a key moved between buttons may look doubled
    // halfway through. Only memory is changed; the file is not rewritten here.
    resolve_duplicates();
    s_gb_binds_init = true;
}

int snt_gb_binds_get_slot(const char* path, unsigned action, unsigned slot) {
    ensure_loaded(path);
    // An index out of range gives 0, the same answer as an unbound position.
    return action < kActions && slot < kSlots ? s_gb_binds[action][slot] : 0;
}

int snt_gb_binds_get(const char* path, unsigned action) {
    return snt_gb_binds_get_slot(path, action, 0);
}

void snt_gb_binds_set_slot(const char* path, unsigned action, unsigned slot, unsigned scancode) {
    // Loading has to come before the change, or a later first load would overwrite it.
    ensure_loaded(path);
    if (action >= kActions || slot >= kSlots || scancode >= 512) return;
    const int code = static_cast<int>(scancode);
    // The sweep also clears the target itself, which is set right after. Giving 82 to "a" slot 1
    // leaves "up" slot 0 at 0. Scancode 0 skips the sweep and just unbinds the one position.
    if (code != 0)
        for (auto& positions : s_gb_binds)
            for (int& held : positions)
                if (held == code) held = 0;
    s_gb_binds[action][slot] = code;
    gb_write_prefs(path);
}

void snt_gb_binds_set(const char* path, unsigned action, unsigned scancode) {
    snt_gb_binds_set_slot(path, action, 0, scancode);
}

void snt_gb_binds_reset(const char* path) {
    // Sets the loaded flag, so that the next call doesn't load old bindings over the defaults,
    // even if the write below is refused.
    ensure_loaded(path);
    s_gb_binds = kGbDefaults;
    gb_write_prefs(path);
}

}  // extern "C"
