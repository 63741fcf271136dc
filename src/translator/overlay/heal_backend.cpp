/*
 * Chooses the compiler for overlays, finds its program and include folder, names the cache folder
 * for its output and builds its command line. The environment settings are asked first, then tools
 * beside the executable, then the search path. The only state kept between calls is the result of
 * the search for a gcc-like compiler; the rest is worked out anew each time. No compiler is
 * started here: the caller gets the arguments.
 */
#include "translator/overlay/heal_backend.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/env_catalogue.h"
#include "translator/overlay/overlay_layout.h"
#include "translator/overlay_source.h"

#ifndef HALVEX_OVERLAY_INCLUDE_DIR
#error "HALVEX_OVERLAY_INCLUDE_DIR names the runtime's C contract folder (set by the build)"
#endif

namespace halvex {

namespace {

namespace fs = std::filesystem;
using platform::Env;

int s_gcc_probe = -1;  // -1 not probed, then 0 or 1

// The regular-file test matters because a folder that may be entered also passes X_OK.
bool runnable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool backend_text_is(const char* expected) {
    const char* v = platform::env_text(Env::kHealBackend);
    return v != nullptr && std::strcmp(v, expected) == 0;
}

}  // namespace

const char* heal_backend_name(HealBackend backend) {
    return backend == HealBackend::kTcc ? "tcc" : "gcc";
}

// A setting of "gcc", "tcc" or "auto-no-gcc" decides without checking that the compiler exists;
// any other value leaves the choice to what is found. With nothing found the answer is still tcc,
// and tcc_program then gives the bare name "tcc".
HealBackend choose_heal_backend() {
    if (backend_text_is("gcc")) return HealBackend::kGcc;
    if (backend_text_is("tcc") || backend_text_is("auto-no-gcc")) return HealBackend::kTcc;
    if (overlay_bundled_tcc_available()) return HealBackend::kTcc;
    if (gcc_toolchain_available()) return HealBackend::kGcc;
    return HealBackend::kTcc;
}

std::string exe_dir() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    // readlink adds no terminator and cuts a long path silently, so a result that fills the buffer
    // counts as a failure and the string is built from the length.
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf)) return {};
    return fs::path(std::string(buf, static_cast<std::size_t>(n))).parent_path().string();
}

std::string bundled_tcc_path() {
    const std::string dir = exe_dir();
    if (dir.empty()) return {};
    const std::string path = (fs::path(dir) / "overlay_toolchain" / "tcc" / "tcc").string();
    return runnable_file(path) ? path : std::string();
}

bool overlay_bundled_tcc_available() {
    return !bundled_tcc_path().empty();
}

bool gcc_toolchain_available() {
    if (s_gcc_probe >= 0) return s_gcc_probe == 1;
    // Stored before the search so that every early exit is remembered as "not found"; a later
    // change of PATH goes unseen until reset_gcc_toolchain_probe.
    s_gcc_probe = 0;
    const char* path = std::getenv("PATH");
    if (path == nullptr || path[0] == '\0') return false;
    static const char* const kExes[] = {"g++", "gcc", "cc", "clang"};
    const char* p = path;
    while (true) {
        const char* sep = std::strchr(p, ':');
        const std::size_t len = sep != nullptr ? static_cast<std::size_t>(sep - p) : std::strlen(p);
        // Empty entries are skipped. The limit keeps the candidate within its buffer: 479
        // characters, a slash, "clang" and the terminator make 486 of 512.
        if (len > 0 && len < 480) {
            for (const char* exe : kExes) {
                char candidate[512];
                std::snprintf(candidate, sizeof candidate, "%.*s/%s", static_cast<int>(len), p, exe);
                if (runnable_file(candidate)) {
                    s_gcc_probe = 1;
                    return true;
                }
            }
        }
        if (sep == nullptr) break;
        p = sep + 1;
    }
    return false;
}

void reset_gcc_toolchain_probe() {
    s_gcc_probe = -1;
}

std::string tcc_program() {
    // A program named in the environment is returned as it stands, without a test that it can be
    // run.
    if (const char* v = platform::env_text(Env::kHealTcc)) return v;
    const std::string bundled = bundled_tcc_path();
    return bundled.empty() ? std::string("tcc") : bundled;
}

std::string gcc_program() {
    if (const char* v = platform::env_text(Env::kHealCxx)) return v;
    return "g++";
}

std::string overlay_include_dir() {
    const std::string dir = exe_dir();
    const std::string beside =
        dir.empty() ? std::string() : (fs::path(dir) / "overlay_toolchain" / "include").string();
    const std::string tree = HALVEX_OVERLAY_INCLUDE_DIR;
    // "auto-no-gcc" takes the folder beside the executable without looking inside. Otherwise the
    // build's own folder wins if it still holds the header, and it is also the last resort when
    // the executable's folder is unknown.
    if (backend_text_is("auto-no-gcc") && !beside.empty()) return beside;
    std::error_code ec;
    if (fs::exists(fs::path(tree) / "overlay_runtime_arm.h", ec)) return tree;
    return beside.empty() ? tree : beside;
}

const char* overlay_platform_tag() {
#if defined(_WIN32) && defined(__x86_64__)
    return "windows-x64";
#elif defined(__linux__) && defined(__x86_64__)
    return "linux-x64";
#elif defined(__linux__) && defined(__aarch64__)
    return "linux-arm64";
#else
    return "unknown-host";
#endif
}

std::string overlay_abi_folder_name() {
    // Eight hex digits and the terminator: a digest of 0x1a2b is written as "00001a2b". With the
    // digest in the name, overlays built for differing digests land in separate folders.
    char layout[9];
    std::snprintf(layout, sizeof layout, "%08x", overlay_layout_digest());
    return "abi" + std::to_string(kOverlayAbiVersion) + "-ram3-" + layout;
}

// Compiler, platform and ABI each add a folder level, as in base/tcc/linux-x64/abi..., so their
// outputs do not mix.
std::string cache_dir_for(const std::string& cache_base, HealBackend backend) {
    return (fs::path(cache_base) / heal_backend_name(backend) / overlay_platform_tag() /
            overlay_abi_folder_name())
        .string();
}

// Each argument is a string of its own, so a path with spaces stays whole without quoting.
std::vector<std::string> overlay_compiler_argv(HealBackend backend, const std::string& output,
                                               const std::string& source, std::uint32_t extent) {
    const std::string include = "-I" + overlay_include_dir();
    // The header routes every runtime name through the callback table.
    const std::string mode = "-DHALVEX_OVERLAY_CALLBACKS";
    std::vector<std::string> argv;
    if (backend == HealBackend::kTcc) {
        argv = {tcc_program(), "-shared", mode, include};
    } else {
        argv = {gcc_program(), "-O2", "-std=gnu++17", "-fno-exceptions", "-fno-rtti", "-fPIC",
                "-shared",     mode,  include};
    }
    // An extent of 0 leaves the macro undefined; 0x200 gives -DHALVEX_OVERLAY_EXTENT=0x00000200U.
    if (extent != 0) {
        char define[48];
        std::snprintf(define, sizeof define, "-DHALVEX_OVERLAY_EXTENT=0x%08Xu", extent);
        argv.emplace_back(define);
    }
    argv.insert(argv.end(), {"-o", output});
    // "-x c++" applies only to the files named after it, so the source has to come last; it makes
    // gcc compile the source as C++ whatever its extension.
    if (backend == HealBackend::kGcc) argv.insert(argv.end(), {"-x", "c++"});
    argv.push_back(source);
    return argv;
}

}  // namespace halvex
