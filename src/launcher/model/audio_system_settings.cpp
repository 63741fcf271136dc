/*
 * Changes and labels the audio and system options held in the model's settings. The stored numbers
 * may lie outside the offered choices, so the cycling functions hand next_in_cycle a value to
 * continue from, and the rewind, language and dead-zone labels show a usable choice without
 * writing it back. The rewind changes are also gated by the title's offer, while their labels are
 * not.
 */
#include "launcher/model/audio_system_settings.h"

#include <cstdio>

#include "launcher/model/op_helpers.h"

using namespace halvex::launcher;

namespace {

// 32768 Hz is the Game Boy Advance sound unit's own rate, the title's default.
constexpr int kFrequencies[] = {32000, 32768, 44100, 48000, 32040};
constexpr int kRewindDepths[] = {50, 100, 150, 200};
constexpr int kRewindIntervals[] = {1, 4, 8, 12, 15, 30};
constexpr int kMaxDeadzoneStep = 50;

}  // namespace

extern "C" {

void launcher_model_cycle_freq(LauncherModel* model) {
    // A rate outside the list is still shown as stored by the label, for example "22050 Hz", and
    // the next step takes it to 32000.
    if (model != nullptr)
        model->settings.audio_freq = next_in_cycle(model->settings.audio_freq, kFrequencies, 32000);
}

const char* launcher_model_freq_label(LauncherModel* model) {
    static char s_text[24];
    std::snprintf(s_text, sizeof s_text, "%d Hz", model != nullptr ? model->settings.audio_freq : 0);
    return s_text;
}

void launcher_model_volume_delta(LauncherModel* model, int delta) {
    if (model == nullptr) return;
    // The sum is formed in long long so that a large delta cannot overflow before the clamp: 95 +
    // 10 = 105 is stored as 100.
    model->settings.volume = clamp_int(static_cast<long long>(model->settings.volume) + delta, 0, 100);
}

void launcher_model_toggle_spu_hq(LauncherModel* model) {
    if (model != nullptr) model->settings.spu_hq = toggled(model->settings.spu_hq);
}

void launcher_model_toggle_rewind_enabled(LauncherModel* model) {
    if (model != nullptr && model->rewind_offered)
        model->settings.rewind_enabled = toggled(model->settings.rewind_enabled);
}

void launcher_model_cycle_rewind_depth(LauncherModel* model) {
    if (model != nullptr && model->rewind_offered)
        model->settings.rewind_depth = next_in_cycle(model->settings.rewind_depth, kRewindDepths, 100);
}

const char* launcher_model_rewind_depth_label(LauncherModel* model) {
    static char s_text[16];
    const int depth = model != nullptr ? model->settings.rewind_depth : 0;
    // An unlisted depth reads as 50, and the cycle function continues such a value at 100, the
    // entry after 50. Keep the two in step when the list changes.
    std::snprintf(s_text, sizeof s_text, "%d", one_of(depth, kRewindDepths) ? depth : 50);
    return s_text;
}

void launcher_model_cycle_rewind_interval(LauncherModel* model) {
    if (model != nullptr && model->rewind_offered)
        model->settings.rewind_interval =
            next_in_cycle(model->settings.rewind_interval, kRewindIntervals, 30);
}

const char* launcher_model_rewind_interval_label(LauncherModel* model) {
    static char s_text[16];
    const int interval = model != nullptr ? model->settings.rewind_interval : 0;
    // An unlisted interval reads as 15 and cycles on to 30, the entry after 15, just as for the
    // depth.
    std::snprintf(s_text, sizeof s_text, "%d", one_of(interval, kRewindIntervals) ? interval : 15);
    return s_text;
}

void launcher_model_toggle_skip_fmv(LauncherModel* model) {
    if (model != nullptr) model->settings.skip_fmv = toggled(model->settings.skip_fmv);
}

void launcher_model_toggle_turbo_loads(LauncherModel* model) {
    if (model != nullptr) model->settings.turbo_loads = toggled(model->settings.turbo_loads);
}

void launcher_model_cycle_language(LauncherModel* model) {
    if (model == nullptr || model->language_count <= 0) return;
    // The wider type keeps the increment from overflowing. With 5 languages, index 4 gives 5 % 5 =
    // 0, the first language again.
    const long long next = static_cast<long long>(model->settings.language) + 1;
    model->settings.language = static_cast<int32_t>(next % model->language_count);
}

const char* launcher_model_language_label(LauncherModel* model) {
    if (model == nullptr || model->language_names == nullptr || model->language_count <= 0) return "";
    const char* name =
        model->language_names[clamp_int(model->settings.language, 0, model->language_count - 1)];
    return name != nullptr ? name : "";
}

void launcher_model_cycle_deadzone_pct(LauncherModel* model) {
    if (model == nullptr) return;
    const int d = clamp_int(model->settings.deadzone[0], 0, kMaxDeadzoneStep);
    // Rounds down to a multiple of 5 before stepping: 12 becomes 10 + 5 = 15, and 50 becomes 55,
    // which wraps to 0.
    int next = (d / 5) * 5 + 5;
    if (next > kMaxDeadzoneStep) next = 0;
    // Both players get the step computed from the first player's value, so a different value for
    // the second is overwritten.
    model->settings.deadzone[0] = next;
    model->settings.deadzone[1] = next;
}

const char* launcher_model_deadzone_pct_label(LauncherModel* model) {
    static char s_text[16];
    // Clamped but not rounded, so a stored 12 reads "12%" until the next step.
    const int d = model != nullptr ? clamp_int(model->settings.deadzone[0], 0, kMaxDeadzoneStep) : 0;
    std::snprintf(s_text, sizeof s_text, "%d%%", d);
    return s_text;
}

}  // extern "C"
