#include "launcher/model/save_import.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "launcher/model/model_files.h"
#include "launcher/model/model_text.h"
#include "platform/replacing_file.h"

using namespace halvex::launcher;

namespace {

std::string backup_path(const char* save) {
    return std::string(save) + ".bak";
}

// Two names of one file (also through different spellings or a hard link).
bool same_file(const char* a, const char* b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace

extern "C" {

int launcher_model_import_sram(LauncherModel* model, const char* src) {
    if (model == nullptr || empty_text(model->save_path) || empty_text(src)) return 0;
    const char* save = model->save_path;
    // Copying the save onto itself would back it up and then rewrite it from
    // the file being replaced; there is nothing to import.
    if (same_file(src, save)) return 0;
    // The import is read whole before the backup is written, so importing the
    // backup itself swaps the two files instead of losing one.
    halvex::platform::ReplacingFile staged;
    if (!staged.open(save, false) || !copy_file_into(src, staged.file())) return 0;
    if (lm_file_readable(save) && !lm_copy_file(save, backup_path(save).c_str())) return 0;
    return staged.commit(true) ? 1 : 0;
}

int launcher_model_clear_sram(LauncherModel* model) {
    if (model == nullptr || empty_text(model->save_path)) return 0;
    const char* save = model->save_path;
    if (!lm_file_readable(save)) return 0;
    if (!lm_copy_file(save, backup_path(save).c_str())) return 0;
    return std::remove(save) == 0 ? 1 : 0;
}

}  // extern "C"
