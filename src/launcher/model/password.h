#pragma once
// The in-game password a title may keep: a 22-byte "XJQPASS" record inside a
// file (at the descriptor's offset), or one line of a text file. The model
// shows it as "dddd-dddd-dddd" and lets the player type a new one.
//
// Record: "XJQPASS", 0, version 1, twelve digits (one byte each, 1..8), and a
// check byte: h = 0x9A ^ first digit, then h = (h * 33) ^ digit for each
// following digit, low 8 bits kept after each step.

#include <stddef.h>
#include <stdint.h>

#include "launcher/model/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

// Fills password_text from the record (empty when the file or a valid
// record is missing), or from the text file's first line.
void launcher_model_password_reload(LauncherModel* model);
// Stores a typed password: twelve digits 1..8 (blanks, tabs, line ends and
// hyphens ignored) into the record, or the text into the text file. A text
// the record cannot take changes nothing. Files are replaced through
// "<name>.tmp" and a rename.
void launcher_model_password_commit(LauncherModel* model, const char* text);

#ifdef __cplusplus
}

namespace halvex::launcher {

inline constexpr size_t kPasswordRecordBytes = 22;
inline constexpr int kPasswordDigits = 12;

uint8_t password_check_byte(const uint8_t digits[kPasswordDigits]);
void password_record_encode(const uint8_t digits[kPasswordDigits], uint8_t record[kPasswordRecordBytes]);
// False unless the magic, the zero, version 1, every digit and the check byte
// are right.
bool password_record_decode(const uint8_t record[kPasswordRecordBytes], uint8_t digits[kPasswordDigits]);
// Exactly twelve digits 1..8 with only blanks, tabs, line ends and hyphens
// between them.
bool password_parse(const char* text, uint8_t digits[kPasswordDigits]);

}  // namespace halvex::launcher
#endif
