/*
 * Keeps a title's twelve-digit password on disk, either as a checked binary record inside a save
 * file or as one line in a text file. The binary file wins when its path is set, and the text file
 * is then not consulted even if the record fails to decode. A commit writes first and then
 * reloads, so the model's text shows what the disk holds rather than what was typed.
 */
#include "launcher/model/password.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/model_files.h"
#include "launcher/model/model_text.h"
#include "platform/regular_file.h"
#include "platform/replacing_file.h"

namespace halvex::launcher {
namespace {

constexpr char kMagic[8] = {'X', 'J', 'Q', 'P', 'A', 'S', 'S', 0};
// Decoding accepts no other value, so raising this makes records already on disk read as no
// password.
constexpr uint8_t kVersion = 1;
constexpr int32_t kDefaultFileSize = 2048;
// A password file is a small save file; a larger one (or an offset that
// would make it larger) is refused rather than read into memory whole.
constexpr size_t kMaxPasswordFileBytes = 64u << 20;

bool write_text_file(const char* path, const char* text) {
    platform::ReplacingFile file;
    if (!file.open(path, true)) return false;
    std::fprintf(file.file(), "%s\n", text == nullptr ? "" : text);
    return file.commit();
}

// Gives up silently on failure; the caller learns the outcome from the reload that follows.
void store_record(const LauncherModel& m, const uint8_t digits[kPasswordDigits]) {
    const size_t offset = m.password_offset > 0 ? static_cast<size_t>(m.password_offset) : 0;
    const size_t minimum =
        m.password_file_size > 0 ? static_cast<size_t>(m.password_file_size) : kDefaultFileSize;
    // With offset 0 and no configured size this is 2048. A record ending past the minimum extends
    // the file to the record's end.
    size_t needed = offset + kPasswordRecordBytes > minimum ? offset + kPasswordRecordBytes : minimum;
    if (needed > kMaxPasswordFileBytes) return;

    // The whole file is rebuilt and replaced, so the rest of it survives a
    // failed write untouched. An existing file that cannot be read is never
    // replaced.
    std::vector<uint8_t> bytes;
    if (lm_file_readable(m.password_file)) {
        uint8_t* data = nullptr;
        size_t size = 0;
        if (!read_whole_file_capped(m.password_file, kMaxPasswordFileBytes, &data, &size)) return;
        bytes.assign(data, data + size);
        std::free(data);
    } else {
        std::FILE* probe = halvex::platform::open_regular_file(m.password_file, false, nullptr);
        if (probe != nullptr) {  // exists but is no readable file
            std::fclose(probe);
            return;
        }
    }
    // Only ever grows: a longer file keeps its length and its other bytes, and new space is
    // zero-filled.
    if (bytes.size() < needed) bytes.resize(needed, 0);
    password_record_encode(digits, bytes.data() + offset);

    platform::ReplacingFile file;
    if (!file.open(m.password_file, false)) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.file()) != bytes.size()) return;
    (void)file.commit();
}

}  // namespace

// Order matters, so swapped digits normally change the result. Starting with digits 1, 1: 0x9A ^ 1
// = 0x9B, then 0x9B * 33 has low byte 0xFB, and ^ 1 gives 0xFA.
uint8_t password_check_byte(const uint8_t digits[kPasswordDigits]) {
    uint8_t h = static_cast<uint8_t>(0x9A ^ digits[0]);
    for (int i = 1; i < kPasswordDigits; ++i) h = static_cast<uint8_t>((h * 33) ^ digits[i]);
    return h;
}

// Layout: magic at 0 to 7, version at 8, raw digit values (not characters) from 9, check byte at
// 21.
void password_record_encode(const uint8_t digits[kPasswordDigits], uint8_t record[kPasswordRecordBytes]) {
    std::memcpy(record, kMagic, sizeof kMagic);
    record[8] = kVersion;
    std::memcpy(record + 9, digits, kPasswordDigits);
    record[21] = password_check_byte(digits);
}

// `digits` is written only after every test passes, so a refused record leaves it unchanged.
bool password_record_decode(const uint8_t record[kPasswordRecordBytes], uint8_t digits[kPasswordDigits]) {
    if (std::memcmp(record, kMagic, sizeof kMagic) != 0 || record[8] != kVersion) return false;
    for (int i = 0; i < kPasswordDigits; ++i)
        if (record[9 + i] < 1 || record[9 + i] > 8) return false;
    if (record[21] != password_check_byte(record + 9)) return false;
    std::memcpy(digits, record + 9, kPasswordDigits);
    return true;
}

// Takes the grouped form the reload prints, such as "1234-5678-1234". A 0, a 9, a letter or a
// thirteenth digit fails, and `digits` may then be partly filled.
bool password_parse(const char* text, uint8_t digits[kPasswordDigits]) {
    if (text == nullptr) return false;
    int count = 0;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '-') continue;
        if (c < '1' || c > '8' || count == kPasswordDigits) return false;
        digits[count++] = static_cast<uint8_t>(c - '0');
    }
    return count == kPasswordDigits;
}

}  // namespace halvex::launcher

using namespace halvex::launcher;

extern "C" {

void launcher_model_password_reload(LauncherModel* model) {
    if (model == nullptr) return;
    LauncherModel& m = *model;
    // Cleared first, so every early return below leaves an empty password.
    clear_text(m.password_text);
    if (!empty_text(m.password_file)) {
        std::FILE* f = halvex::platform::open_regular_file(m.password_file, false, nullptr);
        if (f == nullptr) return;
        uint8_t record[kPasswordRecordBytes];
        // A negative offset means the file's start, as in store_record; both must agree or the
        // record would not be found again.
        const bool positioned = m.password_offset <= 0 || std::fseek(f, m.password_offset, SEEK_SET) == 0;
        const bool read = positioned && std::fread(record, 1, sizeof record, f) == sizeof record;
        std::fclose(f);
        uint8_t d[kPasswordDigits];
        if (!read || !password_record_decode(record, d)) return;
        std::snprintf(m.password_text, sizeof m.password_text, "%u%u%u%u-%u%u%u%u-%u%u%u%u", d[0], d[1], d[2],
                      d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11]);
        return;
    }
    if (empty_text(m.password_text_file)) return;
    std::FILE* f = halvex::platform::open_regular_file(m.password_text_file, false, nullptr);
    if (f == nullptr) return;
    char line[128] = {};
    // Only the first line counts, and its digits are not checked here.
    if (std::fgets(line, sizeof line, f) != nullptr) {
        size_t n = std::strlen(line);
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
        copy_text(m.password_text, line);
    }
    std::fclose(f);
}

void launcher_model_password_commit(LauncherModel* model, const char* text) {
    if (model == nullptr) return;
    LauncherModel& m = *model;
    if (empty_text(m.password_file)) {
        if (empty_text(m.password_text_file)) return;
        write_text_file(m.password_text_file, text);
        launcher_model_password_reload(model);
        return;
    }
    uint8_t digits[kPasswordDigits];
    // A malformed password changes neither the file nor the text shown.
    if (!password_parse(text, digits)) return;
    store_record(m, digits);
    launcher_model_password_reload(model);
}

}  // extern "C"
