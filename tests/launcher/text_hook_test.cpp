/*
 * Pins what the launcher's text functions return: the same pointer, "" for null, and "en".
 */
#include "launcher/text_hook.h"

#include <gtest/gtest.h>

TEST(TextHook, ReturnsTheTextOrEmpty) {
    const char* text = "PLAY";
    EXPECT_EQ(launcher_i18n_text(text), text);
    EXPECT_STREQ(launcher_i18n_text(nullptr), "");
    EXPECT_STREQ(launcher_i18n_language(), "en");
}
