#include "launcher/model/renderer_settings.h"

#include <cstring>

#include "launcher/model/model_text.h"

using namespace halvex::launcher;

extern "C" {

void launcher_model_apply_renderer_settings(LauncherModel* model) {
    if (model == nullptr || !model->renderer_offered) return;
    LauncherSettings& s = model->settings;
    const int count = model->renderer_count;

    if (model->renderer_ids != nullptr) {
        if (count <= 0) {
            s.renderer_index = 0;
            clear_text(s.renderer_id);
            return;
        }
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
    }

    if (model->renderer_labels != nullptr && count > 0) {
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
    }

    s.renderer_index = s.renderer_index != 0 ? 1 : 0;
}

}  // extern "C"
