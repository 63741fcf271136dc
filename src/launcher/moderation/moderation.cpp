/*
 * Keeps a fixed array of account ids with a label and a level, and mirrors it to a small sectioned
 * text file. Loading sets the path and fills the array; until then saving fails, although changes
 * still reach the array. A change goes through the set function, which checks that the id can
 * survive a trip through the file, edits the array and then rewrites the whole file. Lookups are
 * linear and match the id alone, byte for byte. The array, count, path and loaded flag are shared
 * by all these functions without a lock.
 */
#include "launcher/moderation/moderation.h"

#include <cstdio>
#include <cstring>

#include "platform/regular_file.h"
#include "platform/replacing_file.h"

namespace {

using halvex::launcher::moderation::kIdSize;
using halvex::launcher::moderation::kLabelSize;
using halvex::launcher::moderation::kLevelBlocked;
using halvex::launcher::moderation::kLevelIgnored;
using halvex::launcher::moderation::kMaxEntries;

struct ModerationEntry {
    char id[kIdSize];
    char label[kLabelSize];
    int level;
};

constexpr char kHeader[] =
    "# Players you have chosen not to hear from, or not to meet.\n"
    "#\n"
    "# The key on the left is an opaque account id from the lobby server.\n"
    "# The name on the right is only a LABEL, so this file is readable --\n"
    "# it is never matched on, and it is whatever the player was last\n"
    "# called. Renaming does not escape this list, and nobody inherits an\n"
    "# entry by taking a name.\n"
    "#\n"
    "#   [ignored]  their chat is hidden\n"
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
    "#              pair you\n"
    "#\n"
    "# Written by the launcher; safe to edit by hand while it is closed.\n";
// The terminator is left out of the count, as it is when the header is written. An edit that
// changes the header's length stops the build until this number is updated too.
static_assert(sizeof kHeader - 1 == 561, "the header's bytes are fixed");

// Only the first s_count entries are live; slots beyond them may hold leftovers, so a new entry is
// zeroed before it is filled.
ModerationEntry s_entries[kMaxEntries];
int s_count = 0;
// Empty means there is no usable file, and saving then refuses.
char s_path[1024] = {};
bool s_loaded = false;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Removes leading spaces and tabs and trailing spaces, tabs, CR and LF.
char* trim(char* s) {
    while (is_blank(*s)) ++s;
    // Measured after the leading blanks are skipped, so a line of nothing but blanks gives length
    // 0 and the loop never looks before the start.
    std::size_t n = std::strlen(s);
    while (n > 0 && (is_blank(s[n - 1]) || s[n - 1] == '\r' || s[n - 1] == '\n')) s[--n] = '\0';
    return s;
}

// Copies at most size - 1 bytes and terminates.
void copy_cut(char* dst, std::size_t size, const char* src) {
    // The size must be at least 1: with 0, size - 1 would wrap to a huge value and the cut would
    // not happen.
    std::size_t n = std::strlen(src);
    if (n > size - 1) n = size - 1;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// A label is one line of the file: CR and LF would start new lines (and so
// new entries) there, so they are stored as spaces.
void store_label(ModerationEntry& e, const char* label) {
    copy_cut(e.label, sizeof e.label, label);
    for (char* c = e.label; *c != '\0'; ++c)
        if (*c == '\r' || *c == '\n') *c = ' ';
}

bool has_line_break(const char* s) {
    return std::strpbrk(s, "\r\n") != nullptr;
}

// An id is written as the start of an entry line, so it must read back as
// itself: no line break, no '=' (the reader splits there), no blank at either
// end (trimmed away), and no first character that makes the line a comment
// or a section header (a header line would hide every entry below it).
bool id_survives_file(const char* id) {
    // The empty id is refused first, which also makes the id[n - 1] below valid.
    const std::size_t n = std::strlen(id);
    if (n == 0 || has_line_break(id) || std::strchr(id, '=') != nullptr) return false;
    if (is_blank(id[0]) || is_blank(id[n - 1])) return false;
    return id[0] != '#' && id[0] != ';' && id[0] != '[';
}

int find(const char* id) {
    for (int i = 0; i < s_count; ++i)
        if (std::strcmp(s_entries[i].id, id) == 0) return i;
    return -1;
}

// Appends to the array, so the caller empties it first. Lines before the first section, or under a
// section with an unknown name, are skipped because the level is 0 there.
void read_file(std::FILE* f) {
    // A longer line arrives in pieces, each read as a line of its own.
    char line[512];
    int level = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        char* t = trim(line);
        if (*t == '\0' || *t == '#' || *t == ';') continue;
        if (*t == '[') {
            level = std::strcmp(t, "[ignored]") == 0   ? kLevelIgnored
                    : std::strcmp(t, "[blocked]") == 0 ? kLevelBlocked
                                                       : 0;
            continue;
        }
        if (level == 0) continue;
        if (s_count >= kMaxEntries) break;
        // The first '=' splits the line, so a label may contain more of them: "a1 = x=y" gives id
        // "a1" and label "x=y". A line without '=' is an id with an empty label.
        char* eq = std::strchr(t, '=');
        const char* label = "";
        if (eq != nullptr) {
            *eq = '\0';
            label = trim(eq + 1);
        }
        const char* id = trim(t);
        // An id over 39 bytes is skipped here, not cut to fit.
        if (*id == '\0' || std::strlen(id) > kIdSize - 1 || has_line_break(id)) continue;
        ModerationEntry& e = s_entries[s_count++];
        e = ModerationEntry{};
        copy_cut(e.id, sizeof e.id, id);
        store_label(e, label);
        e.level = level;
    }
}

void write_section(std::FILE* f, int level, const char* name) {
    bool any = false;
    // Looks for a match first, so that a level nobody has leaves no bare section heading in the
    // file.
    for (int i = 0; i < s_count; ++i) any = any || s_entries[i].level == level;
    if (!any) return;
    std::fprintf(f, "\n[%s]\n", name);
    for (int i = 0; i < s_count; ++i)
        if (s_entries[i].level == level) std::fprintf(f, "%s = %s\n", s_entries[i].id, s_entries[i].label);
}

}  // namespace

namespace halvex::launcher::moderation {

void reset() {
    s_count = 0;
    s_path[0] = '\0';
    s_loaded = false;
}

}  // namespace halvex::launcher::moderation

extern "C" void vantry_moderation_load(const char* dir) {
    // Set even if the path turns out too long; the emptied path is what keeps saving off in that
    // case.
    s_loaded = true;
    s_count = 0;
    const char* base = (dir != nullptr && dir[0] != '\0') ? dir : ".";
    const int n = std::snprintf(s_path, sizeof s_path, "%s/moderation.ini", base);
    // A cut path would name some other file: read and write nothing then.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof s_path) {
        s_path[0] = '\0';
        return;
    }
    std::FILE* f = halvex::platform::open_regular_file(s_path, true, nullptr);
    // The path stays set, so a later change can still create the file.
    if (f == nullptr) return;
    read_file(f);
    std::fclose(f);
}

extern "C" int vantry_moderation_save(void) {
    // Guards against replacing the stored list with an array that was never filled from it.
    if (!s_loaded || s_path[0] == '\0') return -1;
    halvex::platform::ReplacingFile file;
    if (!file.open(s_path, false)) return -1;
    std::FILE* f = file.file();
    std::fwrite(kHeader, 1, sizeof kHeader - 1, f);
    write_section(f, kLevelIgnored, "ignored");
    write_section(f, kLevelBlocked, "blocked");
    return file.commit() ? 0 : -1;
}

extern "C" int vantry_moderation_level(const char* id) {
    if (id == nullptr || id[0] == '\0') return 0;
    const int i = find(id);
    return i < 0 ? 0 : s_entries[i].level;
}

// Any level but 0 counts, so a blocked player is also reported as ignored.
extern "C" int vantry_moderation_is_ignored(const char* id) {
    return vantry_moderation_level(id) != 0 ? 1 : 0;
}

extern "C" int vantry_moderation_is_blocked(const char* id) {
    return vantry_moderation_level(id) == kLevelBlocked ? 1 : 0;
}

extern "C" void vantry_moderation_set(const char* id, const char* label, int level) {
    if (id == nullptr || id[0] == '\0') return;
    // The id as a new entry would hold it, cut to its field.
    char stored[kIdSize];
    copy_cut(stored, sizeof stored, id);
    if (!id_survives_file(stored)) return;
    const bool has_label = label != nullptr && label[0] != '\0';
    const int i = find(id);
    if (i >= 0) {
        if (level == 0) {
            // The last entry fills the gap, so order is not kept: removing index 0 of three moves
            // entry 2 to index 0. Indexes obtained before a removal may then name another entry or
            // none.
            s_entries[i] = s_entries[--s_count];
        } else {
            s_entries[i].level = level;
            if (has_label) store_label(s_entries[i], label);
        }
        vantry_moderation_save();
        return;
    }
    // Removing an unlisted id, or adding to a full list, changes nothing and does not save.
    if (level == 0 || s_count >= kMaxEntries) return;
    ModerationEntry& e = s_entries[s_count++];
    e = ModerationEntry{};
    std::memcpy(e.id, stored, sizeof e.id);
    store_label(e, has_label ? label : "");
    e.level = level;
    vantry_moderation_save();
}

extern "C" int vantry_moderation_count(void) {
    return s_count;
}

extern "C" int vantry_moderation_get(int index, char* id_out, std::size_t id_size, char* label_out,
                                     std::size_t label_size, int* level_out) {
    if (index < 0 || index >= s_count) return 0;
    const ModerationEntry& e = s_entries[index];
    if (id_out != nullptr && id_size > 0) copy_cut(id_out, id_size, e.id);
    if (label_out != nullptr && label_size > 0) copy_cut(label_out, label_size, e.label);
    if (level_out != nullptr) *level_out = e.level;
    return 1;
}

// With a null buffer or size 0, this only measures. For ids "abc" and "de" and a size of 5, "abc"
// needs 4 bytes and is written; ";de" would bring the need to 7, so the text stays "abc" and the
// result is 6. A caller can allocate the result plus 1 and call again.
extern "C" int vantry_moderation_blocked_list(char* out, std::size_t out_size) {
    const bool write = out != nullptr && out_size > 0;
    if (write) out[0] = '\0';
    std::size_t total = 0, written = 0;
    bool fits = write;
    for (int i = 0; i < s_count; ++i) {
        if (s_entries[i].level != kLevelBlocked) continue;
        const std::size_t sep = total > 0 ? 1 : 0;
        const std::size_t n = std::strlen(s_entries[i].id);
        if (fits && written + sep + n + 1 <= out_size) {
            if (sep) out[written++] = ';';
            std::memcpy(out + written, s_entries[i].id, n);
            written += n;
            out[written] = '\0';
        } else {
            // Stays false from here on, so a later, shorter id is not squeezed in and the output
            // is an unbroken prefix of the full text.
            fits = false;
        }
        total += sep + n;
    }
    return static_cast<int>(total);
}
