#pragma once
// The hook every user-visible launcher text passes through, so a
// translation can be put in later without touching the pages.

#ifdef __cplusplus
extern "C" {
#endif

// The text to show for `text`: the text itself, or "" for null.
const char* launcher_i18n_text(const char* text);
// The language the texts are in: "en".
const char* launcher_i18n_language(void);

#ifdef __cplusplus
}
#endif
