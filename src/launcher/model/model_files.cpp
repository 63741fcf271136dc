/*
 * Reads, copies and probes files for the model, and derives stems, full paths and name comparisons
 * from path text. The two readers of file contents report success only when the whole file came
 * through, and a caller's results are filled in only then. The C functions are thin wrappers where
 * a C++ helper exists: lm_read_whole_file lifts the size ceiling, and lm_copy_file puts a
 * replacing file around copy_file_into.
 */
#include "launcher/model/model_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include "launcher/model/model_text.h"
#include "platform/file_reader.h"
#include "platform/regular_file.h"
#include "platform/replacing_file.h"

namespace halvex::launcher {

bool read_whole_file_capped(const char* path, size_t max_bytes, uint8_t** out, size_t* out_size) {
    if (empty_text(path) || out == nullptr || out_size == nullptr) return false;
    platform::FileReader file;
    if (!file.open(path)) return false;
    const std::int64_t size = file.size();
    // The sign is tested before the cast, because a negative size would turn into a huge unsigned
    // one.
    if (size < 0 || static_cast<std::uint64_t>(size) > max_bytes) return false;
    const size_t n = static_cast<size_t>(size);
    // malloc(0) may return null, which would look like a failed allocation, so an empty file asks
    // for one byte.
    auto* buffer = static_cast<uint8_t*>(std::malloc(n == 0 ? 1 : n));
    if (buffer == nullptr) return false;
    buffer[0] = 0;
    // A file that yields fewer bytes than it measured is a failure. The outputs are assigned only
    // after this point, so the caller never sees the freed buffer.
    if (n != 0 && file.read(buffer, n) != n) {
        std::free(buffer);
        return false;
    }
    *out = buffer;
    *out_size = n;
    return true;
}

bool copy_file_into(const char* src, std::FILE* out) {
    if (empty_text(src) || out == nullptr) return false;
    std::FILE* in = platform::open_regular_file(src, false, nullptr);
    if (in == nullptr) return false;
    char block[8192];
    bool ok = true;
    for (;;) {
        const size_t got = std::fread(block, 1, sizeof block, in);
        if (got != 0 && std::fwrite(block, 1, got, out) != got) {
            ok = false;
            break;
        }
        // A short block means the end of the file or a read error, and ferror tells which. A
        // 10,000-byte file gives 8,192 and then 1,808 bytes; one of exactly 8,192 ends with a
        // block of 0.
        if (got < sizeof block) {
            ok = std::ferror(in) == 0;
            break;
        }
    }
    std::fclose(in);
    return ok;
}

}  // namespace halvex::launcher

extern "C" {

int lm_read_whole_file(const char* path, uint8_t** out, size_t* out_size) {
    return halvex::launcher::read_whole_file_capped(path, std::numeric_limits<size_t>::max(), out, out_size)
               ? 1
               : 0;
}

size_t lm_path_stem(const char* path, char out[128]) {
    if (out == nullptr) return 0;
    out[0] = '\0';
    const char* name = halvex::launcher::file_name_part(path);
    const char* dot = std::strrchr(name, '.');
    // Only the last extension goes: "Game.v1.sfc" gives "game.v1", while ".cfg" stays whole
    // because its dot is the first character.
    size_t length = (dot != nullptr && dot != name) ? static_cast<size_t>(dot - name) : std::strlen(name);
    if (length > 127) length = 127;
    for (size_t i = 0; i < length; ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        out[i] = c;
    }
    out[length] = '\0';
    return length;
}

int lm_copy_file(const char* src, const char* dst) {
    using halvex::launcher::empty_text;
    if (empty_text(src) || empty_text(dst)) return 0;
    halvex::platform::ReplacingFile file;
    if (!file.open(dst, false)) return 0;
    // The order matters: commit is reached only when every byte was copied, so a failed copy does
    // not replace `dst`.
    return halvex::launcher::copy_file_into(src, file.file()) && file.commit() ? 1 : 0;
}

int lm_file_readable(const char* path) {
    if (halvex::launcher::empty_text(path)) return 0;
    // Only a regular file holds an image: a folder opens for reading on
    // POSIX systems, and a named pipe would wait for a writer.
    std::FILE* f = halvex::platform::open_regular_file(path, false, nullptr);
    if (f == nullptr) return 0;
    std::fclose(f);
    return 1;
}

size_t lm_full_path(const char* path, char* out, size_t size) {
    using halvex::launcher::copy_text;
    if (out == nullptr || size == 0) return 0;
    out[0] = '\0';
    if (halvex::launcher::empty_text(path)) return 0;
    std::error_code ec;
    const std::string full = std::filesystem::absolute(path, ec).lexically_normal().string();
    // When the full form fails or is too long, the path as given is used, since a cut absolute
    // path would name another place.
    copy_text(out, size, (!ec && full.size() < size) ? full.c_str() : path);
    return std::strlen(out);
}

int lps_streq_ci(const char* a, const char* b) {
    return halvex::launcher::equal_ignoring_case(a, b) ? 1 : 0;
}

int lm_same_cache_name(const char* a, const char* b) {
    const char* na = halvex::launcher::file_name_part(a);
    const char* nb = halvex::launcher::file_name_part(b);
    // Two empty names would compare equal, so they are turned away first.
    if (na[0] == '\0' || nb[0] == '\0') return 0;
    return halvex::launcher::equal_ignoring_case(na, nb) ? 1 : 0;
}

}  // extern "C"
