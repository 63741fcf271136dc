#pragma once
// File questions of the pages under test, with no desktop dialog program:
// every request goes through the real ui_pick, finds no native dialog and
// lands in the built-in browser, where the test reads what was asked and
// answers it as the browser's main button or Cancel would. The browser's
// state and the picker's failure mark are reset on both ends.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher_ui/pickers/builtin_picker.h"
#include "launcher_ui/pickers/pick_request.h"
#include "support/scoped_env.h"

namespace halvex::launcher_ui::test {

// One answered question, as the built-in browser held it.
struct AskedPick {
    std::int32_t kind = kPickOpenFile;
    std::string title;
    std::vector<std::string> patterns;
    std::string description;
    bool in_setup = false;
};

class BuiltinPicks {
public:
    BuiltinPicks() {
        env_.set("LNG_PICKER_PROGRAM", "/nonexistent/halvex-no-dialog");
        g_picker = BuiltinPickerState{};
        g_native_picker_failed = false;
    }
    ~BuiltinPicks() {
        g_picker = BuiltinPickerState{};
        g_native_picker_failed = false;
    }
    BuiltinPicks(const BuiltinPicks&) = delete;
    BuiltinPicks& operator=(const BuiltinPicks&) = delete;

    bool pending() const { return g_picker.open; }

    // Answers the pending question with `path` (null: Cancel) and records
    // it in `asked`; a failure when nothing was asked.
    void answer(const char* path) {
        ASSERT_TRUE(g_picker.open) << "no file question is pending";
        AskedPick q;
        q.kind = g_picker.kind;
        q.title = g_picker.title;
        q.patterns = g_picker.patterns;
        q.description = g_picker.description;
        q.in_setup = g_picker.in_setup;
        asked.push_back(std::move(q));
        const std::string copy = path != nullptr ? path : "";
        builtin_picker_finish(path != nullptr ? copy.c_str() : nullptr);
    }
    void answer(const std::string& path) { answer(path.c_str()); }
    void cancel() { answer(nullptr); }

    std::vector<AskedPick> asked;

private:
    EnvGuard env_{{"LNG_PICKER_PROGRAM"}};
};

}  // namespace halvex::launcher_ui::test
