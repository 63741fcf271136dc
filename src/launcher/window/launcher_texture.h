#pragma once
// The launcher's pictures: image files decoded to RGBA8 (every format
// stb_image reads: PNG, JPEG, TGA, ...) and OpenGL textures made from them,
// optionally with a colour key. Loaders never report: a path that is null,
// empty, unreadable or not an image gives a null buffer or the zero texture.
// Textures need the launcher's OpenGL context current, and must be freed
// before the platform closes.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// An OpenGL texture; all zero means none.
typedef struct LauncherTexture {
    uint32_t id;  // texture name, 0 = none
    int32_t width;
    int32_t height;
} LauncherTexture;

// Width x height x 4 bytes, rows top to bottom, bytes R, G, B, A; free it with
// launcher_image_free. Null for a null or empty path, a file that does not
// open or decode, or a zero size. The out-pointers may be null; they are
// written only on success.
uint8_t* launcher_image_load_rgba(const char* path, int* out_width, int* out_height);
void launcher_image_free(uint8_t* pixels);

// Loads the image into a new texture and stores it in *out (the zero texture
// when it does not load); returns out.
LauncherTexture* launcher_texture_load(LauncherTexture* out, const char* path);
// The same with a colour key: every pixel whose R, G and B each differ from
// the top-left pixel's by at most `tolerance` (negative counts as 0) becomes
// transparent.
LauncherTexture* launcher_texture_load_colorkey(LauncherTexture* out, const char* path, int tolerance);

// Deletes the texture when its name is not 0 and sets the name to 0 (width
// and height stay). Null t: nothing.
void launcher_texture_free(LauncherTexture* t);

#ifdef __cplusplus
}  // extern "C"

namespace halvex::launcher {

// Makes transparent (alpha 0) every pixel of an RGBA8 image whose largest
// absolute R, G or B difference from the first pixel is at most `tolerance`.
void apply_color_key(uint8_t* rgba, int width, int height, int tolerance);

}  // namespace halvex::launcher
#endif
