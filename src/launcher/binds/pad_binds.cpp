/*
 * Keeps one console's pad mappings in memory and in step with an INI file. An operation first goes
 * through ensure_init, which picks the store by the address of its spec and loads the file when
 * needed; it then finds or claims the pad's record by GUID, changes it, and has write_ini rebuild
 * the file. Loading runs load_ini, then heal_cardinals, and writes back at once if something was
 * repaired or the file is missing or old. An empty source string stands for an unbound input
 * throughout, and "none" is its form in the file. Operations that only look something up use known
 * and never claim a record.
 */
#include "launcher/binds/pad_binds.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "launcher/binds/bind_file.h"

namespace {

using namespace halvex::launcher::binds;

constexpr int kMaxInputs = 24;
constexpr int kMaxPads = 16;
// These limits are the lengths handed to cut. find_map and alloc_map both shorten a GUID to
// kGuidMax, so an overlong GUID still finds the record it was stored under.
constexpr std::size_t kValueMax = 47;
constexpr std::size_t kAxisValueMax = 31;
constexpr std::size_t kGuidMax = 39;
constexpr std::size_t kNameMax = 63;
constexpr std::size_t kPathMax = 1023;
constexpr std::size_t kSectionMax = 95;
constexpr std::size_t kKeyMax = 31;
constexpr const char* kDefaultPath = "input.ini";
constexpr const char* kUnbound = "(unbound)";

using Values = std::array<std::string, kMaxInputs>;

// One slot for a remembered pad. The slot is free while used is false, and deleting a pad just
// puts a blank record back.
struct PadRecord {
    std::string guid;
    std::string name;
    int name_custom = 0;
    int deadzone = 0;
    // An empty entry means the pad has no source of its own for that input; the label then falls
    // back to the shared mapping.
    Values values;
    bool used = false;
};

// A slot belongs to the spec whose address it holds and is free while spec is null. The spec is
// read through this pointer on later calls, so it has to outlive the store.
struct Store {
    const PadBindSpec* spec = nullptr;
    // The shared [mapping] section. A new pad's record starts as a copy of it.
    Values base;
    std::array<PadRecord, kMaxPads> maps;
    bool loaded = false;
    // The file last loaded, which is also the one write_ini rewrites.
    std::string path;
};

// Shared by all operations and accessed without a lock, so calls must not overlap on different
// threads.
std::array<Store, SNT_PAD_MAX_STORES> s_stores;

// Values has room for 24 entries whatever the spec says, so loops and range checks use this count:
// a spec with 30 inputs gives 24, a negative count gives 0.
int input_count(const PadBindSpec& spec) {
    return std::clamp(spec.input_count, 0, kMaxInputs);
}

std::string_view text_or_empty(const char* s) {
    return s != nullptr ? std::string_view(s) : std::string_view();
}

// Empty when the spec has no defaults table or a null entry. The index is not checked here, so
// callers keep it below input_count.
std::string default_value(const PadBindSpec& spec, int i) {
    return spec.defaults != nullptr ? std::string(cut(text_or_empty(spec.defaults[i]), kValueMax))
                                    : std::string();
}

// Writes at most dst_size - 1 bytes and then the terminator: ten bytes into a buffer of 8 leave
// the first seven. A null buffer or a size below 1 is left untouched.
void copy_out(std::string_view text, char* dst, int dst_size) {
    if (dst == nullptr || dst_size < 1) return;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(dst_size - 1));
    std::copy_n(text.data(), n, dst);
    dst[n] = '\0';
}

// Specs are compared by address, so two equal specs at different addresses take two slots. All
// slots are searched for the spec before a free one is claimed; otherwise a spec could end up with
// two stores.
Store* find_store(const PadBindSpec* spec) {
    if (spec == nullptr) return nullptr;
    for (Store& s : s_stores)
        if (s.spec == spec) return &s;
    for (Store& s : s_stores) {
        if (s.spec == nullptr) {
            s = Store{};
            s.spec = spec;
            return &s;
        }
    }
    std::fprintf(stderr, "[pad_binds] no free store for spec %p \xE2\x80\x94 raise SNT_PAD_MAX_STORES\n",
                 static_cast<const void*>(spec));
    return nullptr;
}

// The match is exact, while load_ini lower-cases the GUIDs it reads, so a caller has to pass a
// lower-case GUID to reach a record that came from the file.
int find_map(const Store& s, std::string_view guid) {
    const std::string_view g = cut(guid, kGuidMax);
    for (int i = 0; i < kMaxPads; ++i)
        if (s.maps[i].used && s.maps[i].guid == g) return i;
    return -1;
}

// The pad's record, claimed from the first free slot when it has none; -1
// when all sixteen slots are taken.
int alloc_map(Store& s, std::string_view guid) {
    const int found = find_map(s, guid);
    if (found >= 0) return found;
    for (int i = 0; i < kMaxPads; ++i) {
        PadRecord& m = s.maps[i];
        if (m.used) continue;
        m = PadRecord{};
        m.used = true;
        m.deadzone = s.spec->default_deadzone;
        m.guid = cut(guid, kGuidMax);
        // The copy is taken from the shared mapping as it stands now. A pad listed in [gamepads]
        // above [mapping] is claimed before the shared lines are read and starts from the spec's
        // defaults; its own section, which write_ini fills with every input, then replaces them.
        // Inputs that are empty in the shared mapping also start from the default.
        for (int k = 0; k < input_count(*s.spec); ++k)
            m.values[k] = !s.base[k].empty() ? s.base[k] : default_value(*s.spec, k);
        return i;
    }
    return -1;
}

// A direction that names the source another direction rightly holds (its
// default) goes back to its own default: a file in which two directions share
// a source gets the wrong one back. Other duplicates are left alone.
bool heal_cardinals(const PadBindSpec& spec, Values& values) {
    // Keeps the range inside the inputs in use. With cardinal_first 0 and cardinal_count 4 it
    // covers inputs 0 to 3; a count of 0 leaves nothing to check.
    const int first = std::max(0, spec.cardinal_first);
    const int end = std::min(input_count(spec), first + spec.cardinal_count);
    bool healed = false;
    for (int i = first; i < end; ++i) {
        const std::string own_default = default_value(spec, i);
        if (values[i].empty() || values[i] == own_default) continue;
        for (int j = first; j < end; ++j) {
            if (j == i) continue;
            const std::string other_default = default_value(spec, j);
            // With defaults dpup and dpdown, a file giving dpdown to both has up set back to dpup.
            // A deliberate swap survives, because down then holds dpup, which is not its default.
            if (values[j] == other_default && values[i] == other_default) {
                values[i] = own_default;
                healed = true;
                break;
            }
        }
    }
    return healed;
}

// Stores the source under the input whose key matches. The key is lower-cased first, so the spec's
// key names must be lower case to match. Unknown keys change nothing, and as write_ini rebuilds
// these sections from memory, they are gone after the next write.
void parse_mapping_line(const PadBindSpec& spec, std::string_view key, std::string_view value,
                        Values& values) {
    const std::string k = to_lower(cut(key, kKeyMax));
    for (int i = 0; i < input_count(spec); ++i) {
        if (spec.key_names == nullptr || k != text_or_empty(spec.key_names[i])) continue;
        std::string_view v = cut(value, kValueMax);
        // Just the part before the first comma counts: "DPUP, x" is stored as "dpup".
        v = trim(v.substr(0, v.find(',')));
        std::string source = to_lower(v);
        if (source == "none" || source == "disabled") source.clear();
        values[i] = source;
        return;
    }
}

// The kind of section the parser is in. Lines under none are ignored on load; write_ini carries
// them over from the file itself.
enum class Section { none, mapping, gamepads, pad };

// Fills the store from s.path and hands the raw text back for the legacy check. Defaults go in and
// the old records are cleared before the read, so a failed read leaves a usable store holding the
// defaults and no pads.
ReadStatus load_ini(Store& s, std::string& bytes) {
    const PadBindSpec& spec = *s.spec;
    for (int i = 0; i < kMaxInputs; ++i)
        s.base[i] = i < input_count(spec) ? default_value(spec, i) : std::string();
    for (PadRecord& m : s.maps) m = PadRecord{};
    const ReadStatus status = read_whole_file(s.path, bytes);
    if (status != ReadStatus::ok) return status;

    Section section = Section::none;
    int pad = -1;
    for (const std::string_view raw : raw_lines(bytes)) {
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            const std::string_view body = line.substr(1);
            const std::string name = to_lower(cut(body.substr(0, body.find(']')), kSectionMax));
            if (name == "mapping") {
                section = Section::mapping;
            } else if (name == "gamepads") {
                section = Section::gamepads;
            } else if (name.starts_with("mapping.")) {
                // A pad with a section but no [gamepads] line is still remembered.
                section = Section::pad;
                // The GUID follows the eight characters of "mapping.". With no GUID there, or no
                // free slot, pad is -1 and the lines of the section are skipped.
                pad = name.size() > 8 ? alloc_map(s, std::string_view(name).substr(8)) : -1;
            } else {
                section = Section::none;
            }
            continue;
        }
        // The line is split at its first "=", so a pad name may itself contain one.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = trim_right_spaces(line.substr(0, eq));
        std::string_view value = line.substr(eq + 1);
        while (!value.empty() && is_space(value.front())) value.remove_prefix(1);
        switch (section) {
            case Section::mapping:
                parse_mapping_line(spec, key, value, s.base);
                break;
            case Section::gamepads: {
                const std::string guid = to_lower(cut(key, kGuidMax));
                if (guid.empty()) break;
                const int m = alloc_map(s, guid);
                // If a GUID is listed twice, the later name replaces the earlier.
                if (m >= 0) s.maps[m].name = cut(value, kNameMax);
                break;
            }
            case Section::pad: {
                if (pad < 0) break;
                PadRecord& m = s.maps[pad];
                const std::string k = to_lower(cut(key, kKeyMax));
                if (k == "deadzone") {
                    m.deadzone = std::clamp(parse_int_leading(value), 0, 100);
                } else if (k == "name_custom") {
                    m.name_custom = parse_int_leading(value) != 0 ? 1 : 0;
                } else if (k == "name") {
                    if (m.name.empty()) m.name = cut(value, kNameMax);  // a [gamepads] name wins
                } else {
                    parse_mapping_line(spec, key, value, m.values);
                }
                break;
            }
            case Section::none:
                break;
        }
    }
    return ReadStatus::ok;
}

// Returns true for a section header and then sets own to whether write_ini regenerates that
// section; for other lines own is left alone. The names must agree with those load_ini reads: a
// section read there but not listed here would be kept and written again.
bool is_own_section(std::string_view line, bool& own) {
    line = trim(line);
    if (line.empty() || line.front() != '[') return false;
    const std::string_view body = line.substr(1);
    const std::string name = to_lower(body.substr(0, body.find(']')));
    own = name == "mapping" || name == "gamepads" || name.starts_with("mapping.");
    return true;
}

// Pads but never shortens: a key longer than the width just pushes its "=" to the right.
std::string padded(std::string_view key, std::size_t width) {
    std::string out(key);
    if (out.size() < width) out.append(width - out.size(), ' ');
    return out;
}

std::size_t key_width(const PadBindSpec& spec) {
    if (spec.key_width >= 1) return static_cast<std::size_t>(spec.key_width);
    // The minimum of 11 is the length of "name_custom", so the two fixed keys line up with the
    // inputs.
    std::size_t width = 11;
    for (int i = 0; i < input_count(spec); ++i)
        if (spec.key_names != nullptr) width = std::max(width, text_or_empty(spec.key_names[i]).size());
    return width;
}

void append_mapping(std::string& out, const PadBindSpec& spec, const Values& values) {
    const std::size_t width = key_width(spec);
    for (int i = 0; i < input_count(spec); ++i) {
        const std::string_view key = spec.key_names != nullptr ? text_or_empty(spec.key_names[i]) : "";
        // parse_mapping_line turns "none" back into an empty string, so an unbound input survives
        // the round trip.
        out += padded(key, width) + " = " + (values[i].empty() ? std::string("none") : values[i]) + "\n";
    }
}

// Every line outside [mapping], [mapping.<guid>] and [gamepads] is kept in its
// order (blank lines too); a file that keeps nothing but blanks starts with the
// seed text instead.
bool write_ini(const Store& s) {
    const PadBindSpec& spec = *s.spec;
    // The file is read again rather than remembered from the load, so changes made meanwhile to
    // other sections are kept. Changes made meanwhile to the store's own sections are replaced by
    // what is in memory.
    std::string existing;
    const ReadStatus status = read_whole_file(s.path, existing);
    // Without the old text the other sections would be lost, so an unreadable file is not
    // replaced.
    if (status == ReadStatus::unreadable) {
        report_unreadable(s.path);
        return false;
    }
    std::string kept;
    bool kept_text = false;
    // Changes only at a section header. Text above the first header is therefore kept, while
    // comments and blank lines inside an own section go with it.
    bool skipping = false;
    for (std::string_view piece : raw_lines(existing)) {
        if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
        bool own = false;
        if (is_own_section(piece, own)) skipping = own;
        if (skipping) continue;
        kept.append(piece);
        kept += '\n';
        if (!trim(piece).empty()) kept_text = true;
    }
    // The kept text comes first, so the store's own sections always end up at the end of the file.
    std::string out = kept_text ? kept : std::string(text_or_empty(spec.seed_text));

    const bool any_name = std::any_of(s.maps.begin(), s.maps.end(),
                                      [](const PadRecord& m) { return m.used && !m.name.empty(); });
    if (any_name) {
        out += "[gamepads]\n";
        // A pad without a name gets no line here; its [mapping.<guid>] section is enough for
        // load_ini to remember it.
        for (const PadRecord& m : s.maps)
            if (m.used && !m.name.empty()) out += m.guid + " = " + m.name + "\n";
        out += "\n";
    }
    out += "[mapping]\n";
    append_mapping(out, spec, s.base);
    out += "\n";
    const std::size_t width = key_width(spec);
    for (const PadRecord& m : s.maps) {
        if (!m.used) continue;
        out += "[mapping." + m.guid + "]\n";
        out += padded("deadzone", width) + " = " + std::to_string(std::clamp(m.deadzone, 0, 100)) + "\n";
        out += padded("name_custom", width) + " = " + (m.name_custom != 0 ? "1" : "0") + "\n";
        append_mapping(out, spec, m.values);
        out += "\n";
    }
    return replace_file(s.path, out, true);
}

// One line beginning with one of the prefixes is enough to count the file as current. Leading
// blanks are ignored, but case matters. The caller makes sure legacy_probe is not null.
bool lacks_probe_lines(const PadBindSpec& spec, std::string_view bytes) {
    for (std::string_view line : raw_lines(bytes)) {
        while (!line.empty() && is_space(line.front())) line.remove_prefix(1);
        for (const char* const* p = spec.legacy_probe; *p != nullptr; ++p)
            if (line.starts_with(*p)) return false;
    }
    return true;
}

void load(Store& s) {
    std::string bytes;
    const ReadStatus status = load_ini(s, bytes);
    bool healed = heal_cardinals(*s.spec, s.base);
    // The heal call stands before the "||" so that it runs for each pad; the other way round, the
    // first repair would stop the rest from being checked.
    for (PadRecord& m : s.maps)
        if (m.used) healed = heal_cardinals(*s.spec, m.values) || healed;
    const char* const* probe = s.spec->legacy_probe;
    if (status != ReadStatus::ok) {
        write_ini(s);  // creates a missing file; an unreadable one is left alone
    } else if (healed) {
        write_ini(s);
    } else if (probe != nullptr && *probe != nullptr && lacks_probe_lines(*s.spec, bytes)) {
        write_ini(s);  // an old file, brought up to the current set of inputs
    }
    // Set even when the read or the write failed: the store then works from its defaults, and
    // later calls with the same path do not try the file again.
    s.loaded = true;
}

// The pad description's store, loaded from `path` unless it already holds that file.
Store* ensure_init(const PadBindSpec* spec, const char* path) {
    Store* s = find_store(spec);
    if (s == nullptr) return nullptr;
    // A different path makes the store load again, which drops the records in memory in favour of
    // the new file's.
    if (path != nullptr && s->loaded && !s->path.empty() && s->path == path) return s;
    s->path = cut(path != nullptr ? path : kDefaultPath, kPathMax);
    load(*s);
    return s;
}

bool has_guid(const char* guid) {
    return guid != nullptr && guid[0] != '\0';
}

// Claims the pad's record after the common checks; null when there is none.
PadRecord* claim(Store* s, const char* guid) {
    if (s == nullptr || !has_guid(guid)) return nullptr;
    const int m = alloc_map(*s, guid);
    return m >= 0 ? &s->maps[m] : nullptr;
}

// The lookup counterpart of claim: an unknown pad gives null and takes up no slot.
const PadRecord* known(const Store* s, const char* guid) {
    if (s == nullptr || !has_guid(guid)) return nullptr;
    const int m = find_map(*s, guid);
    return m >= 0 ? &s->maps[m] : nullptr;
}

// Builds the text stored for an input. Axis SDL_CONTROLLER_AXIS_LEFTX with direction -1 gives
// "leftx-", and direction 0 counts as positive. A button code out of range gives an empty string,
// which unbinds the input; an axis code out of range gives "axis" with its sign.
std::string source_text(int kind, int code, int direction) {
    if (kind == 1) {
        const char* name =
            code >= 0 && code < SDL_CONTROLLER_BUTTON_MAX
                ? SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(code))
                : nullptr;
        return std::string(cut(text_or_empty(name), kValueMax));
    }
    if (kind == 2) {
        const char* name = code >= 0 && code < SDL_CONTROLLER_AXIS_MAX
                               ? SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(code))
                               : nullptr;
        std::string text(name != nullptr ? name : "axis");
        text += direction < 0 ? '-' : '+';
        return std::string(cut(text, kAxisValueMax));
    }
    return {};
}

}  // namespace

namespace halvex::launcher::binds {

// The files are not touched. The next operation on a spec claims a slot and loads again.
void reset_pad_binds() {
    for (Store& s : s_stores) s = Store{};
}

}  // namespace halvex::launcher::binds

extern "C" {

int snt_pad_binds_init(const PadBindSpec* spec, const char* path) {
    Store* s = find_store(spec);
    if (s == nullptr) return 0;
    // Makes ensure_init read the file even if the store already holds this path. The result says
    // that a store was found, not that the file could be read.
    s->loaded = false;
    return ensure_init(spec, path) != nullptr ? 1 : 0;
}

int snt_pad_binds_set(const PadBindSpec* spec, const char* path, const char* guid, int input, int kind,
                      int code, int direction) {
    Store* s = ensure_init(spec, path);
    // Checked before claim, so a bad input number does not leave a new pad record behind. The spec
    // can be dereferenced here because a null one has already given a null store.
    if (s == nullptr || !has_guid(guid) || input < 0 || input >= input_count(*spec)) return 0;
    PadRecord* m = claim(s, guid);
    if (m == nullptr) return 0;
    m->values[input] = source_text(kind, code, direction);
    // A result of 0 here means that the file was not written; the new source stays in memory until
    // the next load.
    return write_ini(*s) ? 1 : 0;
}

int snt_pad_binds_remember(const PadBindSpec* spec, const char* path, const char* guid, const char* name,
                           int deadzone) {
    Store* s = ensure_init(spec, path);
    PadRecord* m = claim(s, guid);
    if (m == nullptr) return 0;
    const std::string_view given = text_or_empty(name);
    // A name the user gave is kept: after a rename to "Blue", the name passed here is ignored. A
    // pad still without a name takes it whatever its flag says.
    if (!given.empty() && given != "Gamepad" && (m->name.empty() || m->name_custom == 0))
        m->name = cut(given, kNameMax);
    if (deadzone >= 0) m->deadzone = std::min(deadzone, 100);
    return write_ini(*s) ? 1 : 0;
}

int snt_pad_binds_save_profile(const PadBindSpec* spec, const char* path, const char* guid, const char* name,
                               int name_custom, int deadzone) {
    Store* s = ensure_init(spec, path);
    PadRecord* m = claim(s, guid);
    if (m == nullptr) return 0;
    const std::string_view given = text_or_empty(name);
    if (!given.empty()) m->name = cut(given, kNameMax);
    m->name_custom = name_custom != 0 ? 1 : 0;
    // A negative dead zone selects the spec's default, whereas snt_pad_binds_remember leaves the
    // old value in place. With a default of 15, -1 gives 15 and 150 gives 100.
    m->deadzone = std::clamp(deadzone < 0 ? spec->default_deadzone : deadzone, 0, 100);
    return write_ini(*s) ? 1 : 0;
}

int snt_pad_binds_rename(const PadBindSpec* spec, const char* path, const char* guid, const char* name) {
    Store* s = ensure_init(spec, path);
    const std::string_view given = text_or_empty(name);
    // Refused before claim, so an empty name neither creates a record nor rewrites the file.
    if (given.empty()) return 0;
    PadRecord* m = claim(s, guid);
    if (m == nullptr) return 0;
    m->name = cut(given, kNameMax);
    m->name_custom = 1;
    return write_ini(*s) ? 1 : 0;
}

int snt_pad_binds_delete(const PadBindSpec* spec, const char* path, const char* guid) {
    Store* s = ensure_init(spec, path);
    if (s == nullptr || !has_guid(guid)) return 0;
    // Looks the pad up without claiming it, so deleting an unknown pad returns 0 and does not
    // write. For a known pad, blanking the record is enough: write_ini then leaves out both its
    // section and its [gamepads] line.
    const int m = find_map(*s, guid);
    if (m < 0) return 0;
    s->maps[m] = PadRecord{};
    return write_ini(*s) ? 1 : 0;
}

int snt_pad_binds_reset(const PadBindSpec* spec, const char* path, const char* guid) {
    Store* s = ensure_init(spec, path);
    PadRecord* m = claim(s, guid);
    if (m == nullptr) return 0;
    // Goes back to the spec's defaults, not to the shared mapping. Name and dead zone stay, and an
    // unknown pad gains a record.
    for (int i = 0; i < input_count(*spec); ++i) m->values[i] = default_value(*spec, i);
    return write_ini(*s) ? 1 : 0;
}

void snt_pad_binds_label(const PadBindSpec* spec, const char* path, const char* guid, int input, char* dst,
                         int dst_size) {
    const Store* s = ensure_init(spec, path);
    if (s == nullptr || input < 0 || input >= input_count(*spec)) {
        copy_out(kUnbound, dst, dst_size);
        return;
    }
    const PadRecord* m = known(s, guid);
    std::string text;
    if (m != nullptr && !m->values[input].empty()) {
        text = m->values[input];
    } else if (!s->base[input].empty()) {
        text = s->base[input];
    } else {
        text = default_value(*spec, input);
        if (text.empty()) text = kUnbound;
    }
    copy_out(text, dst, dst_size);
}

int snt_pad_binds_known_count(const PadBindSpec* spec, const char* path) {
    const Store* s = ensure_init(spec, path);
    if (s == nullptr) return 0;
    return static_cast<int>(
        std::count_if(s->maps.begin(), s->maps.end(), [](const PadRecord& m) { return m.used; }));
}

// The index counts used slots, not slot numbers, and holds only until the next change or reload.
// Deleting a pad moves later ones down, a new pad fills the first gap, and a reload puts pads
// named in [gamepads] first.
int snt_pad_binds_known_at(const PadBindSpec* spec, const char* path, int index, char* guid_out,
                           int guid_size, char* name_out, int name_size) {
    const Store* s = ensure_init(spec, path);
    if (s == nullptr || index < 0) return 0;
    int seen = 0;
    for (const PadRecord& m : s->maps) {
        // The counter advances only for used slots: with slots 0 and 2 in use, index 1 reaches
        // slot 2.
        if (!m.used || seen++ != index) continue;
        copy_out(m.guid, guid_out, guid_size);
        // "Gamepad" is treated like a missing name, and the last eight characters of the GUID
        // stand in for it.
        if (!m.name.empty() && m.name != "Gamepad") {
            copy_out(m.name, name_out, name_size);
        } else if (m.guid.size() >= 8) {
            copy_out("Controller \xE2\x80\xA6" + m.guid.substr(m.guid.size() - 8), name_out, name_size);
        } else {
            copy_out("Controller", name_out, name_size);
        }
        return 1;
    }
    return 0;
}

void snt_pad_binds_name(const PadBindSpec* spec, const char* path, const char* guid, char* dst,
                        int dst_size) {
    const PadRecord* m = known(ensure_init(spec, path), guid);
    // Empty for an unknown or unnamed pad; the "Controller" substitute comes only from
    // snt_pad_binds_known_at.
    copy_out(m != nullptr ? std::string_view(m->name) : std::string_view(), dst, dst_size);
}

int snt_pad_binds_name_is_custom(const PadBindSpec* spec, const char* path, const char* guid) {
    const PadRecord* m = known(ensure_init(spec, path), guid);
    return m != nullptr && m->name_custom != 0 ? 1 : 0;
}

int snt_pad_binds_deadzone(const PadBindSpec* spec, const char* path, const char* guid) {
    // Tested first because the fallback below reads the default from the spec, also when no store
    // was free.
    if (spec == nullptr) return 0;
    const PadRecord* m = known(ensure_init(spec, path), guid);
    return m != nullptr ? std::clamp(m->deadzone, 0, 100) : spec->default_deadzone;
}

void snt_pad_binds_sibling_path(const char* base_path, const char* file_name, char* dst, int dst_size) {
    if (dst == nullptr || dst_size < 1) return;
    const std::string_view file = text_or_empty(file_name);
    if (file.empty()) {
        dst[0] = '\0';
        return;
    }
    const std::string_view base = text_or_empty(base_path);
    // The separator stays part of the folder: "cfg/keybinds.ini" with "input.ini" gives
    // "cfg/input.ini". A base without a separator gives the bare file name.
    const std::size_t sep = base.find_last_of("/\\");
    const std::string dir =
        sep == std::string_view::npos ? std::string() : std::string(base.substr(0, sep + 1));
    copy_out(dir + std::string(file), dst, dst_size);
}

}  // extern "C"
