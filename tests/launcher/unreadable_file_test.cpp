// A binding file that exists but cannot be read is never replaced: loading
// falls back to the defaults and every later change stays in memory, so the
// user's own bindings in that file survive.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "launcher/binds/gb_binds.h"
#include "launcher/binds/genesis_binds.h"
#include "launcher/binds/n64_binds.h"
#include "launcher/binds/nes_binds.h"
#include "launcher/binds/psx_binds.h"
#include "launcher/binds/two_player_keybinds.h"
#include "launcher/ini_kv_write.h"
#include "support/bind_files.h"

using halvex::testing::BindStoreTest;
using halvex::testing::read_text;
using halvex::testing::run_unprivileged;
using halvex::testing::ScratchDir;
using halvex::testing::write_text;

namespace {

using UnreadableFile = BindStoreTest;

// One binding store under test: its label for messages, the file name it is given, and the calls
// that load that file and then try to change it.
struct StoreUse {
    const char* store;
    const char* file;
    std::function<void(const char*)> use;  // loads and changes a binding
};

}  // namespace

// Runs each store against a file with no permissions, then checks that the bytes are the same,
// that the refusal was logged with the full path, and that nothing else appeared in the folder.
TEST_F(UnreadableFile, IsNeverReplaced) {
    const StoreUse uses[] = {
        {"two-player keybinds", "keybinds.ini",
         [](const char* p) {
             // This store takes its path once and has a separate save call; the others below get
             // the path again with each change.
             sornet_keybinds_init(p);
             sornet_keybinds_set_button(1, 0, 4);
             sornet_keybinds_save();
         }},
        {"INI key writer", "config.ini",
         [](const char* p) { launcher_ini_kv_write(p, "KeyMap", "Turbo", "Tab"); }},
        {"pad binds", "input.ini",
         [](const char* p) {
             snt_psx_pad_binds_init(p);
             snt_psx_pad_binds_remember(p, "0300", "Pad", 5);
         }},
        {"PlayStation keyboard", "keybinds.ini",
         [](const char* p) {
             snt_psx_binds_init(p);
             snt_psx_binds_set(p, 0, 0, 4);
         }},
        {"Nintendo 64 input config", "input.cfg",
         [](const char* p) {
             snt_n64_binds_init(p);
             snt_n64_binds_set(p, 0, 0, 0, 1, 4);
         }},
        {"NES", "keybinds.ini",
         [](const char* p) {
             snt_nes_binds_init(p);
             snt_nes_binds_set(p, 0, 0, 4);
             snt_nes_zapper_set(p, 0, 0);
         }},
        {"Genesis", "settings.ini",
         [](const char* p) {
             snt_genesis_binds_init(p);
             snt_genesis_binds_set_key(p, 0, 0, 4);
         }},
        {"Game Boy", "runtime_prefs.ini",
         [](const char* p) {
             snt_gb_binds_init(p);
             snt_gb_binds_set(p, 0, 4);
         }},
    };
    for (const StoreUse& u : uses) {
        // The folder has to be open to the unprivileged user. Otherwise a store that tried to
        // replace the file would fail for lack of rights, and the test would pass without proving
        // anything.
        ScratchDir dir("unreadable", true);
        const std::string path = dir.file(u.file);
        const std::string precious = "[player1]\nup = W\n# the user's own\n";
        write_text(path, precious);
        // Mode 0 does not stop root from reading, which is why the calls below run unprivileged.
        ASSERT_EQ(::chmod(path.c_str(), 0), 0);
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(run_unprivileged([&] { u.use(path.c_str()); })) << u.store;
        const std::string log = ::testing::internal::GetCapturedStderr();
        // Makes the file readable again first; without this, read_text could return "<missing>"
        // for an intact file.
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        EXPECT_EQ(read_text(path), precious) << u.store;
        EXPECT_NE(log.find("[launcher] " + path + " exists but cannot be read; left unchanged\n"),
                  std::string::npos)
            << u.store;
        int files = 0;
        // The user's file alone gives 1; a temporary file left by an abandoned write would make it
        // 2.
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.dir())) ++files;
        EXPECT_EQ(files, 1) << u.store << ": no temporary file is left";
    }
}
