#include "launcher/model/save_import.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>

#include "launcher/model/model_files.h"
#include "launcher/model/model_text.h"
#include "platform/replacing_file.h"

using namespace halvex::launcher;

namespace {

// "<save>.bak", written without the "." and ".." steps a path may carry, as
// the player is told where it is.
std::string backup_path(const char* save) {
    return std::filesystem::path(std::string(save) + ".bak").lexically_normal().string();
}

// Two names of one file (also through different spellings or a hard link).
bool same_file(const char* a, const char* b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

void report(LauncherModel* m, bool alert, const std::string& text) {
    copy_text(m->save_status, text.c_str());
    m->save_status_alert = alert ? 1 : 0;
}

std::string quoted_name(const char* path) {
    return std::string("\"") + file_name_part(path) + "\"";
}

std::string byte_count(std::uint64_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

// The refusal when `src` has no size the save kind of the chosen game image
// allows; empty when it may be imported (or the title names no kind).
std::string size_refusal(const LauncherModel* m, const char* src) {
    if (m->save_kind_cb == nullptr) return {};
    LauncherSaveKind kind{};
    if (m->save_kind_cb(m->rom_path, &kind) == 0 || kind.size_count <= 0) return {};
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(src, ec);
    if (ec) return {};  // unreadable: the copy reports it
    const int count = std::min<int>(kind.size_count, static_cast<int>(std::size(kind.sizes)));
    std::string allowed;
    for (int i = 0; i < count; ++i) {
        if (kind.sizes[i] == size) return {};
        if (i > 0) allowed += i + 1 == count ? " or " : ", ";
        allowed += std::to_string(kind.sizes[i]);
    }
    kind.name[sizeof kind.name - 1] = '\0';
    return "Not imported: " + quoted_name(src) + " is " + byte_count(size) + "; this game's " + kind.name +
           " save is " + allowed + " bytes. The current save is unchanged.";
}

}  // namespace

extern "C" {

int launcher_model_import_sram(LauncherModel* model, const char* src) {
    if (model == nullptr || empty_text(model->save_path) || empty_text(src)) return 0;
    const char* save = model->save_path;
    // Copying the save onto itself would back it up and then rewrite it from
    // the file being replaced; there is nothing to import.
    if (same_file(src, save)) {
        report(model, true, "Not imported: " + quoted_name(src) + " is the current save.");
        return 0;
    }
    const std::string refusal = size_refusal(model, src);
    if (!refusal.empty()) {
        report(model, true, refusal);
        return 0;
    }
    // The import is read whole before the backup is written, so importing the
    // backup itself swaps the two files instead of losing one.
    halvex::platform::ReplacingFile staged;
    if (!staged.open(save, false) || !copy_file_into(src, staged.file())) {
        report(model, true, "Not imported: " + quoted_name(src) + " could not be read.");
        return 0;
    }
    const bool had_save = lm_file_readable(save);
    const std::string bak = backup_path(save);
    if (had_save && !lm_copy_file(save, bak.c_str())) {
        report(model, true, "Not imported: the current save could not be copied to " + bak + ".");
        return 0;
    }
    if (!staged.commit(true)) {
        report(model, true, std::string("Not imported: ") + save + " could not be replaced.");
        return 0;
    }
    report(model, false,
           "Imported " + quoted_name(src) + (had_save ? ". The previous save is kept as " + bak + "." : "."));
    return 1;
}

int launcher_model_clear_sram(LauncherModel* model) {
    if (model == nullptr || empty_text(model->save_path)) return 0;
    const char* save = model->save_path;
    if (!lm_file_readable(save)) return 0;
    const std::string bak = backup_path(save);
    if (!lm_copy_file(save, bak.c_str())) {
        report(model, true, "The save was not deleted: no copy could be written to " + bak + ".");
        return 0;
    }
    if (std::remove(save) != 0) {
        report(model, true, std::string("The save was not deleted: ") + save + " could not be removed.");
        return 0;
    }
    report(model, false, "Save deleted. A copy is kept as " + bak + ".");
    return 1;
}

void launcher_model_request_clear_sram(LauncherModel* model) {
    if (model == nullptr || empty_text(model->save_path) || !lm_file_readable(model->save_path)) return;
    model->save_clear_confirm_open = 1;
}

int launcher_model_clear_sram_confirm(LauncherModel* model) {
    if (model == nullptr) return 0;
    model->save_clear_confirm_open = 0;
    return launcher_model_clear_sram(model);
}

void launcher_model_clear_sram_cancel(LauncherModel* model) {
    if (model != nullptr) model->save_clear_confirm_open = 0;
}

}  // extern "C"
