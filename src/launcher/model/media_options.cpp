/*
 * Changes the live settings behind the sound, MSU-1, solar sensor, integer scaling and HD pack
 * options. Each setter checks the model, and where the option has an offered byte and the setter
 * tests it, that byte too, before it writes into model->settings. Text goes through copy_text, or
 * through copy_trimmed for the solar location, while numbers are clamped or reduced to 0 and 1.
 */
#include "launcher/model/media_options.h"

#include <cstring>

#include "launcher/model/model_text.h"
#include "launcher/model/op_helpers.h"

using namespace halvex::launcher;

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t';
}

// `text` without leading and trailing blanks and tabs, cut to the field.
template <std::size_t N>
void copy_trimmed(char (&dst)[N], const char* text) {
    // Null is read as an empty text, so the field is cleared.
    if (text == nullptr) text = "";
    while (blank(*text)) ++text;
    std::size_t length = std::strlen(text);
    while (length > 0 && blank(text[length - 1])) --length;
    // The cut follows the trim, so surrounding blanks use up no room: in an 8-byte field "  NZ "
    // is stored as "NZ", and nine letters keep their first seven.
    if (length > N - 1) length = N - 1;
    std::memcpy(dst, text, length);
    dst[length] = '\0';
}

}  // namespace

extern "C" {

void launcher_model_set_audio_device(LauncherModel* model, const char* name) {
    if (model != nullptr) copy_text(model->settings.audio_device, name);
}

const char* launcher_model_audio_device_label(LauncherModel* model) {
    if (model == nullptr || model->settings.audio_device[0] == '\0') return "(system default)";
    // This points into the model itself, so the text changes with the next
    // launcher_model_set_audio_device and lives only as long as the model.
    return model->settings.audio_device;
}

void launcher_model_toggle_msu1(LauncherModel* model) {
    if (model != nullptr && model->msu1_offered)
        model->settings.msu1_enabled = toggled(model->settings.msu1_enabled);
}

// The folder is stored even while msu1_offered is 0; only the toggle depends on that byte.
void launcher_model_set_msu1_dir(LauncherModel* model, const char* dir) {
    if (model != nullptr) copy_text(model->settings.msu1_dir, dir);
}

void launcher_model_set_solar_zip(LauncherModel* model, const char* text) {
    if (model != nullptr && model->solar_offered) copy_trimmed(model->settings.solar_zip, text);
}

void launcher_model_set_solar_country(LauncherModel* model, const char* text) {
    if (model != nullptr && model->solar_offered) copy_trimmed(model->settings.solar_country, text);
}

void launcher_model_set_solar_source(LauncherModel* model, int source) {
    // Nonzero values all count as 1, so 2 or -1 selects the fixed level too.
    if (model != nullptr && model->solar_offered) model->settings.solar_source = source != 0 ? 1 : 0;
}

void launcher_model_set_solar_manual_step(LauncherModel* model, int step) {
    if (model != nullptr && model->solar_offered) model->settings.solar_manual_step = clamp_int(step, 0, 8);
}

void launcher_model_set_solar_full_sun(LauncherModel* model, int watts) {
    // Out-of-range input is moved to the nearer bound instead of being refused: 100 becomes 300
    // and 5000 becomes 1200.
    if (model != nullptr && model->solar_offered)
        model->settings.solar_full_sun = clamp_int(watts, 300, 1200);
}

void launcher_model_toggle_integer_scale(LauncherModel* model) {
    if (model != nullptr && model->integer_scale_offered)
        model->settings.integer_scale = toggled(model->settings.integer_scale);
}

void launcher_model_toggle_hdpack(LauncherModel* model) {
    if (model != nullptr && model->hdpack_offered)
        model->settings.hdpack_enabled = toggled(model->settings.hdpack_enabled);
}

void launcher_model_set_hdpack_dir(LauncherModel* model, const char* dir) {
    if (model != nullptr) copy_text(model->settings.hdpack_dir, dir);
}

}  // extern "C"
