/*
 * Turns the chosen ROM and a patch file into a new ROM file, in two ways.
 * launcher_model_prepare_rom_patch writes the image to the cache and leaves its path in
 * patched_rom, which launcher_model_effective_rom_path prefers, while rom_path stays as it is. The
 * MSU-1 patch writes beside the source and then chooses the result through launcher_model_set_rom,
 * which runs the ROM checks again. Setting, clearing or toggling the patch drops the prepared
 * result, so prepare has to run again before a patched ROM is used. The light-gun toggles are
 * separate and only pass their flags to the input bindings.
 */
#include "launcher/model/rom_patch_ops.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "common/hex.h"
#include "common/sha1.h"
#include "launcher/digest/digests.h"
#include "launcher/facade/binds_facade.h"
#include "launcher/model/model_files.h"
#include "launcher/model/model_text.h"
#include "launcher/model/rom_select.h"
#include "launcher/patch/rom_patch.h"
#include "platform/replacing_file.h"

namespace halvex::launcher {
namespace {

// No patch can produce an image above the appliers' limit, so neither the
// source nor (with room for its record overhead) the patch may exceed it.
constexpr size_t kMaxSourceBytes = kRomPatchMaxImageBytes;
constexpr size_t kMaxPatchBytes = 2 * kRomPatchMaxImageBytes;

// Owns a buffer that the readers and appliers hand back through pointers to its fields. The memory
// is released with free, so it must come from malloc, and a copy of this struct would release the
// same block twice.
struct MallocBuffer {
    uint8_t* data = nullptr;
    size_t size = 0;
    ~MallocBuffer() { std::free(data); }
};

// With patched_rom empty, launcher_model_effective_rom_path falls back to the plain ROM.
void forget_prepared(LauncherModel& m) {
    clear_text(m.patched_rom);
    clear_text(m.patched_rom_sha1);
}

// Returns 0 so that launcher_model_prepare_rom_patch can store the reason and refuse in one
// statement.
int refuse(LauncherModel& m, const char* reason) {
    copy_text(m.patch_status, reason);
    return 0;
}

// Writes `image` to "<path>.tmp" and renames it over `path`; the message of
// the step that failed, or null.
const char* publish_cache_file(const std::string& path, const uint8_t* image, size_t size) {
    halvex::platform::ReplacingFile file;
    if (!file.open(path, false) || std::fwrite(image, 1, size, file.file()) != size)
        return "Could not write the patched-ROM cache.";
    // rename replaces an existing cache file of the same name in one step.
    if (!file.commit()) {
        // The error text tells the steps apart: one that begins with "rename " means the image was
        // written but could not be moved into place.
        return file.error().rfind("rename ", 0) == 0 ? "Could not publish the patched-ROM cache."
                                                     : "Could not write the patched-ROM cache.";
    }
    return nullptr;
}

// Searches for the dot in the file name alone, so a dot in a folder name does not count:
// "a.b/game" gives "a.b/game.msu1".
std::string msu1_path_of(const char* rom_path) {
    const char* name = file_name_part(rom_path);
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr) return std::string(rom_path) + ".msu1";
    return std::string(rom_path, static_cast<size_t>(dot - rom_path)) + ".msu1" + dot;
}

}  // namespace

void patched_rom_extension(const char* rom_path, char out[13]) {
    const char* name = file_name_part(rom_path);
    const char* dot = std::strrchr(name, '.');
    // The dot counts towards the 12 characters, which with the terminator fill the 13 bytes of
    // `out`.
    copy_text(out, 13, (dot != nullptr && std::strlen(dot) <= 12) ? dot : ".rom");
}

}  // namespace halvex::launcher

using namespace halvex::launcher;

extern "C" {

void launcher_model_set_rom_patch(LauncherModel* model, const char* path) {
    if (model == nullptr || !model->rom_patch_offered) return;
    LauncherModel& m = *model;
    copy_text(m.settings.rom_patch_path, path);
    forget_prepared(m);
    clear_text(m.patch_status);
    m.settings.rom_patch_enabled = m.settings.rom_patch_path[0] != '\0' ? 1 : 0;
}

// Works even when the title offers no patches, so a patch left in the settings can still be
// removed. The digests of the last patched image go with it.
void launcher_model_clear_rom_patch(LauncherModel* model) {
    if (model == nullptr) return;
    LauncherModel& m = *model;
    m.settings.rom_patch_enabled = 0;
    clear_text(m.settings.rom_patch_path);
    clear_text(m.settings.patch_source_rom);
    clear_text(m.settings.patched_sha1);
    clear_text(m.settings.patched_crc32);
    forget_prepared(m);
    clear_text(m.patch_status);
}

void launcher_model_toggle_rom_patch(LauncherModel* model) {
    if (model == nullptr || !model->rom_patch_offered) return;
    LauncherModel& m = *model;
    // Without a path there is nothing to switch on, so the patch is forced off whatever its state
    // was.
    if (m.settings.rom_patch_path[0] == '\0') {
        m.settings.rom_patch_enabled = 0;
        copy_text(m.patch_status, "Select a patch file first.");
        return;
    }
    forget_prepared(m);
    m.settings.rom_patch_enabled = m.settings.rom_patch_enabled ? 0 : 1;
}

int launcher_model_prepare_rom_patch(LauncherModel* model) {
    if (model == nullptr) return 1;
    LauncherModel& m = *model;
    LauncherSettings& s = m.settings;
    // With no patch in use the settings record the plain ROM as the source, and empty digests say
    // that no patched image belongs to it.
    if (!m.rom_patch_offered || !s.rom_patch_enabled) {
        forget_prepared(m);
        copy_text(s.patch_source_rom, m.rom_path);
        clear_text(s.patched_sha1);
        clear_text(s.patched_crc32);
        return 1;
    }
    // The 40 digits become part of the cache name. describe_rom fills rom_sha1_hex only for a
    // title that lists SHA-1 digests, so a title checked by CRC-32 or SHA-256 alone is refused
    // here.
    if (!m.rom_loaded || !rom_checks_configured(m) || !rom_checks_matched(m) ||
        std::strlen(m.rom_sha1_hex) != 40)
        return refuse(m, "The source ROM must verify before applying a patch.");
    if (s.rom_patch_path[0] == '\0' || empty_text(m.patch_cache_dir))
        return refuse(m, "Patch file or cache directory is unavailable.");

    MallocBuffer rom, patch;
    if (!read_whole_file_capped(m.rom_path, kMaxSourceBytes, &rom.data, &rom.size) ||
        !read_whole_file_capped(s.rom_patch_path, kMaxPatchBytes, &patch.data, &patch.size))
        return refuse(m, "Could not read the source ROM or patch file.");

    MallocBuffer image;
    if (!rom_patch_apply(rom.data, rom.size, patch.data, patch.size, &image.data, &image.size))
        return refuse(m, "Patch rejected: wrong source, invalid data, or checksum failure.");

    char patch_hex[41];
    char image_hex[41];
    const halvex::common::Sha1Digest patch_digest = halvex::common::sha1(patch.data, patch.size);
    const halvex::common::Sha1Digest image_digest = halvex::common::sha1(image.data, image.size);
    halvex::common::hex_lower(patch_digest.bytes.data(), patch_digest.bytes.size(), patch_hex);
    halvex::common::hex_lower(image_digest.bytes.data(), image_digest.bytes.size(), image_hex);
    // The comparison is case-sensitive against lower-case digits, so the expected digest must be
    // lower-case too. An empty one accepts whatever image the patch gives.
    if (!empty_text(m.patched_expected_sha1) && std::strcmp(m.patched_expected_sha1, image_hex) != 0)
        return refuse(m, "This executable was built for a different patch release.");

    char extension[13];
    patched_rom_extension(m.rom_path, extension);
    std::string path = m.patch_cache_dir;
    // back() needs a non-empty string, which the cache directory check above ensures. For a ".sfc"
    // ROM the name added here is 40 + 1 + 40 + 4 = 85 characters.
    if (path.back() != '/' && path.back() != '\\') path += '/';
    path += std::string(m.rom_sha1_hex) + "-" + patch_hex + extension;
    // A path as long as the field would leave no room for the terminator. It is refused before
    // anything is written.
    if (path.size() >= sizeof m.patched_rom) return refuse(m, "The patched-ROM cache path is too long.");

    // The cache folder is the title's; it may not exist before the first patch.
    std::error_code ec;
    // The error code is not examined: if the folder is still absent, opening the file in
    // publish_cache_file fails and supplies the message.
    std::filesystem::create_directories(m.patch_cache_dir, ec);
    if (const char* failure = publish_cache_file(path, image.data, image.size)) return refuse(m, failure);

    // Set only once the file is in place, so the effective ROM path does not switch to an image
    // that was never published.
    copy_text(m.patched_rom, path.c_str());
    copy_text(m.patched_rom_sha1, image_hex);
    copy_text(s.patch_source_rom, m.rom_path);
    copy_text(s.patched_sha1, image_hex);
    // Eight digits with leading zeros: 0x1a2b becomes "00001a2b".
    std::snprintf(s.patched_crc32, sizeof s.patched_crc32, "%08x",
                  static_cast<unsigned>(sornet_crc32_compute(image.data, image.size)));
    copy_text(m.patch_status, "Patch prepared and checksum-verified.");
    return 1;
}

void launcher_model_apply_msu1_patch(LauncherModel* model) {
    if (model == nullptr) return;
    LauncherModel& m = *model;
    if (!m.msu1_patch_offered || !m.rom_loaded || empty_text(m.msu1_patch_path)) return;

    MallocBuffer rom, patch;
    if (!read_whole_file_capped(m.rom_path, kMaxSourceBytes, &rom.data, &rom.size) ||
        !read_whole_file_capped(m.msu1_patch_path, kMaxPatchBytes, &patch.data, &patch.size))
        return;
    MallocBuffer image;
    if (!ips_apply(rom.data, rom.size, patch.data, patch.size, &image.data, &image.size)) {
        std::fprintf(stderr, "launcher: IPS patch failed (%s)\n", m.msu1_patch_path);
        return;
    }

    const std::string path = msu1_path_of(m.rom_path);
    halvex::platform::ReplacingFile file;
    if (path.size() > 599 || !file.open(path, false)) {
        std::fprintf(stderr, "launcher: cannot write %s\n", path.c_str());
        return;
    }
    // After a short write commit() is not called, so an incomplete image does not replace an
    // existing file.
    if (std::fwrite(image.data, 1, image.size, file.file()) != image.size || !file.commit()) {
        std::fprintf(stderr, "launcher: short write to %s\n", path.c_str());
        return;
    }
    std::fprintf(stderr, "launcher: wrote MSU-1 patched ROM: %s\n", path.c_str());
    // Must be set before the new ROM is chosen, because launcher_model_set_rom works out the offer
    // afresh and checks this flag.
    m.msu1_patch_done = 1;
    launcher_model_set_rom(model, path.c_str());
}

// Clearing the offer alone would not last: the next launcher_model_set_rom could raise it again,
// so the patch is also marked as done.
void launcher_model_skip_msu1_patch(LauncherModel* model) {
    if (model == nullptr || !model->msu1_patch_offered) return;
    model->msu1_patch_offered = 0;
    model->msu1_patch_done = 1;
}

void launcher_model_toggle_zapper_mouse(LauncherModel* model) {
    if (model == nullptr || !model->zapper_offered) return;
    model->zapper_mouse = model->zapper_mouse ? 0 : 1;
    // The bindings take both flags in one call, so the unchanged crosshair flag is passed along.
    launcher_binds_set_zapper(model->zapper_mouse, model->zapper_crosshair);
}

void launcher_model_toggle_zapper_crosshair(LauncherModel* model) {
    if (model == nullptr || !model->zapper_offered) return;
    model->zapper_crosshair = model->zapper_crosshair ? 0 : 1;
    launcher_binds_set_zapper(model->zapper_mouse, model->zapper_crosshair);
}

}  // extern "C"
