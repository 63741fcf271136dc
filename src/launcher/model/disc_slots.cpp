/*
 * Resolves the disc slots of a multi-disc set and hands the selected disc on to the model as its
 * ROM. A slot's path is the one stored in the model or, while that is empty, the descriptor's
 * default, so readers go through launcher_model_disc_path instead of the raw array. Manual choices
 * and the sibling search both store through launcher_model_set_disc_path, which also reloads the
 * ROM when the changed slot is the selected one. An index outside the set gives 0 or an empty
 * string, and changes nothing.
 */
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/model/model_files.h"
#include "launcher/model/model_text.h"
#include "launcher/model/rom_select.h"

namespace halvex::launcher {
namespace {

// The per-slot arrays in the model are indexed on the strength of this check alone, so disc_count
// must not exceed their length.
bool in_range(const LauncherModel* m, int index) {
    return m != nullptr && m->discs != nullptr && index >= 0 && index < m->disc_count;
}

bool has_sbi_extension(const char* path) {
    const size_t n = std::strlen(path);
    return n >= 4 && equal_ignoring_case(path + n - 4, ".sbi");
}

bool starts_with_ignoring_case(const std::string& text, size_t at, const std::string& word) {
    if (at + word.size() > text.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) !=
            std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

// Every "<word><separator><from>" of `anchor` (word compared without regard
// to case, the number not followed by another digit) with the number
// replaced by `to`; false when there is none.
bool renumber(const std::string& anchor, const char* word, const char* separator, int from, int to,
              std::string& out) {
    const std::string prefix = std::string(word) + separator;
    const std::string number = std::to_string(from);
    const std::string replacement = std::to_string(to);
    out.clear();
    bool replaced = false;
    size_t i = 0;
    while (i < anchor.size()) {
        // The prefix test must come first: it proves that i + prefix.size() lies within the
        // string, which compare needs in order not to throw.
        if (starts_with_ignoring_case(anchor, i, prefix) &&
            anchor.compare(i + prefix.size(), number.size(), number) == 0) {
            const size_t end = i + prefix.size() + number.size();
            // A digit after the match means a longer number: with from = 1, "Disc 12" stays as it
            // is, while "Disc 1/Disc 1.cue" has both numbers replaced.
            if (end >= anchor.size() || !std::isdigit(static_cast<unsigned char>(anchor[end]))) {
                out.append(anchor, i, prefix.size());  // the word and separator as written
                out += replacement;
                i = end;
                replaced = true;
                continue;
            }
        }
        out.push_back(anchor[i]);
        ++i;
    }
    return replaced;
}

}  // namespace
}  // namespace halvex::launcher

using namespace halvex::launcher;

extern "C" {

int launcher_model_disc_count(LauncherModel* model) {
    return (model == nullptr || model->discs == nullptr) ? 0 : model->disc_count;
}

// Gives -1 for an empty set; otherwise a stored selection outside the set is clamped for the
// caller, without being written back.
int launcher_model_disc_selected(LauncherModel* model) {
    const int count = launcher_model_disc_count(model);
    if (count <= 0) return -1;
    if (model->disc_selected < 0) return 0;
    return model->disc_selected >= count ? count - 1 : model->disc_selected;
}

// A record without a number of its own counts by position: number 0 at index 2 is disc 3.
int launcher_model_disc_number(LauncherModel* model, int index) {
    if (!in_range(model, index)) return 0;
    const int number = model->discs[index].number;
    return number < 1 ? index + 1 : number;
}

const char* launcher_model_disc_label(LauncherModel* model, int index) {
    if (!in_range(model, index)) return "";
    const char* label = model->discs[index].label;
    if (!empty_text(label)) return label;
    // Each slot formats into its own buffer in the model, so labels of different slots can be held
    // at the same time.
    std::snprintf(model->disc_label_buf[index], sizeof model->disc_label_buf[index], "Disc %d",
                  launcher_model_disc_number(model, index));
    return model->disc_label_buf[index];
}

const char* launcher_model_disc_path(LauncherModel* model, int index) {
    if (!in_range(model, index)) return "";
    if (model->disc_path[index][0]) return model->disc_path[index];
    const char* fallback = model->discs[index].default_path;
    return fallback == nullptr ? "" : fallback;
}

const char* launcher_model_disc_suggested_name(LauncherModel* model, int index) {
    if (!in_range(model, index)) return "";
    return file_name_part(model->discs[index].default_path);
}

int launcher_model_disc_ready(LauncherModel* model, int index) {
    if (!in_range(model, index)) return 0;
    return lm_file_readable(launcher_model_disc_path(model, index));
}

int launcher_model_discs_ready_count(LauncherModel* model) {
    int ready = 0;
    // This is a count only as long as lm_file_readable returns 0 or 1.
    for (int i = 0; i < launcher_model_disc_count(model); ++i) ready += launcher_model_disc_ready(model, i);
    return ready;
}

void launcher_model_select_disc(LauncherModel* model, int index) {
    if (!in_range(model, index) || index == model->disc_selected) return;
    model->disc_selected = index;
    // The path is copied first: set_rom may store into the slot it came from.
    char path[512];
    copy_text(path, launcher_model_disc_path(model, index));
    launcher_model_set_rom(model, path);
}

// A path ending in .sbi is not stored itself but combined with the slot's present disc. An empty
// or null path clears the stored one, which brings the default path back into force.
void launcher_model_set_disc_path(LauncherModel* model, int index, const char* path) {
    if (!in_range(model, index)) return;
    if (path == nullptr) path = "";
    if (has_sbi_extension(path)) {
        const char* disc = launcher_model_disc_path(model, index);
        if (disc[0] == '\0' || model->sbi_cb == nullptr) {
            copy_text(model->setup_error, kSbiNeedsDiscMessage);
            return;
        }
        // The result goes to a separate buffer because `disc` may point into the very slot being
        // replaced; on failure the slot keeps its old path and the callback's reason stays in
        // setup_error.
        char combined[512] = {};
        if (!model->sbi_cb(disc, path, combined, sizeof combined, model->setup_error,
                           sizeof model->setup_error))
            return;
        // Both buffers were filled by the title's callback, so they are terminated here before
        // being read as strings.
        model->setup_error[sizeof model->setup_error - 1] = '\0';
        combined[sizeof combined - 1] = '\0';
        copy_text(model->disc_path[index], combined);
    } else {
        copy_text(model->disc_path[index], path);
    }
    if (index == model->disc_selected) {
        char selected[512];
        copy_text(selected, launcher_model_disc_path(model, index));
        launcher_model_set_rom(model, selected);
    }
}

// Takes the first readable disc as a pattern and looks for the others under the same path with the
// disc number exchanged. Returns how many slots it filled.
int launcher_model_autofill_sibling_discs(LauncherModel* model) {
    const int count = launcher_model_disc_count(model);
    if (count < 2) return 0;
    int anchor_index = -1;
    for (int i = 0; i < count && anchor_index < 0; ++i)
        if (launcher_model_disc_ready(model, i)) anchor_index = i;
    if (anchor_index < 0) return 0;
    const std::string anchor = launcher_model_disc_path(model, anchor_index);
    const int anchor_number = launcher_model_disc_number(model, anchor_index);

    static constexpr const char* kWords[] = {"disc", "cd"};
    static constexpr const char* kSeparators[] = {" ", ""};
    int filled = 0;
    for (int slot = 0; slot < count; ++slot) {
        if (slot == anchor_index || launcher_model_disc_ready(model, slot)) continue;
        const int number = launcher_model_disc_number(model, slot);
        // An equal number would only reproduce the anchor's own path.
        if (number == anchor_number) continue;
        bool done = false;
        for (const char* word : kWords) {
            for (const char* separator : kSeparators) {
                std::string candidate;
                if (!renumber(anchor, word, separator, anchor_number, number, candidate)) continue;
                // Paths of 512 characters or more would not fit the 512-byte buffers used here and
                // would name another file once cut.
                if (candidate.size() >= 512 || !lm_file_readable(candidate.c_str())) continue;
                launcher_model_set_disc_path(model, slot, candidate.c_str());
                ++filled;
                done = true;
                break;
            }
            if (done) break;
        }
    }
    return filled;
}

}  // extern "C"
