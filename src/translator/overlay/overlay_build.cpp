/*
 * Turns emitted C source into a shared library under its final name in the cache, or finds one
 * already there. A build writes the source, runs the compiler into a temporary file, records the
 * digest of that output and then renames it; the loader's digest check relies on this order. One
 * atomic flag, s_cancel, stops builds: it is tested before the source is written and handed to the
 * process runner for the time the compiler runs.
 */
#include "translator/overlay/overlay_build.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/sha256.h"
#include "platform/env_catalogue.h"
#include "platform/private_file.h"
#include "platform/process.h"
#include "platform/replacing_file.h"
#include "translator/overlay/cache_folder.h"
#include "translator/overlay/library_digests.h"

namespace halvex {

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::milliseconds kDefaultTimeLimit{30000};

// Raised while the game ends: builds stop and none start.
std::atomic<bool> s_cancel{false};

void set_error(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

// Written whole or not at all: the source beside a library is the record of
// what it was built from.
bool write_source(const std::string& path, const std::string& text) {
    platform::ReplacingFile out;
    return out.open(path, false) && std::fwrite(text.data(), 1, text.size(), out.file()) == text.size() &&
           out.commit();
}

// The runner's reason for a compiler that never started, kept in the log the
// failure message points at.
void note_in_log(const std::string& log, const std::string& text) {
    // Never through a link planted at the log's name.
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    // The log is only an aid, so failing to open it changes nothing about how the build is
    // reported.
    if (fd < 0) return;
    if (std::FILE* f = ::fdopen(fd, "ab")) {
        std::fprintf(f, "%s\n", text.c_str());
        std::fclose(f);
    } else {
        ::close(fd);
    }
}

}  // namespace

// Eight digits, a separator, eight digits, a separator and one letter make 19 characters plus the
// terminator, which fits the 24 bytes. Thumb code at 0x08000100 with CRC 0x1A2B3C4D gives
// "08000100_1A2B3C4D_t".
std::string overlay_file_stem(std::uint32_t pc, std::uint32_t crc, bool thumb) {
    char stem[24];
    std::snprintf(stem, sizeof stem, "%08X_%08X_%c", pc, crc, thumb ? 't' : 'a');
    return stem;
}

std::chrono::milliseconds overlay_compile_time_limit() {
    const auto ms = platform::env_unsigned(platform::Env::kHealTimeoutMs);
    if (!ms || *ms == 0) return kDefaultTimeLimit;
    // Capped at 86,400,000 ms, one day: a setting of 90,000,000 gives 86,400,000. The minimum is
    // taken while the value is still unsigned, so the cast to a signed count cannot turn negative.
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::min<std::uint64_t>(*ms, 86'400'000)));
}

bool obtain_overlay_library(const std::string& dir, const std::string& stem, const std::string& source,
                            std::uint32_t extent, HealBackend backend, bool compile, ObtainedLibrary* out,
                            std::string* error) {
    const fs::path folder(dir);
    const std::string dll = (folder / (stem + kOverlayLibrarySuffix)).string();
    out->built = false;
    out->fault = BuildFault::kNone;
    std::error_code ec;
    // Existence alone decides here; the digest is compared later, when the library is loaded. A
    // caller that wants a rebuild must remove the file first.
    if (fs::exists(dll, ec)) {
        out->dll_path = dll;
        return true;
    }
    // Set ahead so that the returns below which name no fault of their own, such as a failed write
    // or a nonzero exit, report kFailed.
    out->fault = BuildFault::kFailed;
    if (!compile) {
        set_error(error, "no cached DLL (load-only)");
        return false;
    }
    const char* name = heal_backend_name(backend);
    const std::string c = (folder / (stem + ".c")).string();
    const std::string log = (folder / (stem + ".log")).string();
    const std::string where = " compiling " + c + " \xE2\x80\x94 see " + log;
    // Tested before the source is written, so a request cancelled by now adds no files to the
    // cache.
    if (s_cancel.load()) {
        out->fault = BuildFault::kCancelled;
        set_error(error, std::string(name) + " cancelled" + where);
        return false;
    }

    create_private_folders(dir);
    const std::string tmp = (folder / (stem + ".dll.tmp")).string();
    if (!write_source(c, source)) {
        set_error(error, "cannot write " + c);
        return false;
    }

    // The compiler opens its output by name and would follow a link left
    // there; a stale entry goes first (unlinking removes the name only).
    ::unlink(tmp.c_str());
    platform::ProcessOptions options;
    options.log_path = log;
    options.timeout = overlay_compile_time_limit();
    options.cancel = &s_cancel;
    const platform::ProcessResult r =
        platform::run_process(overlay_compiler_argv(backend, tmp, c, extent), options);
    if (!r.succeeded()) {
        switch (r.outcome) {
            case platform::ProcessOutcome::TimedOut:
                out->fault = BuildFault::kTimedOut;
                note_in_log(log, std::string(name) + " " + r.error);
                set_error(error, std::string(name) + " timed out after " +
                                     std::to_string(options.timeout.count()) + " ms" + where);
                break;
            case platform::ProcessOutcome::Cancelled:
                out->fault = BuildFault::kCancelled;
                note_in_log(log, std::string(name) + " " + r.error);
                set_error(error, std::string(name) + " cancelled" + where);
                break;
            case platform::ProcessOutcome::Signalled:
                set_error(error, std::string(name) + " ended by signal " + std::to_string(r.signal) + where);
                break;
            case platform::ProcessOutcome::NotStarted:
                note_in_log(log, r.error);
                set_error(error, std::string(name) + " exit -1" + where);
                break;
            case platform::ProcessOutcome::Exited:
                set_error(error, std::string(name) + " exit " + std::to_string(r.exit_code) + where);
                break;
        }
        fs::remove(tmp, ec);
        return false;
    }

    // Only this user may change what the game will load, and the game loads
    // only what it recorded here: the digest of the bytes it built.
    fs::permissions(tmp, fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove, ec);
    // Reads the output back and records its digest under the final name while the file still has
    // its temporary one. With the rename first, another process could find the library before its
    // record, refuse it and delete it as unusable.
    std::vector<std::uint8_t> built;
    std::string why;
    if (!platform::read_private_file(tmp, std::uint64_t{256} << 20, &built, &why) ||
        !record_library_digest(dir, stem + kOverlayLibrarySuffix, common::sha256(built.data(), built.size()),
                               &why)) {
        set_error(error, "cannot record the digest of " + tmp + ": " + why);
        fs::remove(tmp, ec);
        return false;
    }
    if (std::rename(tmp.c_str(), dll.c_str()) != 0) {
        // Saved at once, because the exists call may change errno before the message is made.
        const int e = errno;
        if (fs::exists(dll, ec)) {
            // Another writer finished the same library first.
            fs::remove(tmp, ec);
            out->dll_path = dll;
            out->fault = BuildFault::kNone;
            return true;
        }
        set_error(error, "rename " + tmp + " -> " + dll + " failed: " + std::strerror(e));
        return false;
    }
    out->dll_path = dll;
    // Tells overlay_compile_one that the file is fresh: a load failure is then not answered with
    // another build of the same source.
    out->built = true;
    out->fault = BuildFault::kNone;
    return true;
}

void overlay_cancel_builds(bool cancel) {
    s_cancel.store(cancel, std::memory_order_release);
}

// Hands out the live flag, not a copy, so a long search polling it sees a cancellation raised
// after it began.
const std::atomic<bool>* overlay_build_cancel_flag() {
    return &s_cancel;
}

}  // namespace halvex
