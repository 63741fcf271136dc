#pragma once
// The game's save file: the raw image of the cartridge's backup memory
// (SRAM, Flash or EEPROM bytes, no header), loaded when the session starts
// and written back while it runs and when it ends.
//
// A flush never leaves a partial save and never loses the old one: the image
// goes to "<save>.tmp", is forced to the storage device, and only then is
// renamed over the save (one atomic step; the old file stays until the new
// one replaces it whole). When the rename fails the old save stays as it was
// and the new image stays in "<save>.tmp"; the dirty flag stays set, so the
// next flush tries again.

#include <cstdint>
#include <string>
#include <vector>

namespace gba {
class GbaSave;
}  // namespace gba

namespace halvex {

// `path` with its extension replaced by `extension` (which starts with a
// dot), or with it appended when the file name has none.
std::string replace_extension(const std::string& path, const std::string& extension);

// The bytes of the enabled backup memory (SRAM, else Flash, else EEPROM) and
// its kind's name; false when none is enabled.
bool save_memory_image(const gba::GbaSave& save, std::vector<std::uint8_t>* image, const char** kind);

// Loads the save file at set-up into the configured backup memory. A missing
// file is no error (the memory stays blank, 0xFF). Failures print their
// message ("[halvex:runtime] ...") and return false: an unreadable file, one
// longer than the memory, or bytes the memory refuses. Unless quiet, a
// "save_loaded" line reports the sizes.
bool load_save_file(gba::GbaSave& save, const std::string& path, bool quiet);

class SaveFlusher {
public:
    SaveFlusher(gba::GbaSave& save, std::string path, bool quiet)
        : save_(save), path_(std::move(path)), quiet_(quiet) {}

    // Writes the save when the backup memory is dirty (nothing to do: true).
    // False after a reported failure; the dirty flag then stays set.
    bool flush();

    const std::string& path() const { return path_; }

private:
    gba::GbaSave& save_;
    std::string path_;
    bool quiet_;
};

}  // namespace halvex
