/*
 * Keeps the per-slot and per-port peripheral settings of a LauncherModel together with what the
 * inspector callbacks answered about their files. A path setter stores the path, drops the old
 * answer and asks the inspector again, so the inspected flag belongs to the current path. The
 * multitap setting feeds the visible player count, which in turn limits the pak ports that the
 * Transfer Pak operations accept.
 */
#include "launcher/model/peripherals.h"

#include <cstring>

#include "launcher/memcard/memcard_format.h"
#include "launcher/model/model_text.h"
#include "launcher/model/op_helpers.h"

using namespace halvex::launcher;

namespace {

// Shown for a card nobody can inspect, so the page draws a plausible card.
constexpr uint16_t kIllustratedBlocks[LAUNCHER_MEMCARD_SLOTS] = {0x25, 0x09};

bool valid_slot(const LauncherModel* m, int slot) {
    return m != nullptr && slot >= 0 && slot < LAUNCHER_MEMCARD_SLOTS;
}

bool usable_port(LauncherModel* m, int port) {
    return m != nullptr && port >= 0 && port < launcher_model_pak_ports(m);
}

bool multitap_available(const LauncherModel& m) {
    return m.player_count > 2 && psx_profile(m);
}

// Excluded is a title that offers no analog pads and also has default_pad_mode 2; either condition
// alone leaves the option available.
bool multitap_analog_available(const LauncherModel& m) {
    return multitap_available(m) && !(!m.analog_pads_offered && m.default_pad_mode == 2);
}

}  // namespace

extern "C" {

void launcher_model_set_memcard_path(LauncherModel* model, int slot, const char* path) {
    if (!valid_slot(model, slot)) return;
    copy_text(model->settings.memcard_path[slot], path);
    // The flags are cleared before the inspection because lm_inspect_memcard returns without
    // touching them when there is no inspector, the path is empty or the card is refused.
    model->memcard_fresh[slot] = 0;
    model->memcard_inspected[slot] = 0;
    model->memcard_ok[slot] = 0;
    lm_inspect_memcard(model, slot);
}

void launcher_model_new_memcard(LauncherModel* model, int slot, const char* path) {
    if (!valid_slot(model, slot) || empty_text(path)) return;
    if (sornet_memcard_format_file(path) != 0) return;
    launcher_model_set_memcard_path(model, slot, path);
    // Set last, since launcher_model_set_memcard_path clears the flag.
    model->memcard_fresh[slot] = 1;
}

void launcher_model_toggle_memcard(LauncherModel* model, int slot) {
    if (valid_slot(model, slot))
        model->settings.memcard_enabled[slot] = toggled(model->settings.memcard_enabled[slot]);
}

// The order of the tests is the precedence: bits from an inspection win even over the fresh mark,
// and the probe callback is asked only in a title without an inspector.
uint16_t launcher_model_memcard_blocks_used(LauncherModel* model, int slot) {
    if (!valid_slot(model, slot)) return 0;
    if (model->memcard_inspected[slot]) return model->memcard_status[slot];
    if (model->memcard_fresh[slot]) return 0;
    // An inspector that did not accept the card: nothing is known to be used.
    if (model->memcard_inspect_cb != nullptr) return 0;
    if (model->profile != nullptr && model->profile->memcard_probe_cb != nullptr)
        return model->profile->memcard_probe_cb(model, slot) ? model->memcard_status[slot] : 0;
    return kIllustratedBlocks[slot];
}

void lm_inspect_memcard(LauncherModel* model, int slot) {
    if (!valid_slot(model, slot)) return;
    const char* path = model->settings.memcard_path[slot];
    // Leaving here or on a refusal keeps the slot's flags as they were, so a caller with a new
    // path has to clear them first.
    if (model->memcard_inspect_cb == nullptr || path[0] == '\0') return;
    MemcardInspection answer{};
    if (!model->memcard_inspect_cb(path, &answer)) return;
    uint16_t used = 0;
    // Folds the 15 answers into a mask: blocks 0 and 3 in use give 1 | 8 = 0x09. Bit 15 stays 0.
    for (int block = 0; block < 15; ++block)
        if (answer.block_used[block]) used = static_cast<uint16_t>(used | (1u << block));
    model->memcard_status[slot] = used;
    model->memcard_inspected[slot] = 1;
    model->memcard_ok[slot] = answer.valid != 0 ? 1 : 0;
}

int launcher_model_multitap_available(LauncherModel* model) {
    return (model != nullptr && multitap_available(*model)) ? 1 : 0;
}

int launcher_model_multitap_enabled(LauncherModel* model) {
    return (model != nullptr && multitap_available(*model) && model->settings.multitap != 0) ? 1 : 0;
}

void launcher_model_toggle_multitap(LauncherModel* model) {
    if (model == nullptr || !multitap_available(*model)) return;
    model->settings.multitap = toggled(model->settings.multitap);
    // Counted after the toggle. With four players and the multitap just switched off, visible is 2
    // and a config_player of 3 becomes 1, the last zero-based seat.
    const int visible = launcher_model_visible_player_count(model);
    if (model->config_player >= visible) model->config_player = visible - 1;
}

int launcher_model_visible_player_count(LauncherModel* model) {
    if (model == nullptr) return 1;
    // Tested before the clamp: a PlayStation title for five players gives 2 with the multitap off
    // and 5 with it on, while a player_count of 0 ends as 1.
    if (psx_profile(*model) && model->player_count > 2 && !model->settings.multitap) return 2;
    return clamp_int(model->player_count, 1, LAUNCHER_MAX_PLAYERS);
}

int launcher_model_multitap_analog_available(LauncherModel* model) {
    return (model != nullptr && multitap_analog_available(*model)) ? 1 : 0;
}

int launcher_model_multitap_analog_enabled(LauncherModel* model) {
    return (model != nullptr && multitap_analog_available(*model) && model->settings.multitap_analog != 0)
               ? 1
               : 0;
}

void launcher_model_toggle_multitap_analog(LauncherModel* model) {
    if (model != nullptr && multitap_analog_available(*model))
        model->settings.multitap_analog = toggled(model->settings.multitap_analog);
}

int launcher_model_virtual_stylus_available(LauncherModel* model) {
    return (model != nullptr && model->virtual_stylus_offered) ? 1 : 0;
}

int launcher_model_virtual_stylus_enabled(LauncherModel* model) {
    return (model != nullptr && model->virtual_stylus_offered && model->settings.virtual_stylus >= 0) ? 1 : 0;
}

void launcher_model_toggle_virtual_stylus(LauncherModel* model) {
    if (model == nullptr || !model->virtual_stylus_offered) return;
    // Writes 1 or -1 but not 0, so a first toggle from the unset 0, which counts as on, gives -1.
    model->settings.virtual_stylus = model->settings.virtual_stylus >= 0 ? -1 : 1;
}

int launcher_model_pak_ports(LauncherModel* model) {
    if (model == nullptr) return 0;
    int n = launcher_model_visible_player_count(model);
    // Four visible players and a pak_port_count of 2 give 2 ports, or 4 when the profile sets
    // tpak_per_player. The clamp below turns a negative count into 0.
    if (model->profile == nullptr || !model->profile->tpak_per_player)
        n = n < model->pak_port_count ? n : model->pak_port_count;
    return clamp_int(n, 0, LAUNCHER_PAK_PORTS);
}

void launcher_model_set_tpak_rom(LauncherModel* model, int port, const char* path) {
    if (!usable_port(model, port)) return;
    copy_text(model->settings.tpak_rom[port], path);
    // Tests the stored copy, so a null path counts as empty. An empty path leaves tpak_enabled
    // alone: a port forced on with 1 stays on without a ROM.
    if (model->settings.tpak_rom[port][0] != '\0') model->settings.tpak_enabled[port] = 1;
    lm_inspect_tpak(model, port);
}

void launcher_model_set_tpak_save(LauncherModel* model, int port, const char* path) {
    if (!usable_port(model, port)) return;
    copy_text(model->settings.tpak_save[port], path);
    lm_inspect_tpak(model, port);
}

void launcher_model_clear_tpak(LauncherModel* model, int port) {
    if (!usable_port(model, port)) return;
    clear_text(model->settings.tpak_rom[port]);
    clear_text(model->settings.tpak_save[port]);
    model->settings.tpak_enabled[port] = 0;
    lm_inspect_tpak(model, port);
}

int launcher_model_tpak_enabled(LauncherModel* model, int port) {
    if (!usable_port(model, port)) return 0;
    const int32_t state = model->settings.tpak_enabled[port];
    if (state != 0) return state > 0 ? 1 : 0;
    return model->settings.tpak_rom[port][0] != '\0' ? 1 : 0;
}

void launcher_model_toggle_tpak(LauncherModel* model, int port) {
    if (!usable_port(model, port)) return;
    model->settings.tpak_enabled[port] = launcher_model_tpak_enabled(model, port) ? -1 : 1;
}

void lm_inspect_tpak(LauncherModel* model, int port) {
    // Checked against the array size and not the usable ports, so a port hidden by the player
    // count can still be inspected.
    if (model == nullptr || port < 0 || port >= LAUNCHER_PAK_PORTS) return;
    std::memset(&model->tpak_info[port], 0, sizeof model->tpak_info[port]);
    model->tpak_inspected[port] = 0;
    const char* rom = model->settings.tpak_rom[port];
    if (model->tpak_inspect_cb == nullptr || rom[0] == '\0') return;
    const char* save = model->settings.tpak_save[port][0] ? model->settings.tpak_save[port] : nullptr;
    // The callback fills a local record, so a refused inspection leaves tpak_info zeroed whatever
    // was written before the refusal.
    TpakInfo record{};
    if (!model->tpak_inspect_cb(rom, save, &record)) return;
    model->tpak_info[port] = record;
    model->tpak_inspected[port] = 1;
}

}  // extern "C"
