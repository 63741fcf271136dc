// Loading overlay libraries: the check of the bytes against the digest the
// game recorded (a library without a record, one whose bytes changed since,
// and a link to a recorded library elsewhere are refused before any of their
// code runs), the version and layout tests (a wrong or missing version or
// layout deletes the library), the missing exports and the unloadable file
// (reported as such, for the cache to replace), and a good library
// receiving the callback table. The libraries are built here with the Tiny
// C Compiler.

#include "translator/overlay/overlay_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/process.h"
#include "platform/shared_library.h"
#include "translator/overlay/heal_backend.h"
#include "translator/overlay/library_digests.h"
#include "translator/overlay/overlay_fixture.h"
#include "translator/overlay/overlay_layout.h"

namespace halvex::overlay_test {
namespace {

void record(const std::string& path) {
    record_built(path);
}

// Builds `source` into `name` in `dir` (the scratch folder), against the
// runtime's C contract, and records it unless told not to; the library's
// path.
std::string build(const std::string& dir, const std::string& name, const std::string& source,
                  bool recorded = true) {
    const std::string c = dir + "/" + name + ".c";
    const std::string so = dir + "/" + name;
    write_text(c, "#include \"overlay_layout.h\"\n" + source);
    const platform::ProcessResult r =
        platform::run_process({"tcc", "-shared", "-I" + overlay_include_dir(), "-o", so, c},
                              {dir + "/" + name + ".log", std::chrono::seconds(60)});
    EXPECT_TRUE(r.succeeded()) << name << ": " << r.error;
    if (recorded) record(so);
    return so;
}
std::string build(const Scratch& scratch, const std::string& name, const std::string& source) {
    return build(scratch.path(), name, source);
}

constexpr const char* kInit = "const void* g_table; void overlay_init(const void* cb) { g_table = cb; }\n";
constexpr const char* kFunc = "int g_ran; void func_00000A3C(void) { g_ran = 1; }\n";
// The layout of the headers it is built with, as every overlay reports it.
constexpr const char* kLayout = "unsigned overlay_layout(void) { return halvex_overlay_layout_digest(); }\n";

std::string hex8(std::uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

TEST(OverlayLibrary, ExportName) {
    EXPECT_EQ(overlay_export_name(0x00000A3C), "func_00000A3C");
    EXPECT_EQ(overlay_export_name(0x0800A1C4), "func_0800A1C4");
}

TEST(OverlayLibrary, LoadFailures) {
    if (platform::find_executable("tcc").empty()) GTEST_SKIP() << "tcc is not on PATH";
    Scratch scratch;
    struct Case {
        const char* name;
        std::string source;
        std::string message;  // after the library's path
        LibraryFault fault;
    };
    const std::string abi4 = "unsigned overlay_abi(void) { return 4; }\n";
    const std::string abi5 = "unsigned overlay_abi(void) { return 5; }\n";
    const std::string stale = " \xE2\x80\x94 rejecting + deleting stale cache entry";
    const std::string ours = hex8(overlay_layout_digest());
    const Case cases[] = {
        {"abi4.dll", abi4 + kLayout + kInit + kFunc, " (dll=4 runtime=5)" + stale, LibraryFault::kStale},
        {"noabi.dll", std::string(kLayout) + kInit + kFunc, " (dll=0 runtime=5)" + stale,
         LibraryFault::kStale},
        // Built before the layout was part of the check, or against another.
        {"nolayout.dll", abi5 + kInit + kFunc,
         " (dll=5 layout=00000000 runtime=5 layout=" + ours + ")" + stale, LibraryFault::kStale},
        {"otherlayout.dll", abi5 + "unsigned overlay_layout(void) { return 0x1234abcd; }\n" + kInit + kFunc,
         " (dll=5 layout=1234abcd runtime=5 layout=" + ours + ")" + stale, LibraryFault::kStale},
        {"noinit.dll", abi5 + kLayout + kFunc, "", LibraryFault::kIncomplete},
        {"nofunc.dll", abi5 + kLayout + kInit, "", LibraryFault::kIncomplete},
    };
    for (const Case& c : cases) {
        const std::string path = build(scratch, c.name, c.source);
        void* module = reinterpret_cast<void*>(1);
        void (*fn)() = nullptr;
        std::string error;
        LibraryFault fault = LibraryFault::kNone;
        EXPECT_FALSE(load_and_resolve(path, 0x00000A3C, nullptr, &module, &fn, &error, &fault)) << c.name;
        std::string expected;
        if (c.fault == LibraryFault::kStale) {
            expected = "ABI mismatch in " + path + c.message;
        } else if (std::string(c.name) == "noinit.dll") {
            expected = "no overlay_init in " + path;
        } else {
            expected = "no func_00000A3C export in " + path;
        }
        EXPECT_EQ(error, expected) << c.name;
        EXPECT_EQ(fault, c.fault) << c.name;
        // Only a stale library is deleted here; the cache decides about the rest.
        EXPECT_EQ(std::filesystem::exists(path), c.fault != LibraryFault::kStale) << c.name;
        EXPECT_EQ(module, reinterpret_cast<void*>(1)) << c.name << ": outputs untouched on failure";
        EXPECT_EQ(fn, nullptr) << c.name;
    }

    // A file that is no library of this host.
    write_text(scratch.file("garbage.dll"), "not a library");
    record(scratch.file("garbage.dll"));
    std::string garbage_error;
    LibraryFault fault = LibraryFault::kNone;
    EXPECT_FALSE(load_and_resolve(scratch.file("garbage.dll"), 0x00000A3C, nullptr, nullptr, nullptr,
                                  &garbage_error, &fault));
    EXPECT_EQ(fault, LibraryFault::kUnloadable) << garbage_error;

    std::string error = "kept";
    EXPECT_FALSE(
        load_and_resolve(scratch.file("missing.dll"), 0x00000A3C, nullptr, nullptr, nullptr, &error));
    EXPECT_EQ(error.rfind("LoadLibrary(" + scratch.file("missing.dll") + ") failed: ", 0), 0u) << error;
    // A null error string is allowed.
    EXPECT_FALSE(
        load_and_resolve(scratch.file("missing.dll"), 0x00000A3C, nullptr, nullptr, nullptr, nullptr));
}

TEST(OverlayLibrary, GoodLibraryGetsTheTable) {
    if (platform::find_executable("tcc").empty()) GTEST_SKIP() << "tcc is not on PATH";
    Scratch scratch;
    const std::string path =
        build(scratch, "good.dll",
              std::string("unsigned overlay_abi(void) { return 5; }\n") + kLayout + kInit + kFunc);
    GbaOverlayCallbacks table{};
    void* module = nullptr;
    void (*fn)() = nullptr;
    std::string error = "untouched";
    ASSERT_TRUE(load_and_resolve(path, 0x00000A3C, &table, &module, &fn, &error));
    EXPECT_EQ(error, "untouched");
    ASSERT_NE(module, nullptr);
    ASSERT_NE(fn, nullptr);
    fn();
    // The library stays loaded: its globals are still there to read.
    EXPECT_EQ(*static_cast<const void* const*>(::dlsym(module, "g_table")), &table);
    EXPECT_EQ(*static_cast<int*>(::dlsym(module, "g_ran")), 1);
}

// Libraries with a constructor that leaves a marker file: one planted in the
// folder (no record), one recorded whose bytes changed since, a link to a
// recorded library elsewhere, and a link in the record's own place. None is
// loaded, so no marker appears; each is refused with its reason.
TEST(OverlayLibrary, LibrariesTheGameDidNotBuildNeverRun) {
    if (platform::find_executable("tcc").empty()) GTEST_SKIP() << "tcc is not on PATH";
    Scratch scratch;
    const std::string cache = scratch.file("cache");
    const std::string elsewhere = scratch.file("elsewhere");
    fs::create_directory(cache);
    fs::create_directory(elsewhere);
    const std::string marker = scratch.file("marker");
    const std::string body = std::string("#include <stdio.h>\nunsigned overlay_abi(void) { return 5; }\n") +
                             kLayout + kInit + kFunc +
                             "__attribute__((constructor)) static void planted(void) { FILE* f = fopen(\"" +
                             marker + "\", \"w\"); if (f) fclose(f); }\n";
    const std::string planted = build(cache, "planted.dll", body, false);
    const std::string changed = build(cache, "changed.dll", body);
    std::ofstream(changed, std::ios::binary | std::ios::app) << "extra";
    const std::string target = build(elsewhere, "target.dll", body);
    fs::create_symlink(target, cache + "/linked.dll");
    record(cache + "/linked.dll");  // even a record of the very bytes does not let a link in
    const struct {
        std::string path;
        std::string why;
    } cases[] = {
        {planted, "not a library this game built (no record of its digest)"},
        {changed, "not the library this game built (its digest differs from the record)"},
        {cache + "/linked.dll", "a symbolic link"},
    };
    for (const auto& c : cases) {
        std::string error;
        LibraryFault fault = LibraryFault::kNone;
        EXPECT_FALSE(load_and_resolve(c.path, 0x00000A3C, nullptr, nullptr, nullptr, &error, &fault))
            << c.path;
        EXPECT_EQ(fault, LibraryFault::kRefused) << c.path;
        EXPECT_EQ(error, "refusing " + c.path + ": " + c.why);
    }
    // A link in the record's place: nothing recorded counts, and writing a
    // record replaces the link instead of writing through it.
    const std::string good =
        build(cache, "good.dll",
              std::string("unsigned overlay_abi(void) { return 5; }\n") + kLayout + kInit + kFunc);
    const std::string record_file = cache + "/" + kLibraryDigestsName;
    fs::rename(record_file, elsewhere + "/record");
    fs::create_symlink(elsewhere + "/record", record_file);
    const std::string before = read_text(elsewhere + "/record");
    EXPECT_FALSE(load_and_resolve(good, 0x00000A3C, nullptr, nullptr, nullptr, nullptr));
    record(good);
    EXPECT_FALSE(fs::is_symlink(record_file));
    EXPECT_EQ(read_text(elsewhere + "/record"), before) << "the record was written through the link";
    EXPECT_FALSE(fs::exists(marker)) << "a refused library's constructor ran";
}

}  // namespace
}  // namespace halvex::overlay_test
