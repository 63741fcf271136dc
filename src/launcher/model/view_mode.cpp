/*
 * Steps and names the picture's shape by rewriting the aspect, adaptive, widescreen and
 * display-layout settings of the model it is given. A title's own aspect list takes precedence
 * over the aspect bits, and the fixed wide view is used when there is neither. The cycle and label
 * functions test these in the same order, so a label names what the last press chose. Stored
 * numbers are clamped before they index a table, so an out-of-range setting still yields a label.
 */
#include "launcher/model/view_mode.h"

#include "launcher/model/op_helpers.h"

using namespace halvex::launcher;

namespace {

constexpr const char* kLabels[] = {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)"};

bool has_aspect_list(const LauncherModel& m) {
    return m.aspect_names != nullptr && m.aspect_count > 0;
}

// Bit n of the aspect bits offers aspect n, but bit 0 is not consulted. With bits equal to 4,
// aspect 1 is refused and aspect 2 is offered.
bool aspect_offered(const LauncherModel& m, int aspect) {
    if (aspect == 0) return true;
    if (aspect == 1 || aspect == 2) return ((m.aspect_bits >> aspect) & 1) != 0;
    return false;
}

// Call only after has_aspect_list() is true: the list pointer is then not null and the clamp's
// upper bound is at least 0.
const char* aspect_list_entry(const LauncherModel& m, int aspect) {
    const char* name = m.aspect_names[clamp_int(aspect, 0, m.aspect_count - 1)];
    return name != nullptr ? name : "";
}

// Aspect 0..2 stepped to the next one the aspect bits offer; false when no
// later choice is offered.
bool step_offered_aspect(const LauncherModel& m, int from, int* next) {
    // From 0 with bits equal to 4, this skips 1 and yields 2. From 2 the loop does not run and
    // *next stays untouched, so callers must test the result.
    for (int a = from + 1; a <= 2; ++a) {
        if (aspect_offered(m, a)) {
            *next = a;
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" {

int launcher_model_aspect_offered(LauncherModel* model, int aspect) {
    return (model != nullptr && aspect_offered(*model, aspect)) ? 1 : 0;
}

void launcher_model_cycle_aspect(LauncherModel* model) {
    if (model == nullptr) return;
    LauncherModel& m = *model;
    LauncherSettings& s = m.settings;
    // The adaptive view fills the whole screen: the aspect has no say then.
    if (m.adaptive_view_offered && s.adaptive_view && s.fullscreen != 0) return;
    if (has_aspect_list(m)) {
        s.aspect = next_list_index(s.aspect, m.aspect_count);
        return;
    }
    if (m.aspect_bits == 0) return;
    // A stored 7 counts as 2, has nothing after it and so wraps to 0.
    const int a = clamp_int(s.aspect, 0, 2);
    int next = 0;
    s.aspect = step_offered_aspect(m, a, &next) ? next : 0;
}

const char* launcher_model_aspect_label(LauncherModel* model) {
    if (model == nullptr) return kLabels[0];
    if (has_aspect_list(*model)) return aspect_list_entry(*model, model->settings.aspect);
    return kLabels[clamp_int(model->settings.aspect, 0, 2)];
}

void launcher_model_cycle_view_mode(LauncherModel* model) {
    if (model == nullptr) return;
    LauncherModel& m = *model;
    LauncherSettings& s = m.settings;
    const bool adaptive = m.adaptive_view_offered != 0;

    if (has_aspect_list(m) || m.aspect_bits != 0) {
        // Adaptive is the last stop. The aspect still holds the choice made before it, so it is
        // reset to start the round at native: with bits equal to 6 the presses give 0, 1, 2,
        // adaptive, 0.
        if (s.adaptive_view && adaptive) {
            s.adaptive_view = 0;
            s.aspect = 0;
            return;
        }
        if (has_aspect_list(m)) {
            // Widened before adding, so the largest stored value cannot overflow. A stored -1
            // steps to 0; anything lower takes the path past the last choice.
            const long long next = static_cast<long long>(s.aspect) + 1;
            if (next >= 0 && next < m.aspect_count) {
                s.aspect = static_cast<int32_t>(next);
                return;
            }
        } else {
            if (s.aspect < 0) {
                s.aspect = 0;
                return;
            }
            int next = 0;
            if (s.aspect < 2 && step_offered_aspect(m, s.aspect, &next)) {
                s.aspect = next;
                return;
            }
        }
        // Past the last choice.
        if (adaptive)
            s.adaptive_view = 1;
        else
            s.aspect = 0;
        return;
    }

    // A title with only the native and the fixed wide view.
    if (s.adaptive_view && adaptive) {
        s.adaptive_view = 0;
        s.widescreen = 0;
        return;
    }
    if (m.widescreen_offered && !s.widescreen) {
        s.widescreen = 1;
        return;
    }
    // Widescreen is cleared before adaptive is set, so the two are not left on together. Without
    // adaptive, this simply returns to native.
    s.widescreen = 0;
    if (adaptive) s.adaptive_view = 1;
}

const char* launcher_model_view_mode_label(LauncherModel* model) {
    if (model == nullptr) return "Native";
    const LauncherModel& m = *model;
    // Tested first because the aspect keeps its old number while adaptive is on.
    if (m.adaptive_view_offered && m.settings.adaptive_view) return "Adaptive";
    if (has_aspect_list(m)) return aspect_list_entry(m, m.settings.aspect);
    if (m.aspect_bits != 0) return kLabels[clamp_int(m.settings.aspect, 0, 2)];
    return m.settings.widescreen ? "16:9 fixed" : "Native";
}

void launcher_model_cycle_display_layout(LauncherModel* model) {
    if (model == nullptr || model->display_layout_names == nullptr || model->display_layout_count <= 0)
        return;
    model->settings.display_layout =
        next_list_index(model->settings.display_layout, model->display_layout_count);
}

const char* launcher_model_display_layout_label(LauncherModel* model) {
    if (model == nullptr || model->display_layout_names == nullptr || model->display_layout_count <= 0)
        return "Default";
    const char* name = model->display_layout_names[clamp_int(model->settings.display_layout, 0,
                                                             model->display_layout_count - 1)];
    return name != nullptr ? name : "";
}

}  // extern "C"
