/*
 * Passes launcher texts through unchanged and names their language.
 */
#include "launcher/text_hook.h"

extern "C" {

const char* launcher_i18n_text(const char* text) {
    return text != nullptr ? text : "";
}

const char* launcher_i18n_language(void) {
    return "en";
}

}  // extern "C"
