/*
 * Reads, resolves and writes a one-line file that holds a path. The reader hands back the raw
 * line, the caller trims it, and the resolver then interprets it against the sidecar's own folder.
 * The writer stores an absolute path, which the resolver returns as it stands.
 */
#include "session/sidecar.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/regular_file.h"
#include "platform/replacing_file.h"

namespace halvex {

namespace {
constexpr std::size_t kMaxLine = 4096;
}

std::string read_sidecar_line(const std::string& path) {
    platform::OpenFailure failure;
    std::FILE* f = platform::open_regular_file(path, false, &failure);
    if (f == nullptr) {
        // A missing sidecar is the usual case; anything else is worth a word.
        if (!failure.missing) {
            std::fprintf(stderr, "[halvex:runtime] ignoring %s: %s\n", platform::printable_text(path).c_str(),
                         failure.reason.c_str());
        }
        return {};
    }
    std::string line;
    bool ended = false;
    char buf[512];
    // Only the first line is read, and no more than a path can hold.
    while (line.size() <= kMaxLine && !ended) {
        // A line of exactly 4,096 bytes fills eight reads and still passes the loop test, so a
        // ninth looks for its line feed; any other byte there makes the line too long.
        const std::size_t n = std::fread(buf, 1, sizeof buf, f);
        if (n == 0) break;
        for (std::size_t i = 0; i < n; ++i) {
            if (buf[i] == '\n') {
                ended = true;
                break;
            }
            line += buf[i];
        }
    }
    std::fclose(f);
    if (line.size() > kMaxLine) return {};
    return line;
}

std::string sidecar_target(const std::string& line, const std::string& sidecar) {
    if (line.empty()) return {};
    const std::filesystem::path p(line);
    if (p.has_root_directory()) return line;
    // "../roms/x.gba" in "bin/rom.cfg" gives "roms/x.gba".
    return (std::filesystem::path(sidecar).parent_path() / p).lexically_normal().string();
}

bool write_sidecar(const std::string& path, const std::string& value) {
    if (value.empty()) return false;
    std::error_code ec;
    // Resolved before the file is opened, so a failure here leaves the old sidecar untouched.
    const std::filesystem::path full = std::filesystem::absolute(value, ec);
    if (ec) return false;
    platform::ReplacingFile file;
    if (!file.open(path, true)) return false;
    std::fputs(full.lexically_normal().c_str(), file.file());
    std::fputc('\n', file.file());
    return file.commit();
}

}  // namespace halvex
