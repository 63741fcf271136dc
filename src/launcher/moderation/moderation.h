#pragma once
// The players the user ignores (chat hidden) or blocks (hidden everywhere,
// and the matchmaker is asked not to pair them), keyed by the opaque account
// id the lobby server gives each player, kept in "moderation.ini". One list
// per process, UI thread only; every change is written to the file at once.

#include <cstddef>

extern "C" {

// Empties the list and reads "<dir>/moderation.ini" (dir null or empty: ".").
// A missing file leaves the list empty; the first change creates it.
void vantry_moderation_load(const char* dir);
// Writes the whole list through "moderation.ini.tmp" and a rename. 0 when
// written; -1 before any load or when the file cannot be written (the list
// in memory is kept).
int vantry_moderation_save(void);
// Level of the first entry with that id; 0 for a null, empty or unlisted id.
int vantry_moderation_level(const char* id);
int vantry_moderation_is_ignored(const char* id);
int vantry_moderation_is_blocked(const char* id);
// Adds, changes (level 1 or 2) or removes (level 0) the entry of an id and
// saves. A label replaces the stored one only when not null and not empty.
// An id that would not read back from the file as itself is refused (CR,
// LF or '=' anywhere, a space or tab at either end, or a first '#', ';' or
// '['); CR and LF in a label become spaces.
void vantry_moderation_set(const char* id, const char* label, int level);
int vantry_moderation_count(void);
// Copies entry `index` (texts cut to the sizes given, null or size 0
// skipped). 0 for an index out of range, with nothing written.
int vantry_moderation_get(int index, char* id_out, std::size_t id_size, char* label_out,
                          std::size_t label_size, int* level_out);
// The blocked ids joined by ';'. Returns the length of the whole joined text
// whether or not it fitted; writes whole ids while each (with its separator
// and the terminator) still fits, always NUL-terminated.
int vantry_moderation_blocked_list(char* out, std::size_t out_size);
}

namespace halvex::launcher::moderation {

// Levels: 0 not listed; a blocked player counts as ignored too.
inline constexpr int kLevelIgnored = 1;
inline constexpr int kLevelBlocked = 2;
inline constexpr int kMaxEntries = 512;
inline constexpr std::size_t kIdSize = 40;     // at most 39 bytes of id
inline constexpr std::size_t kLabelSize = 64;  // at most 63 bytes of label

// Back to the state at process start: empty, never loaded (test seam).
void reset();

}  // namespace halvex::launcher::moderation
