/*
 * Builds the constant description of each supported console: its buttons, file patterns, page
 * panels, player limit and picker texts. The tables come first; base_profile fills in the common
 * values, a maker per console (one shared by the two Game Boy profiles) overrides what differs,
 * and the exported objects at the end hold the results. Profiles point into the tables and do not
 * copy them, so the tables need static lifetime. Positions in several tables are stored in player
 * settings, which makes their order part of the saved format.
 */
#include "launcher/model/system_profile.h"

namespace {

// Button rows of the consoles. Each index is the button's row in the
// console's binding store, which is its position in this list.
constexpr SystemProfileButton kGbaButtons[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},
    {"B", 5},  {"L", 6},    {"R", 7},    {"Start", 8}, {"Select", 9},
};
// The default set from base_profile, kept by the profiles that name no buttons of their own. Rows
// differ between consoles: L is row 8 here but row 6 in kGbaButtons, so a row number means nothing
// without its profile.
constexpr SystemProfileButton kTwelveButtons[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},      {"B", 5},
    {"X", 6},  {"Y", 7},    {"L", 8},    {"R", 9},     {"Start", 10}, {"Select", 11},
};
constexpr SystemProfileButton kEightButtons[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4}, {"B", 5}, {"Start", 6}, {"Select", 7},
};
// The first eight rows, Up to Start, form the smaller pad and X, Y, Z and Mode follow. That order
// lets the 8 and 12 in kGenesisPadModes both count from row 0; moving Start behind X would break
// the first.
constexpr SystemProfileButton kGenesisButtons[] = {
    {"Up", 0}, {"Down", 1},  {"Left", 2}, {"Right", 3}, {"A", 4},  {"B", 5},
    {"C", 6},  {"Start", 7}, {"X", 8},    {"Y", 9},     {"Z", 10}, {"Mode", 11},
};
constexpr SystemProfileButton kN64Buttons[] = {
    {"A", 0},           {"B", 1},           {"Z", 2},
    {"Start", 3},       {"D-Up", 4},        {"D-Down", 5},
    {"D-Left", 6},      {"D-Right", 7},     {"L", 8},
    {"R", 9},           {"C-Up", 10},       {"C-Down", 11},
    {"C-Left", 12},     {"C-Right", 13},    {"Stick Up", 14},
    {"Stick Down", 15}, {"Stick Left", 16}, {"Stick Right", 17},
};
// The 24 rows, 0 to 23, use up LAUNCHER_MAX_BUTTONS, the size of the binding arrays in the
// settings; a further row needs that limit raised first.
constexpr SystemProfileButton kPsxButtons[] = {
    {"Up", 0},       {"Down", 1},      {"Left", 2},   {"Right", 3},    {"Triangle", 4}, {"Circle", 5},
    {"Cross", 6},    {"Square", 7},    {"L1", 8},     {"L2", 9},       {"R1", 10},      {"R2", 11},
    {"L3", 12},      {"R3", 13},       {"Start", 14}, {"Select", 15},  {"LS Up", 16},   {"LS Down", 17},
    {"LS Left", 18}, {"LS Right", 19}, {"RS Up", 20}, {"RS Down", 21}, {"RS Left", 22}, {"RS Right", 23},
};

constexpr SystemProfilePadMode kGenesisPadModes[] = {{0, "3-Button", 8}, {1, "6-Button", 12}};

// LauncherSettings::screen_kind stores a position in the profile's list: 2 is "Frontlit" here and
// "Game Boy Light" in the next one. Append new kinds at the end, or saved choices change their
// meaning.
constexpr const char* kGbaScreenKinds[] = {"Raw", "Unlit", "Frontlit", "Backlit", "Classic"};
constexpr const char* kGbScreenKinds[] = {
    "DMG",
    "Game Boy Pocket",
    "Game Boy Light",
    "Black & White",
    "Amber (Phosphor)",
    "Super Game Boy",
    "Super Game Boy (No Border)",
};

// An extension does not identify a console: "*.bin" is also listed for the PlayStation and the
// Genesis.
constexpr const char* kGbaPatterns[] = {"*.gba", "*.agb", "*.bin"};
constexpr const char* kSnesPatterns[] = {"*.sfc", "*.smc", "*.fig", "*.swc"};
// "*.sbi" is listed although it is no disc image, because launcher_model_set_rom also takes a
// subchannel file for the current disc.
constexpr const char* kPsxPatterns[] = {"*.cue", "*.bin", "*.car", "*.sbi", "*.chd"};
constexpr const char* kN64Patterns[] = {"*.z64", "*.n64", "*.v64"};
constexpr const char* kNesPatterns[] = {"*.nes"};
constexpr const char* kGenesisPatterns[] = {"*.bin", "*.md", "*.gen", "*.smd"};
constexpr const char* kGbPatterns[] = {"*.gb", "*.gbc"};
constexpr const char* kGbcPatterns[] = {"*.gbc", "*.gb"};
constexpr const char* kNdsPatterns[] = {"*.nds", "*.srl"};

// The panel ids of each page, per console (the user interface's panel
// registry knows what each id draws).
constexpr const char* kPanelsDashboardCommon[] = {"game", "controller", nullptr};
// Panel lists carry no count, unlike the button and pattern tables; the closing nullptr is what
// marks their end, so keep it last when adding an id.
constexpr const char* kPanelsDashboardNds[] = {"game", "controller", "identity", nullptr};
constexpr const char* kPanelsDashboardN64[] = {"game", "controller", "tpak", nullptr};
constexpr const char* kPanelsDashboardPsx[] = {"game", "controller", "save", nullptr};
// The default settings page, which the Virtual Boy and Master System profiles keep. Several lists
// below are equal in content but separate, so that changing one console's page leaves the others
// alone.
constexpr const char* kPanelsSettingsStub[] = {"video", "audio", "hotkeys", nullptr};
constexpr const char* kPanelsSettingsNds[] = {"video", "audio", "input", nullptr};
constexpr const char* kPanelsSettingsGb[] = {"video", "audio", nullptr};
constexpr const char* kPanelsSettingsGenesis[] = {"video", "audio", nullptr};
constexpr const char* kPanelsSettingsNes[] = {"video", "audio", nullptr};
constexpr const char* kPanelsSettingsN64[] = {"video", "audio", nullptr};
constexpr const char* kPanelsSettingsGba[] = {"video", "audio", "system", "solar", "hotkeys", nullptr};
constexpr const char* kPanelsSettingsPsx[] = {"video", "audio", "input", "system", "hotkeys", nullptr};
constexpr const char* kPanelsSettingsSnes[] = {"video", "audio", "hotkeys", nullptr};
constexpr const char* kPanelsControllerCommon[] = {"controller_config", nullptr};

// Takes the array by reference, so its length is deduced by the compiler: 10 for kGbaButtons. A
// plain pointer does not compile here, which prevents a silently wrong count.
template <typename T, int N>
constexpr int count_of(const T (&)[N]) {
    return N;
}

// The fields every profile shares; each profile below changes what differs.
constexpr SystemProfile base_profile(const char* id, const char* display_name, const char* binds_kind) {
    // The braces zero the whole record, so whatever neither this function nor a maker sets is null
    // or 0. The Virtual Boy and Master System profiles, for example, have no file patterns and a
    // pattern count of 0.
    SystemProfile p{};
    p.id = id;
    p.display_name = display_name;
    p.binds_kind = binds_kind;
    p.media_noun = "ROM";
    p.buttons = kTwelveButtons;
    p.button_count = count_of(kTwelveButtons);
    p.pad_image = "pad.tga";
    p.max_players = 2;
    p.bind_slots = 1;
    p.save_panel = 1;
    p.save_slots = 1;
    // Profiles whose settings page lists "hotkeys" (vb, smsgg, gba, psx, snes) set a mask of their
    // own; the others keep 0 and list no such panel. Change the two together.
    p.hotkey_mask = 0;
    p.dashboard_panels = kPanelsDashboardCommon;
    p.settings_panels = kPanelsSettingsStub;
    p.controller_panels = kPanelsControllerCommon;
    return p;
}

constexpr SystemProfile make_vb() {
    SystemProfile p = base_profile("vb", "VIRTUAL BOY", nullptr);
    p.hotkey_mask = 0x7FF;
    return p;
}

constexpr SystemProfile make_smsgg() {
    SystemProfile p = base_profile("smsgg", "MASTER SYSTEM", nullptr);
    p.hotkey_mask = 0x7FF;
    return p;
}

constexpr SystemProfile make_nds() {
    SystemProfile p = base_profile("nds", "NINTENDO DS", "nds");
    p.max_players = 1;
    p.pad_image = "pad_nds.tga";
    p.rom_patterns = kNdsPatterns;
    p.rom_pattern_count = count_of(kNdsPatterns);
    p.picker_label = "Nintendo DS ROM (.nds .srl)";
    p.dashboard_panels = kPanelsDashboardNds;
    p.settings_panels = kPanelsSettingsNds;
    return p;
}

constexpr SystemProfile make_game_boy(const char* id, const char* name, const char* const* patterns,
                                      const char* picker) {
    // The id doubles as binds_kind, so "gb" and "gbc" get separate kinds although they share
    // buttons and screen kinds.
    SystemProfile p = base_profile(id, name, id);
    p.buttons = kEightButtons;
    p.button_count = count_of(kEightButtons);
    p.max_players = 1;
    p.bind_slots = 2;
    p.pad_image = "pad_gb.tga";
    p.screen_kinds = kGbScreenKinds;
    p.screen_kind_count = count_of(kGbScreenKinds);
    p.rom_patterns = patterns;
    // `patterns` arrives as a pointer, so count_of cannot measure it. Both callers pass tables of
    // two entries; a third entry would be ignored until this number changes.
    p.rom_pattern_count = 2;
    p.picker_label = picker;
    p.settings_panels = kPanelsSettingsGb;
    return p;
}

constexpr SystemProfile make_genesis() {
    SystemProfile p = base_profile("genesis", "SEGA GENESIS", "genesis");
    p.buttons = kGenesisButtons;
    p.button_count = count_of(kGenesisButtons);
    p.max_players = 4;
    p.pad_modes = kGenesisPadModes;
    p.pad_mode_count = count_of(kGenesisPadModes);
    p.pad_binds = 1;
    p.pad_image = "pad_genesis.tga";
    p.rom_patterns = kGenesisPatterns;
    p.rom_pattern_count = count_of(kGenesisPatterns);
    p.picker_label = "Sega Genesis ROM (.bin/.md/.gen/.smd)";
    p.settings_panels = kPanelsSettingsGenesis;
    return p;
}

constexpr SystemProfile make_nes() {
    SystemProfile p = base_profile("nes", "NINTENDO ENTERTAINMENT SYSTEM", "nes");
    p.buttons = kEightButtons;
    p.button_count = count_of(kEightButtons);
    p.max_players = 4;
    p.pad_image = "pad_nes.tga";
    p.rom_patterns = kNesPatterns;
    p.rom_pattern_count = count_of(kNesPatterns);
    p.picker_label = "NES ROM (.nes)";
    // No other profile names its renderers, so these labels stay null elsewhere.
    p.renderer_labels[0] = "Accelerated";
    p.renderer_labels[1] = "Software";
    p.settings_panels = kPanelsSettingsNes;
    return p;
}

constexpr SystemProfile make_n64() {
    SystemProfile p = base_profile("n64", "NINTENDO 64", "n64");
    p.buttons = kN64Buttons;
    p.button_count = count_of(kN64Buttons);
    p.max_players = 4;
    // Four players also match the four ports (LAUNCHER_PAK_PORTS) for which the settings keep a
    // tpak ROM and save, so the per-player panel has a slot for each of them.
    p.pad_binds = 1;
    p.tpak_per_player = 1;
    p.pad_image = "pad_n64.tga";
    p.rom_patterns = kN64Patterns;
    p.rom_pattern_count = count_of(kN64Patterns);
    p.picker_label = "N64 ROM (.z64 .n64 .v64)";
    p.dashboard_panels = kPanelsDashboardN64;
    p.settings_panels = kPanelsSettingsN64;
    return p;
}

constexpr SystemProfile make_gba() {
    SystemProfile p = base_profile("gba", "GAME BOY ADVANCE", "gba");
    p.buttons = kGbaButtons;
    p.button_count = count_of(kGbaButtons);
    p.max_players = 1;
    p.pad_image = "pad_gba.tga";
    p.hotkey_mask = 0x3F5;
    p.screen_kinds = kGbaScreenKinds;
    p.screen_kind_count = count_of(kGbaScreenKinds);
    p.rom_patterns = kGbaPatterns;
    p.rom_pattern_count = count_of(kGbaPatterns);
    p.picker_label = "Game Boy Advance ROM (.gba)";
    p.settings_panels = kPanelsSettingsGba;
    return p;
}

constexpr SystemProfile make_psx() {
    SystemProfile p = base_profile("psx", "PLAYSTATION", "psx");
    p.media_noun = "Disc";
    p.buttons = kPsxButtons;
    p.button_count = count_of(kPsxButtons);
    // Eight is the ceiling set by LAUNCHER_MAX_PLAYERS, which sizes the per-player arrays in the
    // settings.
    p.max_players = 8;
    p.multitap = 1;
    p.bind_slots = 2;
    p.pad_binds = 1;
    p.pad_image = "pad_psx.tga";
    p.pad_image_analog = "pad_psx_analog.tga";
    p.pad_image_digital = "pad_psx_digital.tga";
    p.save_panel = 2;
    // Matches LAUNCHER_MEMCARD_SLOTS, the number of card paths the settings can hold.
    p.save_slots = 2;
    // Marks the media as discs: lm_persist_cart_rom returns early on this value.
    p.disc_media = 1;
    p.hotkey_mask = 0x2C391;
    p.rom_patterns = kPsxPatterns;
    p.rom_pattern_count = count_of(kPsxPatterns);
    p.picker_label = "PlayStation disc / SBI (.cue/.bin/.car/.sbi/.chd)";
    p.dashboard_panels = kPanelsDashboardPsx;
    p.settings_panels = kPanelsSettingsPsx;
    return p;
}

constexpr SystemProfile make_snes() {
    // The buttons and the limit of two players come from base_profile unchanged.
    SystemProfile p = base_profile("snes", "SUPER NINTENDO", nullptr);
    p.pad_binds = 1;
    p.pad_image = "pad_snes.tga";
    p.ws_cells_offered = 1;
    p.hotkey_mask = 0xC7FF;
    p.rom_patterns = kSnesPatterns;
    p.rom_pattern_count = count_of(kSnesPatterns);
    p.picker_label = "SNES ROM (.sfc .smc .fig .swc)";
    p.settings_panels = kPanelsSettingsSnes;
    return p;
}

}  // namespace

extern "C" {

// In C++ a const at namespace scope is private to its source file unless an earlier declaration
// makes it extern, and the braces of extern "C" do not alter that. A new profile therefore needs
// an extern declaration seen before its definition here.
const SystemProfile kSystemProfile_vb = make_vb();
const SystemProfile kSystemProfile_smsgg = make_smsgg();
const SystemProfile kSystemProfileNds = make_nds();
// The two Game Boy profiles accept the same extensions; each lists its own first.
const SystemProfile kSystemProfileGbc =
    make_game_boy("gbc", "GAME BOY COLOR", kGbcPatterns, "Game Boy Color ROM (.gbc/.gb)");
const SystemProfile kSystemProfileGb =
    make_game_boy("gb", "GAME BOY", kGbPatterns, "Game Boy ROM (.gb/.gbc)");
const SystemProfile kSystemProfileGenesis = make_genesis();
const SystemProfile kSystemProfileNes = make_nes();
const SystemProfile kSystemProfileN64 = make_n64();
const SystemProfile kSystemProfileGba = make_gba();
const SystemProfile kSystemProfilePsx = make_psx();
const SystemProfile kSystemProfileSnes = make_snes();

}  // extern "C"
