#include "session/save_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "machine/save/gba_save.h"
#include "platform/replacing_file.h"
#include "session/file_read.h"

namespace halvex {

namespace fs = std::filesystem;

std::string replace_extension(const std::string& path, const std::string& extension) {
    fs::path p(path);
    p.replace_extension(extension);
    return p.string();
}

bool save_memory_image(const gba::GbaSave& save, std::vector<std::uint8_t>* image, const char** kind) {
    if (save.sram_enabled) {
        *image = save.sram_bytes();
        *kind = "SRAM";
    } else if (save.flash_enabled) {
        *image = save.flash_bytes();
        *kind = "flash";
    } else if (save.eeprom_enabled) {
        *image = save.eeprom_bytes();
        *kind = "EEPROM";
    } else {
        return false;
    }
    return true;
}

bool load_save_file(gba::GbaSave& save, const std::string& path, bool quiet) {
    std::uint64_t memory_size = 0;
    const char* kind = nullptr;
    if (save.sram_enabled) {
        memory_size = save.sram_size;
        kind = "SRAM";
    } else if (save.flash_enabled) {
        memory_size = save.flash_size;
        kind = "flash";
    } else if (save.eeprom_enabled) {
        memory_size = save.eeprom_size;
        kind = "EEPROM";
    } else {
        return true;
    }
    // Only a save that is not there at all counts as none. A path that
    // cannot be examined (a link loop, a folder that refuses a look) is an
    // error: taking it for "no save" would replace the player's save with
    // blank memory at the first flush.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        const int e = errno;
        std::fprintf(stderr, "[halvex:runtime] could not examine save file %s: %s\n", path.c_str(),
                     e == ELOOP ? "symbolic link loop (too many levels of links)" : std::strerror(e));
        return false;
    }
    std::vector<std::uint8_t> bytes;
    std::int64_t size = -1;
    std::string detail;
    const ReadStatus status = read_file_bounded(path, memory_size, &bytes, &size, &detail);
    if (status == ReadStatus::too_large) {
        std::fprintf(stderr, "[halvex:runtime] save file too large: %s (%zu bytes, %s is %zu bytes)\n",
                     path.c_str(), static_cast<std::size_t>(size), kind,
                     static_cast<std::size_t>(memory_size));
        return false;
    }
    if (status != ReadStatus::ok) {
        const char* what = status == ReadStatus::open_failed   ? "could not open "
                           : status == ReadStatus::size_failed ? "could not stat "
                                                               : "could not read ";
        std::fprintf(stderr, "[halvex:runtime] %s%s%s\n", what, path.c_str(), detail.c_str());
        return false;
    }
    bool loaded = false;
    if (save.sram_enabled) {
        loaded = save.load_sram_bytes(bytes.data(), bytes.size());
    } else if (save.flash_enabled) {
        loaded = save.load_flash_bytes(bytes.data(), bytes.size());
    } else {
        loaded = save.load_eeprom_bytes(bytes.data(), bytes.size());
    }
    if (!loaded) {
        const char* name = save.sram_enabled    ? "SRAM save"
                           : save.flash_enabled ? "flash save"
                                                : "EEPROM save";
        std::fprintf(stderr, "[halvex:runtime] failed to load %s %s\n", name, path.c_str());
        return false;
    }
    if (!quiet) {
        std::printf("save_loaded path=\"%s\" size=%zu/%zu\n", path.c_str(), bytes.size(),
                    static_cast<std::size_t>(memory_size));
    }
    return true;
}

bool SaveFlusher::flush() {
    std::vector<std::uint8_t> image;
    const char* kind = nullptr;
    if (path_.empty() || !save_.dirty || !save_memory_image(save_, &image, &kind)) return true;

    std::string error;
    const fs::path folder = fs::path(path_).parent_path();
    std::error_code ec;
    if (!folder.empty() && !fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) error = "could not create save directory " + folder.string() + ": " + ec.message();
    }
    // The temporary is made exclusively beside the save (a link planted at
    // "<save>.tmp" is removed, never followed); a save path that is a link
    // is written through to the file it names.
    platform::ReplacingFile out;
    if (error.empty() && !out.open(path_, false)) error = "could not open save file for write " + out.error();
    if (error.empty() && !image.empty()) {
        errno = 0;
        if (std::fwrite(image.data(), 1, image.size(), out.file()) != image.size()) {
            // A full disk (ENOSPC), a file-size limit (EFBIG), a failing
            // device (EIO): the partial temporary goes with `out`, the old
            // save stays.
            const int e = errno != 0 ? errno : EIO;
            error = "could not write save file " + out.written_path() + ": " + std::strerror(e);
        }
    }
    if (!error.empty()) {
        std::fprintf(stderr, "[halvex:runtime] %s\n", error.c_str());
        return false;
    }
    // The bytes reach the device before the rename makes them the save: a
    // crash or power loss then leaves the old save or the new one. The old
    // save is never removed to make room: when the rename fails it stays
    // whole, and the new image stays in the temporary for the next attempt.
    if (!out.commit(true, true)) {
        const bool renaming = out.error().rfind("rename ", 0) == 0;
        std::fprintf(stderr,
                     renaming ? "[halvex:runtime] save rename failed: %s\n"
                              : "[halvex:runtime] could not write save file %s\n",
                     out.error().c_str());
        return false;
    }
    save_.dirty = false;
    if (!quiet_) {
        // At once: a tool watching the session learns of the save as it lands.
        std::printf("save_flushed path=\"%s\" size=%zu\n", path_.c_str(), image.size());
        std::fflush(stdout);
    }
    return true;
}

}  // namespace halvex
