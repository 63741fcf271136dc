/*
 * Opens libraries through SharedLibrary, looks up symbols in them, and checks that failures give a
 * message and leave the object closed. The C library serves as the working sample; a text file and
 * truncated copies of a loaded library serve as the bad ones.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using halvex::platform::SharedLibrary;

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(SharedLibrary, LoadsALibraryAndFindsItsSymbols) {
    SharedLibrary lib;
    std::string error;
    ASSERT_TRUE(lib.open("libc.so.6", &error)) << error;
    EXPECT_TRUE(lib.is_open());
    using Strlen = std::size_t (*)(const char*);
    const auto fn = reinterpret_cast<Strlen>(lib.symbol("strlen", &error));
    ASSERT_NE(fn, nullptr) << error;
    EXPECT_EQ(fn("halvex"), 6u);

    SharedLibrary moved = std::move(lib);
    // The moved-from object is read on purpose: a move must hand over the library and leave the
    // source closed.
    EXPECT_FALSE(lib.is_open());
    EXPECT_TRUE(moved.is_open());
    EXPECT_EQ(moved.path(), "libc.so.6");
    moved.close();
    EXPECT_FALSE(moved.is_open());
}

TEST(SharedLibrary, ReportsAMissingFileAndAMissingSymbol) {
    SharedLibrary lib;
    std::string error;
    EXPECT_FALSE(lib.open("/nonexistent/halvex-overlay.so", &error));
    EXPECT_FALSE(lib.is_open());
    EXPECT_TRUE(contains(error, "cannot load /nonexistent/halvex-overlay.so: ")) << error;
    EXPECT_TRUE(contains(error, "No such file")) << error;

    // The failed open left nothing loaded, so the lookup reports that instead of searching the
    // libraries the process already has.
    EXPECT_EQ(lib.symbol("strlen", &error), nullptr);
    EXPECT_EQ(error, "strlen not found: no library is loaded");

    ASSERT_TRUE(lib.open("libc.so.6", &error)) << error;
    EXPECT_EQ(lib.symbol("halvex_no_such_symbol", &error), nullptr);
    EXPECT_TRUE(contains(error, "halvex_no_such_symbol not found in libc.so.6: ")) << error;
    EXPECT_EQ(lib.symbol("halvex_no_such_symbol", nullptr), nullptr);

    // A file that is not a shared library.
    EXPECT_FALSE(lib.open(std::string(HALVEX_SOURCE_DIR) + "/README.md", &error));
    // libc.so.6 was still open before this call; a failed open does not leave the object holding
    // the earlier library.
    EXPECT_FALSE(lib.is_open());
    EXPECT_TRUE(contains(error, "README.md: ")) << error;
}

// A library file cut short (a copy that did not finish) is refused before
// the dynamic loader sees it: the loader would map past the file's end and
// could crash the process instead of failing.
TEST(SharedLibrary, RefusesALibraryFileCutShort) {
    Dl_info info{};
    // dladdr names the file that a loaded address belongs to, so no library path has to be
    // hard-coded.
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&std::strlen), &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    std::ifstream in(info.dli_fname, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(whole.size(), 4096u);

    std::string dir = (std::filesystem::temp_directory_path() / "halvex-library-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    // One cut keeps a third of the file, the other just its first 200 bytes; the size in the name
    // keeps the two copies apart.
    for (const std::size_t keep : {whole.size() / 3, std::size_t{200}}) {
        const std::string path = dir + "/cut" + std::to_string(keep) + ".so";
        // The temporary stream is destroyed at the end of this statement, so the file is flushed
        // and closed before open reads it.
        std::ofstream(path, std::ios::binary) << whole.substr(0, keep);
        SharedLibrary lib;
        std::string error;
        EXPECT_FALSE(lib.open(path, &error)) << keep;
        EXPECT_EQ(error, "cannot load " + path + ": the file is cut short (its headers reach past its end)");
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
