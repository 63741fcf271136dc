#pragma once
// The Game Boy binding store: two keyboard keys (primary and alternate) for
// each of the eight buttons of one player, kept as lines
// "keyboard.<action>.<slot>=key:<scancode>" (or "=none") in
// "runtime_prefs.ini", a flat preferences file whose other lines stay as they
// are. A key is bound to at most one button slot at a time.
//
// Actions 0..7 (up, down, left, right, a, b, start, select), slots 0..1. An
// operation that finds the store not loaded loads it first from `path`; a
// null path keeps the store in memory only (nothing is read or written). A
// missing file is created by the first change.

extern "C" {

// Defaults, then the file; a scancode held by two positions stays with one
// (a changed binding before a default one, slot 0 before slot 1, the earlier
// action before the later one).
void snt_gb_binds_init(const char* path);
int snt_gb_binds_get_slot(const char* path, unsigned action, unsigned slot);
int snt_gb_binds_get(const char* path, unsigned action);
// Ignored unless action < 8, slot < 2 and scancode < 512 (mouse codes are
// refused). A non-zero scancode is first taken from every other position.
void snt_gb_binds_set_slot(const char* path, unsigned action, unsigned slot, unsigned scancode);
void snt_gb_binds_set(const char* path, unsigned action, unsigned scancode);
void snt_gb_binds_reset(const char* path);

}  // extern "C"

namespace halvex::launcher::binds {
// Forgets the loaded bindings, as at program start.
void reset_gb_binds();
}  // namespace halvex::launcher::binds
