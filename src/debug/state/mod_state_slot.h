#pragma once
// Mod-state slot files: state a mod keeps beside the save states, one file
// per slot in a directory the caller chooses, named after a canonical slot
// key. A write replaces the file atomically and keeps the previous version
// as a backup; a read falls back to the backup when the current file is
// missing or damaged.
//
// Slot K in directory D: D/K.mods (current), D/K.tmp (a version being
// written, never read), D/K.bak (the previous version).
//
// File, little-endian: "GBAMODS1", u32 format 1, u32 identity length I
// (at most 256), u32 payload length n (at most 16 MiB), u32 CRC-32, the
// identity bytes, the payload; exactly 24 + I + n bytes. The CRC is the
// standard reflected CRC-32 of the whole image with the CRC field zero.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace halvex::debug {

inline constexpr std::size_t kModSlotKeyMaxLength = 48;
inline constexpr std::uint32_t kModSlotMaxIdentityBytes = 256;
inline constexpr std::uint32_t kModSlotMaxPayloadBytes = 16 * 1024 * 1024;
inline constexpr std::size_t kModSlotHeaderBytes = 24;

// 1 to 48 ASCII letters, digits, '-' and '_', the first a letter or digit;
// upper case folds to lower case. The canonical key names the files.
bool canonical_mod_slot_key(const std::string& raw, std::string* key, std::string* err);

bool write_mod_state_slot(const std::filesystem::path& dir, const std::string& slot,
                          const std::string& identity, const std::vector<std::uint8_t>& payload,
                          std::string* err);
// On success replaces *payload; on failure leaves it untouched. Succeeds only
// when the stored identity equals `identity`.
bool read_mod_state_slot(const std::filesystem::path& dir, const std::string& slot,
                         const std::string& identity, std::vector<std::uint8_t>* payload, std::string* err);

}  // namespace halvex::debug
