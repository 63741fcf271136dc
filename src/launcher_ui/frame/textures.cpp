/*
 * Fills the shared picture slots of ui_state.h and empties them again. For each slot the loader
 * takes the file named by the model or its system profile, or else a default or nothing, depending
 * on the slot. FrameLoop::start loads them once the OpenGL back end is up, and FrameLoop::finish
 * frees them before that back end closes.
 */
#include "launcher_ui/frame/textures.h"

#include <cstdio>
#include <string>

#include "launcher/flags/flag_sheet.h"
#include "launcher/model/model_api.h"
#include "launcher_ui/frame/ui_state.h"
#include "launcher_ui/widgets/widgets.h"
#include "platform/regular_file.h"

namespace halvex::launcher_ui {

namespace {

bool non_empty(const char* s) {
    return s != nullptr && s[0] != '\0';
}

std::string img(const char* name) {
    return asset((std::string("assets/img/") + name).c_str());
}

void load(LauncherTexture* t, const std::string& path) {
    launcher_texture_load(t, path.c_str());
}

}  // namespace

// A null path, a file that cannot be opened and a short header all give false, which sends the
// controller picture down the colour key path.
bool tga_has_alpha(const char* path) {
    std::FILE* f = path != nullptr ? halvex::platform::open_regular_file(path, false, nullptr) : nullptr;
    if (f == nullptr) return false;
    unsigned char header[kTgaHeaderBytes];
    const std::size_t n = std::fread(header, 1, sizeof header, f);
    std::fclose(f);
    return n == sizeof header && header[kTgaDepthOffset] == 32;
}

void load_ui_textures(const LauncherModel* model) {
    const SystemProfile* prof = model != nullptr ? model->profile : nullptr;

    // The model's path is relative to the asset root, whereas img() puts "assets/img/" before the
    // default name.
    load(&g_boxart,
         model != nullptr && non_empty(model->boxart_path) ? asset(model->boxart_path) : img("boxart.tga"));

    const std::string pad = img(prof != nullptr && non_empty(prof->pad_image) ? prof->pad_image : "pad.tga");
    if (tga_has_alpha(pad.c_str())) {
        load(&g_pad, pad);
    } else {
        launcher_texture_load_colorkey(&g_pad, pad.c_str(), kPadColourKeyTolerance);
    }
    if (prof != nullptr) {
        // These two have no default: without a name in the profile the slot stays zero.
        if (prof->pad_image_analog != nullptr) load(&g_pad_analog, img(prof->pad_image_analog));
        if (prof->pad_image_digital != nullptr) load(&g_pad_digital, img(prof->pad_image_digital));
    }

    // Null and empty differ here: null takes the default mark, while an empty name means no brand
    // picture at all.
    if (prof == nullptr || prof->brand_image == nullptr) {
        load(&g_brand, img("brand_mark.tga"));
    } else if (prof->brand_image[0] != '\0') {
        load(&g_brand, img(prof->brand_image));
    }
    if (prof != nullptr && non_empty(prof->wordmark_image)) load(&g_wordmark, img(prof->wordmark_image));

    // The cast is there because launcher_model_pak_ports takes a non-const model. Without such
    // ports the cartridge slots stay zero.
    if (model != nullptr && launcher_model_pak_ports(const_cast<LauncherModel*>(model)) > 0) {
        for (int i = 0; i < kCartKinds; ++i) load(&g_cart[i], img(kCartFiles[i]));
        load(&g_tpak, img("tpak_empty.tga"));
    }

    load(&g_verdict_ok, img("verdict_ok.tga"));
    load(&g_verdict_warn, img("verdict_warn.tga"));
    load(&g_verdict_bad, img("verdict_bad.tga"));
    load(&g_verdict_none, img("verdict_none.tga"));
    load(&g_memcard, img("memcard.tga"));

    // Flags are drawn only by the netplay pages (lobby countries, names):
    // a title without netplay neither needs the sheet nor hears about it.
    if (model != nullptr && model->netplay_offered && !vantry_emoji_flags_load(img("flags.png").c_str()))
        std::fprintf(stderr,
                     "[snt] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider\n");
}

void free_ui_textures() {
    // A new picture global must be added here by hand, and so must further g_cart entries if
    // kCartKinds grows.
    static LauncherTexture* const kAll[] = {
        &g_boxart,       &g_pad,         &g_pad_analog,   &g_pad_digital, &g_brand,    &g_verdict_ok,
        &g_verdict_warn, &g_verdict_bad, &g_verdict_none, &g_memcard,     &g_wordmark, &g_cart[0],
        &g_cart[1],      &g_cart[2],     &g_cart[3],      &g_cart[4],     &g_tpak};
    for (LauncherTexture* t : kAll) {
        // Slots that were never loaded pass through here too. The reset afterwards stops a later
        // run from seeing a freed texture id.
        launcher_texture_free(t);
        *t = LauncherTexture{};
    }
}

}  // namespace halvex::launcher_ui
