/*
 * Keeps the chosen renderer, the shader path and the vsync mode in line with what the title
 * offers. The renderer operations ask description() whether the title lists identifiers, labels
 * alone or neither, and that decides how renderer_index is read. With identifiers, renderer_id is
 * the lasting choice, and launcher_model_apply_renderer_settings derives the index from it again
 * when saved settings meet the title's list. Without them the index alone counts.
 */
#include "launcher/model/renderer_settings.h"

#include <cstring>

#include "launcher/model/model_text.h"
#include "launcher/model/op_helpers.h"

using namespace halvex::launcher;

namespace {

// How the title describes its renderers, in order of precedence.
enum class Description { kIdentifiers, kLabels, kNone };

// An identifier list wins even when it is empty, so its users must check the count themselves.
// kLabels guarantees a count above 0, on which the remainder and the clamps below rely.
Description description(const LauncherModel& m) {
    if (m.renderer_ids != nullptr) return Description::kIdentifiers;
    if (m.renderer_labels != nullptr && m.renderer_count > 0) return Description::kLabels;
    return Description::kNone;
}

const char* non_null(const char* text) {
    return text != nullptr ? text : "";
}

// The identifier at a position of the list, "" outside it or for a hole.
const char* identifier_at(const LauncherModel& m, long long index) {
    if (index < 0 || index >= m.renderer_count) return "";
    return non_null(m.renderer_ids[index]);
}

// The two renderers of a title without a description: the profile's own pair
// (accelerated, software), else "Software" and "OpenGL".
const char* fixed_pair_label(const LauncherModel* m, int index) {
    const SystemProfile* p = m != nullptr ? m->profile : nullptr;
    // The profile's pair is used only when both labels exist; an index other than 0 selects the
    // second.
    if (p != nullptr && p->renderer_labels[0] != nullptr && p->renderer_labels[1] != nullptr)
        return p->renderer_labels[index == 0 ? 0 : 1];
    return index == 0 ? "Software" : "OpenGL";
}

}  // namespace

extern "C" {

void launcher_model_apply_renderer_settings(LauncherModel* model) {
    if (model == nullptr || !model->renderer_offered) return;
    LauncherSettings& s = model->settings;
    const int count = model->renderer_count;

    switch (description(*model)) {
        case Description::kIdentifiers:
            if (count <= 0) {
                s.renderer_index = 0;
                clear_text(s.renderer_id);
                return;
            }
            // The saved identifier decides and the index is derived from it: with "gl" saved at
            // index 0 and the list "sw", "gl", the index becomes 1. An empty or unlisted
            // identifier falls back to the first entry.
            if (s.renderer_id[0]) {
                for (int i = 0; i < count; ++i) {
                    const char* id = model->renderer_ids[i];
                    if (id != nullptr && std::strcmp(id, s.renderer_id) == 0) {
                        s.renderer_index = i;
                        copy_text(s.renderer_id, id);
                        return;
                    }
                }
            }
            s.renderer_index = 0;
            copy_text(s.renderer_id, model->renderer_ids[0]);
            return;
        case Description::kLabels:
            // An index inside the list is kept. Otherwise the first label containing "OpenGL"
            // wins: index 5 with "Software" and "OpenGL 3" becomes 1. Without such a label it is
            // 0.
            if (s.renderer_index >= 0 && s.renderer_index < count) return;
            s.renderer_index = 0;
            for (int i = 0; i < count; ++i) {
                const char* label = model->renderer_labels[i];
                if (label != nullptr && std::strstr(label, "OpenGL") != nullptr) {
                    s.renderer_index = i;
                    break;
                }
            }
            return;
        case Description::kNone:
            s.renderer_index = s.renderer_index != 0 ? 1 : 0;
            return;
    }
}

void launcher_model_toggle_renderer(LauncherModel* model) {
    if (model == nullptr) return;
    LauncherSettings& s = model->settings;
    const int count = model->renderer_count;
    switch (description(*model)) {
        case Description::kIdentifiers: {
            // Guards the remainder below against a count of 0, which description() lets through
            // for identifiers.
            if (count <= 0) return;
            // The remainder of a truncating division: a negative index stays
            // outside the list and keeps no identifier.
            const long long next = (static_cast<long long>(s.renderer_index) + 1) % count;
            s.renderer_index = static_cast<int32_t>(next);
            copy_text(s.renderer_id, identifier_at(*model, next));
            return;
        }
        case Description::kLabels:
            // The 64-bit sum cannot overflow for the largest index. With three labels, 2 goes to 3
            // % 3 = 0 and -5 to -4 % 3 = -1, which launcher_model_renderer_label later clamps to
            // the first label.
            s.renderer_index = static_cast<int32_t>((static_cast<long long>(s.renderer_index) + 1) % count);
            return;
        case Description::kNone:
            s.renderer_index = s.renderer_index == 0 ? 1 : 0;
            return;
    }
}

void launcher_model_set_renderer(LauncherModel* model, int index) {
    if (model == nullptr || !model->renderer_offered) return;
    LauncherSettings& s = model->settings;
    const int count = model->renderer_count;
    switch (description(*model)) {
        case Description::kIdentifiers:
            if (count <= 0) return;
            // Clamps to the list: with three renderers 7 gives 2 and -1 gives 0. The identifier is
            // then taken at the clamped position, so the two agree.
            s.renderer_index = index < 0 ? 0 : (index < count - 1 ? index : count - 1);
            copy_text(s.renderer_id, identifier_at(*model, s.renderer_index));
            return;
        case Description::kLabels:
            s.renderer_index = index < 0 ? 0 : (index < count - 1 ? index : count - 1);
            clear_text(s.renderer_id);
            return;
        case Description::kNone:
            s.renderer_index = clamp_int(index, 0, 1);
            clear_text(s.renderer_id);
            return;
    }
}

void launcher_model_set_renderer_id(LauncherModel* model, const char* id) {
    if (model == nullptr || !model->renderer_offered || model->renderer_ids == nullptr || empty_text(id))
        return;
    // An identifier missing from the list changes nothing. Null entries are skipped, since strcmp
    // needs two valid strings.
    for (int i = 0; i < model->renderer_count; ++i) {
        const char* listed = model->renderer_ids[i];
        if (listed != nullptr && std::strcmp(listed, id) == 0) {
            model->settings.renderer_index = i;
            copy_text(model->settings.renderer_id, listed);
            return;
        }
    }
}

const char* launcher_model_renderer_id(LauncherModel* model) {
    return model != nullptr ? model->settings.renderer_id : "";
}

int launcher_model_renderer_count(LauncherModel* model) {
    if (model == nullptr) return 0;
    switch (description(*model)) {
        case Description::kIdentifiers:
            return model->renderer_count > 0 ? model->renderer_count : 0;
        case Description::kLabels:
            return model->renderer_count;
        case Description::kNone:
            break;
    }
    return 2;
}

int launcher_model_renderer_offered(LauncherModel* model) {
    if (model == nullptr || !model->renderer_offered) return 0;
    if (description(*model) == Description::kIdentifiers) return model->renderer_count > 0 ? 1 : 0;
    return 1;
}

// Can return null, unlike the label and identifier queries, so a caller has to test the note
// before using it.
const char* launcher_model_renderer_note(LauncherModel* model) {
    return model != nullptr ? model->renderer_note : nullptr;
}

// With identifiers, a non-empty label is preferred and the identifier itself stands in for a
// missing one. An index outside the list gives "", but without a description an index other than 0
// gives the second fixed name.
const char* launcher_model_renderer_label_at(LauncherModel* model, int index) {
    if (model == nullptr) return fixed_pair_label(nullptr, index);
    const LauncherModel& m = *model;
    switch (description(m)) {
        case Description::kIdentifiers:
            if (index < 0 || index >= m.renderer_count) return "";
            if (m.renderer_labels != nullptr && !empty_text(m.renderer_labels[index]))
                return m.renderer_labels[index];
            return non_null(m.renderer_ids[index]);
        case Description::kLabels:
            if (index < 0 || index >= m.renderer_count) return "";
            return non_null(m.renderer_labels[index]);
        case Description::kNone:
            break;
    }
    return fixed_pair_label(model, index);
}

const char* launcher_model_renderer_label(LauncherModel* model) {
    if (model == nullptr) return fixed_pair_label(nullptr, 0);
    const LauncherModel& m = *model;
    const int index = m.settings.renderer_index;
    switch (description(m)) {
        case Description::kIdentifiers:
            return launcher_model_renderer_label_at(model, index);
        case Description::kLabels:
            // Clamps where launcher_model_renderer_label_at would give "", so an index of -1 shows
            // the first label. The upper bound is at least 0 because kLabels implies a positive
            // count.
            return non_null(m.renderer_labels[clamp_int(index, 0, m.renderer_count - 1)]);
        case Description::kNone:
            break;
    }
    return fixed_pair_label(model, index);
}

void launcher_model_set_shader_path(LauncherModel* model, const char* path) {
    if (model == nullptr || !model->shader_offered) return;
    LauncherSettings& s = model->settings;
    copy_text(s.shader_path, path);
    // An empty path stops here: the shader is gone, but output method and renderer stay as they
    // were.
    if (s.shader_path[0] == '\0') return;
    // Shaders run only on the hardware renderer, position 1.
    s.output_method = 2;
    s.renderer_index = 1;
    // Position 1 may be read only when the list has at least two entries; otherwise the identifier
    // is emptied rather than left naming another renderer.
    const bool listed = model->renderer_ids != nullptr && model->renderer_count > 1;
    copy_text(s.renderer_id, listed ? model->renderer_ids[1] : "");
}

void launcher_model_clear_shader_path(LauncherModel* model) {
    if (model != nullptr && model->shader_offered) clear_text(model->settings.shader_path);
}

// The modes are 1 on, 2 off and 3 adaptive, as launcher_model_vsync_label names them. A value
// outside 1..3 is ignored, not clamped.
void launcher_model_set_vsync(LauncherModel* model, int mode) {
    if (model != nullptr && model->vsync_offered && mode >= 1 && mode <= 3) model->settings.vsync = mode;
}

void launcher_model_cycle_vsync(LauncherModel* model) {
    if (model == nullptr || !model->vsync_offered) return;
    static constexpr int kModes[] = {1, 2, 3};
    model->settings.vsync = next_in_cycle(model->settings.vsync, kModes, 2);
}

void launcher_model_toggle_vsync(LauncherModel* model) {
    // Adaptive counts as not off, so 3 goes to 2 and then to 1; toggling does not bring it back.
    if (model != nullptr && model->vsync_offered) model->settings.vsync = model->settings.vsync == 2 ? 1 : 2;
}

const char* launcher_model_vsync_label(LauncherModel* model) {
    // A null model and a value outside the known modes both read as "On".
    switch (model != nullptr ? model->settings.vsync : 0) {
        case 2:
            return "Off";
        case 3:
            return "Adaptive";
        default:
            return "On";
    }
}

}  // extern "C"
