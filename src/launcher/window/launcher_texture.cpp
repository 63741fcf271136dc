/*
 * Decodes image files to RGBA8 and turns them into OpenGL textures. Both texture loaders share one
 * worker that decodes, optionally clears the alpha of pixels near the key colour, uploads the
 * result and frees the buffer. The icon code uses the decoder alone, without any OpenGL.
 */
#include "launcher/window/launcher_texture.h"

#include <SDL_opengl.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Any negative tolerance skips keying in load_impl; the colour-key loader raises its tolerance to
// at least 0, so it cannot hit this value by accident.
constexpr int kNoColorKey = -1;

// The largest single difference, not a sum: (10, 20, 30) against (12, 15, 30) gives 5. Alpha is
// ignored.
int channel_distance(const uint8_t* a, const uint8_t* b) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int{a[c]} - int{b[c]}));
    return d;
}

// The shared worker of both texture loaders: decode, key, upload.
LauncherTexture load_impl(const char* path, int tolerance) {
    int w = 0;
    int h = 0;
    uint8_t* pixels = launcher_image_load_rgba(path, &w, &h);
    if (pixels == nullptr) return LauncherTexture{0, 0, 0};
    if (tolerance >= 0) halvex::launcher::apply_color_key(pixels, w, h, tolerance);

    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The default minifying filter expects mipmaps; only level 0 is uploaded, so the texture would
    // be incomplete without this.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    // glTexImage2D has copied the pixels by now, so the buffer can go.
    launcher_image_free(pixels);
    return LauncherTexture{name, w, h};
}

}  // namespace

namespace halvex::launcher {

void apply_color_key(uint8_t* rgba, int width, int height, int tolerance) {
    if (rgba == nullptr || width <= 0 || height <= 0) return;
    const uint8_t key[3] = {rgba[0], rgba[1], rgba[2]};
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < count; ++i) {
        uint8_t* px = rgba + i * 4;
        // With key (255, 0, 255) and tolerance 10, (250, 8, 255) differs by 8 and turns
        // transparent, while (255, 11, 255) stays. Matches count anywhere in the image, not just
        // around the border, and their colour bytes are kept.
        if (channel_distance(px, key) <= tolerance) px[3] = 0;
    }
}

}  // namespace halvex::launcher

extern "C" {

uint8_t* launcher_image_load_rgba(const char* path, int* out_width, int* out_height) {
    if (path == nullptr || path[0] == '\0') return nullptr;
    int w = 0;
    int h = 0;
    int channels = 0;
    // The final 4 makes stb_image deliver four channels whatever the file holds; channels receives
    // the file's own count and is not used.
    stbi_uc* pixels = stbi_load(path, &w, &h, &channels, 4);
    if (pixels == nullptr) return nullptr;
    if (w <= 0 || h <= 0) {
        stbi_image_free(pixels);
        return nullptr;
    }
    if (out_width != nullptr) *out_width = w;
    if (out_height != nullptr) *out_height = h;
    return pixels;
}

void launcher_image_free(uint8_t* pixels) {
    stbi_image_free(pixels);
}

LauncherTexture* launcher_texture_load(LauncherTexture* out, const char* path) {
    // Overwrites *out without deleting a texture it already names, so free that one first.
    if (out != nullptr) *out = load_impl(path, kNoColorKey);
    return out;
}

LauncherTexture* launcher_texture_load_colorkey(LauncherTexture* out, const char* path, int tolerance) {
    if (out != nullptr) *out = load_impl(path, std::max(tolerance, 0));
    return out;
}

void launcher_texture_free(LauncherTexture* t) {
    if (t == nullptr || t->id == 0) return;
    const GLuint name = t->id;
    glDeleteTextures(1, &name);
    // Makes a second free of the same struct do nothing; copies of it still hold the deleted name.
    t->id = 0;
}

}  // extern "C"
