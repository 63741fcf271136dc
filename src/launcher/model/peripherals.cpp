#include "launcher/model/peripherals.h"

#include <cstring>

#include "launcher/model/model_text.h"

using namespace halvex::launcher;

namespace {

bool psx_profile(const LauncherModel& m) {
    return m.profile != nullptr && std::strcmp(m.profile->id, "psx") == 0;
}

int clamp_int(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

extern "C" {

int launcher_model_pak_ports(LauncherModel* model) {
    if (model == nullptr) return 0;
    int n = clamp_int(model->player_count, 1, LAUNCHER_MAX_PLAYERS);
    if (psx_profile(*model) && model->player_count > 2 && !model->settings.multitap) n = 2;
    if (model->profile == nullptr || !model->profile->tpak_per_player)
        n = n < model->pak_port_count ? n : model->pak_port_count;
    return clamp_int(n, 0, LAUNCHER_PAK_PORTS);
}

void lm_inspect_tpak(LauncherModel* model, int port) {
    if (model == nullptr || port < 0 || port >= LAUNCHER_PAK_PORTS) return;
    std::memset(&model->tpak_info[port], 0, sizeof model->tpak_info[port]);
    model->tpak_inspected[port] = 0;
    const char* rom = model->settings.tpak_rom[port];
    if (model->tpak_inspect_cb == nullptr || rom[0] == '\0') return;
    const char* save = model->settings.tpak_save[port][0] ? model->settings.tpak_save[port] : nullptr;
    TpakInfo record{};
    if (!model->tpak_inspect_cb(rom, save, &record)) return;
    model->tpak_info[port] = record;
    model->tpak_inspected[port] = 1;
}

void lm_inspect_memcard(LauncherModel* model, int slot) {
    if (model == nullptr || slot < 0 || slot >= LAUNCHER_MEMCARD_SLOTS) return;
    const char* path = model->settings.memcard_path[slot];
    if (model->memcard_inspect_cb == nullptr || path[0] == '\0') return;
    MemcardInspection answer{};
    if (!model->memcard_inspect_cb(path, &answer)) return;
    uint16_t used = 0;
    for (int block = 0; block < 15; ++block)
        if (answer.block_used[block]) used = static_cast<uint16_t>(used | (1u << block));
    model->memcard_status[slot] = used;
    model->memcard_inspected[slot] = 1;
    model->memcard_ok[slot] = answer.valid != 0 ? 1 : 0;
}

}  // extern "C"
