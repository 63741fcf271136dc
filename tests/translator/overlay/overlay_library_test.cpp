// Loading overlay libraries: the version and layout tests (a wrong or
// missing version or layout deletes the library), the missing exports and
// the unloadable file (reported as such, for the cache to replace), and a
// good library receiving the callback table. The libraries are built here
// with the Tiny C Compiler.

#include "translator/overlay/overlay_library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/process.h"
#include "platform/shared_library.h"
#include "translator/overlay/heal_backend.h"
#include "translator/overlay/overlay_fixture.h"
#include "translator/overlay/overlay_layout.h"

namespace halvex::overlay_test {
namespace {

// Builds `source` into `name` in the scratch folder, against the runtime's C
// contract; the library's path.
std::string build(const Scratch& scratch, const std::string& name, const std::string& source) {
    const std::string c = scratch.file(name + ".c");
    const std::string so = scratch.file(name);
    write_text(c, "#include \"overlay_layout.h\"\n" + source);
    const platform::ProcessResult r =
        platform::run_process({"tcc", "-shared", "-I" + overlay_include_dir(), "-o", so, c},
                              {scratch.file(name + ".log"), std::chrono::seconds(60)});
    EXPECT_TRUE(r.succeeded()) << name << ": " << r.error;
    return so;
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
    platform::SharedLibrary again;
    ASSERT_TRUE(again.open(path, nullptr));
    EXPECT_EQ(*static_cast<const void* const*>(again.symbol("g_table", nullptr)), &table);
    EXPECT_EQ(*static_cast<int*>(again.symbol("g_ran", nullptr)), 1);
}

}  // namespace
}  // namespace halvex::overlay_test
