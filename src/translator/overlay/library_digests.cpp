/*
 * Keeps a text record of SHA-256 digests beside the cached libraries and checks a library's bytes
 * against it before they are handed on for loading. Recording rereads the whole record, drops the
 * lines of the name concerned, appends the new one and replaces the file; a lookup scans the lines
 * in order. Both hold one mutex, which read_record does not take itself.
 */
#include "translator/overlay/library_digests.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "platform/private_file.h"
#include "platform/replacing_file.h"

namespace halvex {

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMaxRecordBytes = 16u << 20;
// Equal to the limit overlay_build.cpp puts on its own read of a fresh library before recording it
// (256 MiB), so change both together.
constexpr std::uint64_t kMaxLibraryBytes = 256u << 20;

// Held across the whole read, edit and rewrite: two threads adding different names to the same old
// text could otherwise lose one of the lines. It is not recursive, so read_recorded_library calls
// recorded_library_digest without holding it.
std::mutex s_record_mtx;

std::string record_path(const std::string& dir) {
    return (fs::path(dir) / kLibraryDigestsName).string();
}

// Takes exactly 64 lowercase digits; the value 16 marks any other character, capitals included.
// Each pair makes one byte, so "a7" gives 10 * 16 + 7 = 167. On failure, bytes before the bad pair
// are already in *out.
bool parse_hex_digest(const std::string& text, common::Sha256Digest* out) {
    if (text.size() != 64) return false;
    for (std::size_t i = 0; i < 32; ++i) {
        unsigned v = 0;
        for (std::size_t k = 0; k < 2; ++k) {
            const char c = text[2 * i + k];
            const unsigned d = c >= '0' && c <= '9'   ? static_cast<unsigned>(c - '0')
                               : c >= 'a' && c <= 'f' ? static_cast<unsigned>(c - 'a' + 10)
                                                      : 16u;
            if (d > 15) return false;
            v = v * 16 + d;
        }
        out->bytes[i] = static_cast<std::uint8_t>(v);
    }
    return true;
}

// The record's lines as (name, digest text), in order; empty when absent.
std::vector<std::pair<std::string, std::string>> read_record(const std::string& dir, bool* trusted) {
    std::vector<std::pair<std::string, std::string>> lines;
    std::vector<std::uint8_t> bytes;
    std::string why;
    *trusted = platform::read_private_file(record_path(dir), kMaxRecordBytes, &bytes, &why);
    if (!*trusted) return lines;
    const std::string text(bytes.begin(), bytes.end());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // "<64 hex>  <name>"
        if (line.size() > 66 && line[64] == ' ' && line[65] == ' ')
            lines.emplace_back(line.substr(66), line.substr(0, 64));
    }
    return lines;
}

}  // namespace

bool recorded_library_digest(const std::string& dir, const std::string& name, common::Sha256Digest* out) {
    std::lock_guard<std::mutex> hold(s_record_mtx);
    bool trusted = false;
    const auto lines = read_record(dir, &trusted);
    bool found = false;
    // The last line for a name holds.
    for (const auto& [line_name, digest] : lines) {
        // A later line overrides an earlier one even when its digest cannot be parsed; the result
        // is then false.
        if (line_name == name) found = parse_hex_digest(digest, out);
    }
    return found;
}

bool record_library_digest(const std::string& dir, const std::string& name,
                           const common::Sha256Digest& digest, std::string* why) {
    std::lock_guard<std::mutex> hold(s_record_mtx);
    bool trusted = false;
    auto lines = read_record(dir, &trusted);
    const std::string path = record_path(dir);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // A link (or anything else) in the record's place is not written
        // through: it goes, and the record starts afresh.
        ::unlink(path.c_str());
        lines.clear();
    }
    std::string text;
    for (const auto& [line_name, line_digest] : lines) {
        if (line_name != name) text += line_digest + "  " + line_name + "\n";
    }
    text += digest.hex() + "  " + name + "\n";
    platform::ReplacingFile out;
    // The short circuit keeps commit from running after a failed open or a short write.
    if (!out.open(path, false) || std::fwrite(text.data(), 1, text.size(), out.file()) != text.size() ||
        !out.commit()) {
        if (why != nullptr) *why = "cannot write " + path + (out.reason().empty() ? "" : ": " + out.reason());
        return false;
    }
    ::chmod(path.c_str(), 0644);
    return true;
}

// The digest is taken from the bytes in *image, not from a second read of the file, so the caller
// can load the very bytes that were checked. Refusals after the read empty *image.
bool read_recorded_library(const std::string& path, std::vector<std::uint8_t>* image, std::string* why) {
    if (!platform::read_private_file(path, kMaxLibraryBytes, image, why)) return false;
    const fs::path p(path);
    common::Sha256Digest recorded;
    if (!recorded_library_digest(p.parent_path().string(), p.filename().string(), &recorded)) {
        if (why != nullptr) *why = "not a library this game built (no record of its digest)";
        image->clear();
        return false;
    }
    if (common::sha256(image->data(), image->size()).bytes != recorded.bytes) {
        if (why != nullptr) *why = "not the library this game built (its digest differs from the record)";
        image->clear();
        return false;
    }
    return true;
}

}  // namespace halvex
