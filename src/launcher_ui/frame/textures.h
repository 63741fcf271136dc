#pragma once
// Loading and freeing the launcher's pictures (ui_state.h), and the flag
// sheet. Needs the launcher's OpenGL context current.

#include "launcher/model/launcher_model.h"

namespace halvex::launcher_ui {

// Byte 16 of a TGA header: bits per pixel.
inline constexpr int kTgaHeaderBytes = 18;
inline constexpr int kTgaDepthOffset = 16;
// Pixels this close to the corner pixel's colour become transparent in a
// controller picture without alpha.
inline constexpr int kPadColourKeyTolerance = 24;

// Every picture the pages use, from the model's box art and "assets/img";
// the flag sheet "assets/img/flags.png" (one line on standard error when it
// is missing). A picture that does not load stays the zero texture.
void load_ui_textures(const LauncherModel* model);
void free_ui_textures();

// Whether a controller picture carries its own alpha: a TGA whose 18-byte
// header reads fully and says 32 bits per pixel.
bool tga_has_alpha(const char* path);

}  // namespace halvex::launcher_ui
