#pragma once
// Changes one "key = value" line of one section of an INI file and keeps every
// other line: the launcher's hotkeys, pad profiles and the NES binding store
// write through it.

extern "C" {

// Sets `key` to `value` (null writes an empty value) in `section` of the file
// at `path`, creating the section, or the file, when needed. Section names and
// keys compare ignoring case; the first section of that name is used. An
// existing entry (or, failing that, a commented-out "#key = ..." entry) is
// replaced in place by "key = value"; a new entry goes after the section's
// last non-blank line. The line is cut to 767 characters. Lines end in "\n"
// afterwards. The file is replaced through "<path>.tmp"; an existing file that
// cannot be read, or whose lines do not fit in memory, is left as it is (a
// tagged line on stderr tells the first). Null path, section or key: nothing.
void launcher_ini_kv_write(const char* path, const char* section, const char* key, const char* value);

}  // extern "C"
