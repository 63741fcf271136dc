/*
 * Makes a path the model's current ROM or disc image and derives what the launcher knows about it.
 * launcher_model_set_rom resets the results of the previous file, measures and checks the new one,
 * brings the disc slots and disc details into line, and last decides whether to offer the MSU-1
 * patch, which depends on the CRC-32 result. The match flags it leaves are combined by
 * rom_checks_matched, on which launcher_model_rom_verified and the patch code rely. A ".sbi" path
 * takes another route: a callback joins it with the loaded disc, and the resulting path is chosen
 * instead.
 */
#include "launcher/model/rom_select.h"

#include <cstdio>
#include <cstring>

#include "common/hex.h"
#include "common/title_check.h"
#include "launcher/model/model_files.h"
#include "launcher/model/model_text.h"
#include "launcher/model/rom_digest.h"
#include "platform/file_reader.h"
#include "platform/regular_file.h"

namespace halvex::launcher {
namespace {

bool has_sbi_extension(const char* path) {
    const size_t n = std::strlen(path);
    // The length test comes first because path + n - 4 would point before the start of a shorter
    // string.
    return n >= 4 && equal_ignoring_case(path + n - 4, ".sbi");
}

// A listed digest matches only when it is exactly 40 hexadecimal digits
// equal to ours without regard to case.
bool sha1_listed(const LauncherModel& m, const char* hex) {
    if (m.rom_expected_sha1 == nullptr) return false;
    for (uint64_t i = 0; i < m.rom_expected_sha1_count; ++i) {
        const char* listed = m.rom_expected_sha1[i];
        if (listed != nullptr && std::strlen(listed) == 40 && equal_ignoring_case(listed, hex)) return true;
    }
    return false;
}

// Unlike the SHA-1 list, which holds hexadecimal text, this one holds raw digests of 32 bytes.
bool sha256_listed(const LauncherModel& m, const common::Sha256Digest& digest) {
    if (m.rom_expected_sha256 == nullptr) return false;
    for (uint64_t i = 0; i < m.rom_expected_sha256_count; ++i)
        if (std::memcmp(m.rom_expected_sha256[i], digest.bytes.data(), 32) == 0) return true;
    return false;
}

void write_size_text(LauncherModel& m, uint64_t size) {
    // The text stays empty for size 0, and launcher_model_set_rom then shows "--".
    if (size == 0) return;
    // One Mbit is 131072 bytes, hence the shift by 17: 3145728 bytes read "3.00 MB (24 Mbit)". The
    // shift drops a remainder, so 512 extra header bytes do not change the Mbit figure.
    std::snprintf(m.rom_size_text, sizeof m.rom_size_text, "%.2f MB (%ld Mbit)",
                  static_cast<double>(size) / 1048576.0, static_cast<long>(size >> 17));
}

common::TitleRule title_rule_of(const LauncherModel& m) {
    return {m.rom_game_code, m.rom_exact_size, m.subtitle != nullptr ? m.subtitle : ""};
}

// The title's rule on the file's size and header, the one the game applies
// before it looks at the digest; why it fails goes to the panel's error line.
void judge_title(LauncherModel& m, const RomDigests& digests) {
    // Without a game code there is no rule to apply, and rom_title_match keeps the 1 that
    // launcher_model_set_rom gave it.
    if (m.rom_game_code == nullptr) return;
    const common::RomVerdict verdict =
        common::judge_title_rom(title_rule_of(m), digests.file_size, digests.head, digests.head_length);
    m.rom_title_match = verdict.ok() ? 1 : 0;
    if (!verdict.ok()) copy_text(m.setup_error, verdict.message.c_str());
}

// A chosen file that gives no bytes (a folder, a named pipe, no permission):
// the title's rule says what is wrong with it.
void judge_unreadable(LauncherModel& m) {
    if (m.rom_game_code == nullptr) return;
    platform::OpenFailure failure;
    // Opened only to learn why it fails. Should it open after all, the general reason below is
    // used.
    std::FILE* f = platform::open_regular_file(m.rom_path, false, &failure);
    if (f != nullptr) {
        std::fclose(f);
        failure.reason = "cannot be read";
    }
    copy_text(m.setup_error,
              common::unreadable_title_rom(title_rule_of(m), m.rom_path, failure.reason).message.c_str());
}

// Size text and ROM checks of the loaded file. Disc images are only
// measured, never read.
void describe_rom(LauncherModel& m) {
    // The match flags keep the zeros set by launcher_model_set_rom, since no digest is computed
    // for a disc.
    if (disc_profile(m)) {
        platform::FileReader file;
        if (file.open(m.rom_path)) {
            const std::int64_t size = file.size();
            if (size > 0) write_size_text(m, static_cast<uint64_t>(size));
        }
        return;
    }
    RomDigests digests;
    const bool read = digest_rom_file(m.rom_path, digests);
    // A file that could be measured shows its size even when it cannot be read.
    write_size_text(m, digests.file_size);
    if (!read) return;
    judge_title(m, digests);
    // The flag stays 0 when the title has no CRC-32 check. rom_checks_matched then ignores it, but
    // the MSU-1 offer requires it to be 1.
    m.rom_crc32_match = (m.rom_crc32_check && digests.crc32 == m.rom_expected_crc32) ? 1 : 0;
    m.rom_sha256_match = sha256_listed(m, digests.sha256) ? 1 : 0;
    if (m.rom_expected_sha1_count > 0 && m.rom_expected_sha1 != nullptr) {
        // The hexadecimal text is written only for a title that lists SHA-1 digests;
        // launcher_model_prepare_rom_patch needs it for the cache name.
        common::hex_lower(digests.sha1.bytes.data(), digests.sha1.bytes.size(), m.rom_sha1_hex);
        m.rom_sha1_match = sha1_listed(m, m.rom_sha1_hex) ? 1 : 0;
    }
}

// Used when neither callback gives an answer: the disc counts as identified and accepted, with the
// title's subtitle as its region if there is one.
void default_disc_info(LauncherModel& m) {
    DiscInfo& info = m.disc_info;
    copy_text(info.serial, "ZQRS-60813");
    copy_text(info.region, empty_text(m.subtitle) ? "NTSC-U" : m.subtitle);
    info.identified = 1;
    info.accepted = 1;
}

// Asks the model's callback first, then the profile's, and falls back to default_disc_info. The
// profile's callback is asked even with no disc loaded; if it declines then, the details stay
// zero.
void inspect_disc(LauncherModel& m) {
    std::memset(&m.disc_info, 0, sizeof m.disc_info);
    if (m.rom_loaded && m.disc_inspect_cb != nullptr) {
        // The callback fills a local copy, so whatever it writes before declining does not reach
        // the model.
        DiscInfo answer{};
        if (m.disc_inspect_cb(m.rom_path, &answer)) {
            DiscInfo& info = m.disc_info;
            copy_text(info.serial, sizeof info.serial, answer.serial);
            copy_text(info.region, sizeof info.region, answer.region);
            info.identified = answer.identified ? 1 : 0;
            info.accepted = answer.accepted;
            info.aux = answer.aux;
            info.netplay_ok = answer.netplay_ok;
            copy_text(info.name, sizeof info.name, answer.name);
            copy_text(info.message, sizeof info.message, answer.message);
            info.info_aux = answer.info_aux;
            return;
        }
    }
    if (m.profile != nullptr && m.profile->disc_id_cb != nullptr && m.profile->disc_id_cb(&m, &m.disc_info))
        return;
    // Cleared again because a profile callback that declined may already have written some fields.
    std::memset(&m.disc_info, 0, sizeof m.disc_info);
    if (m.rom_loaded) default_disc_info(m);
}

// Finds the slot the new path belongs to, or stores it into the selected one.
void follow_discs(LauncherModel& m) {
    if (m.discs == nullptr || m.disc_count <= 0) {
        m.disc_selected = -1;
        return;
    }
    // Ensures a valid index, since the selected slot may be written below and its number is read
    // at the end.
    if (m.disc_selected < 0 || m.disc_selected >= m.disc_count) m.disc_selected = 0;
    if (m.rom_loaded) {
        char stem[128];
        const size_t stem_length = lm_path_stem(m.rom_path, stem);
        int match = -1;
        for (int i = 0; i < m.disc_count && match < 0; ++i) {
            const char* slot = launcher_model_disc_path(&m, i);
            if (slot[0] == '\0') continue;
            if (std::strcmp(slot, m.rom_path) == 0) {
                match = i;
                break;
            }
            char slot_stem[128];
            // Slots are tried in order and the first to match by full path or by stem wins. Empty
            // stems do not count as equal.
            if (stem_length > 0 && lm_path_stem(slot, slot_stem) > 0 && std::strcmp(stem, slot_stem) == 0)
                match = i;
        }
        if (match >= 0) {
            m.disc_selected = match;
        } else {
            copy_text(m.disc_path[m.disc_selected], m.rom_path);
        }
    }
    // Runs whether or not a ROM is loaded, so the stored disc number follows the selected slot.
    m.settings.disc_number = launcher_model_disc_number(&m, m.disc_selected);
}

}  // namespace

// The title's rule on size and header does not count here: a title with that rule alone has no
// configured checks and is not reported as verified.
bool rom_checks_configured(const LauncherModel& m) {
    return m.rom_crc32_check || m.rom_expected_sha256_count > 0 || m.rom_expected_sha1_count > 0;
}

// Every check the title configures must pass; a title with both a CRC-32 and a SHA-1 list needs
// both. With nothing configured the result is true, which is why callers also ask
// rom_checks_configured.
bool rom_checks_matched(const LauncherModel& m) {
    if (m.rom_game_code != nullptr && !m.rom_title_match) return false;
    if (m.rom_crc32_check && !m.rom_crc32_match) return false;
    if (m.rom_expected_sha256_count > 0 && !m.rom_sha256_match) return false;
    if (m.rom_expected_sha1_count > 0 && !m.rom_sha1_match) return false;
    return true;
}

bool disc_profile(const LauncherModel& m) {
    return m.profile != nullptr && m.profile->disc_media == 1;
}

}  // namespace halvex::launcher

using namespace halvex::launcher;

extern "C" {

uint8_t launcher_model_set_rom(LauncherModel* model, const char* path) {
    if (model == nullptr) return 0;
    LauncherModel& m = *model;
    if (path == nullptr) path = "";

    // A subchannel file is not loaded itself. If no disc is loaded or the callback fails, the
    // current disc stays chosen and only the error line changes.
    if (has_sbi_extension(path)) {
        clear_text(m.setup_error);
        if (!m.rom_loaded || m.sbi_cb == nullptr) {
            copy_text(m.setup_error, kSbiNeedsDiscMessage);
            return m.msu1_patch_offered;
        }
        char combined[512] = {};
        if (!m.sbi_cb(m.rom_path, path, combined, sizeof combined, m.setup_error, sizeof m.setup_error))
            return m.msu1_patch_offered;
        // The callback writes both buffers, so they are terminated here before being read as
        // strings.
        m.setup_error[sizeof m.setup_error - 1] = '\0';
        combined[sizeof combined - 1] = '\0';
        // A combination that is again a subchannel file would never end.
        if (has_sbi_extension(combined)) return m.msu1_patch_offered;
        return launcher_model_set_rom(model, combined);
    }

    clear_text(m.setup_error);
    // An empty or null path unloads the current ROM.
    m.rom_loaded = path[0] != '\0';
    copy_text(m.rom_path, m.rom_loaded ? path : "");
    clear_text(m.patched_rom);
    clear_text(m.patched_rom_sha1);

    copy_text(m.rom_name, m.rom_loaded ? file_name_part(m.rom_path) : "(none)");
    clear_text(m.rom_size_text);
    clear_text(m.rom_sha1_hex);
    m.rom_crc32_match = 0;
    m.rom_sha256_match = 0;
    m.rom_sha1_match = 0;
    m.rom_title_match = m.rom_game_code == nullptr ? 1 : 0;

    // An unreadable disc image gets no message here, because judge_unreadable applies the
    // cartridge rule.
    if (m.rom_loaded && lm_file_readable(m.rom_path))
        describe_rom(m);
    else if (m.rom_loaded && !disc_profile(m))
        judge_unreadable(m);
    if (m.rom_size_text[0] == '\0') copy_text(m.rom_size_text, "--");

    follow_discs(m);
    // Comes after follow_discs so that a profile callback, which receives the whole model, sees
    // the slot selection already updated.
    if (disc_profile(m)) inspect_disc(m);

    // Has to follow describe_rom, which sets the CRC-32 match. An offer already applied or skipped
    // is not made again.
    m.msu1_patch_offered = (m.msu1_offered && !empty_text(m.msu1_patch_path) && m.rom_loaded &&
                            m.rom_crc32_match && !m.msu1_patch_done)
                               ? 1
                               : 0;
    return m.msu1_patch_offered;
}

char* launcher_model_rom_path(LauncherModel* model) {
    return model == nullptr ? nullptr : model->rom_path;
}

const char* launcher_model_effective_rom_path(LauncherModel* model) {
    if (model == nullptr) return "";
    // Both pointers lead into the model, so the text changes when another ROM is chosen or a patch
    // is prepared.
    return model->patched_rom[0] ? model->patched_rom : model->rom_path;
}

int launcher_model_rom_verified(LauncherModel* model) {
    if (model == nullptr || !model->rom_loaded) return 0;
    return rom_checks_configured(*model) && rom_checks_matched(*model) ? 1 : 0;
}

}  // extern "C"
