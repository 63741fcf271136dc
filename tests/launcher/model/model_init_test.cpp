// Model initialisation: the profile a console name chooses, settings repairs,
// the ROM shown first, page moves and restoring the defaults.

#include <gtest/gtest.h>

#include <string>

#include "support/model_fixture.h"

namespace halvex::launcher::test {
namespace {

// A null descriptor and null settings must still give a usable model, so this pins the fallback
// for each group of fields: the SNES profile with its "ROM" wording, two players, default keys for
// player 0 and "(unbound)" for player 1. Placeholders such as "--" and "(none)" stand where a ROM
// would otherwise supply text.
TEST_F(ModelTest, NullDescriptor) {
    launcher_model_init(mp(), nullptr, nullptr, nullptr);
    EXPECT_EQ(m().profile, &kSystemProfileSnes);
    EXPECT_EQ(m().player_count, 2);
    EXPECT_STREQ(m().title, "Unknown Game");
    EXPECT_STREQ(m().subtitle, "");
    EXPECT_STREQ(m().media_noun, "ROM");
    EXPECT_STREQ(m().rom_name, "(none)");
    EXPECT_STREQ(m().rom_size_text, "--");
    // Index 0 would be a real disc, so -1 marks that none is selected. job_progress below uses -1
    // in the same way, because 0 would read as a job that has just started.
    EXPECT_EQ(m().disc_selected, -1);
    EXPECT_EQ(m().settings.rewind_depth, 50);
    EXPECT_EQ(m().settings.rewind_interval, 15);
    EXPECT_STREQ(m().key_label[0][0], "Up");
    EXPECT_STREQ(m().key_label[0][11], "RShift");
    EXPECT_STREQ(m().key_label[1][0], "(unbound)");
    EXPECT_STREQ(m().pad_label[0][0], "(unbound)");
    EXPECT_EQ(m().lobby_seats, 2);
    EXPECT_FLOAT_EQ(m().job_progress, -1.0f);
    EXPECT_EQ(m().setup_step, 1);
    EXPECT_EQ(m().toolchain_ready, 1);
    EXPECT_EQ(m().bios_valid, 1);
    // The toolchain and BIOS checks count as satisfied when no descriptor asks for them, yet
    // launching stays refused: those two fields alone do not make a model launchable.
    EXPECT_EQ(launcher_model_can_launch(mp()), 0);
    // Null models are tolerated everywhere.
    launcher_model_init(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(launcher_model_can_launch(nullptr), 0);
    EXPECT_STREQ(launcher_model_effective_rom_path(nullptr), "");
    // The result for a null model is 1 here but 0 from can_launch, so callers cannot read one
    // convention into both functions.
    EXPECT_EQ(launcher_model_prepare_rom_patch(nullptr), 1);
}

// Names match regardless of case and beat the BIOS flag, which only decides for unknown names. The
// player count is then settled in steps: 0 becomes 2, a negative count becomes 1, and the
// profile's maximum caps the result. NINTENDO 64 with 0 gives 2, GENESIS with 6 gives 4, and GAME
// BOY ADVANCE with 0 gives 1.
TEST_F(ModelTest, ConsoleNameChoosesProfileAndPlayers) {
    struct Case {
        const char* name;
        int players;  // the descriptor's count
        int bios;     // bios_required_flag
        const SystemProfile* profile;
        int result;  // player_count after init
        // Lobby seats follow the resulting player count but do not drop below 2, so a one-player
        // handheld still gets a lobby for two.
        int seats;
    };
    // Several names begin with another one: "NINTENDO" with "NINTENDO 64" and "NINTENDO DS", "GAME
    // BOY" with its Color and Advance forms. The rows keep them apart, so a looser match that
    // tests the short name first would fail here.
    const Case cases[] = {
        {"GAME BOY ADVANCE", 4, 1, &kSystemProfileGba, 1, 2},
        {"game boy advance", 0, 0, &kSystemProfileGba, 1, 2},
        {"Game Boy Advance", 1, 0, &kSystemProfileGba, 1, 2},
        {"PLAYSTATION", 8, 0, &kSystemProfilePsx, 8, 8},
        {"PlayStation", 12, 0, &kSystemProfilePsx, 8, 8},
        {"SUPER NINTENDO", 4, 0, &kSystemProfileSnes, 2, 2},
        {"NINTENDO 64", 0, 0, &kSystemProfileN64, 2, 2},
        {"NINTENDO 64", 3, 0, &kSystemProfileN64, 3, 3},
        {"SEGA GENESIS", 4, 0, &kSystemProfileGenesis, 4, 4},
        {"GENESIS", 6, 0, &kSystemProfileGenesis, 4, 4},
        {"NINTENDO", 4, 0, &kSystemProfileNes, 4, 4},
        {"NINTENDO ENTERTAINMENT SYSTEM", -3, 0, &kSystemProfileNes, 1, 2},
        {"GAME BOY COLOR", 2, 0, &kSystemProfileGbc, 1, 2},
        {"GAME BOY", 2, 0, &kSystemProfileGb, 1, 2},
        {"NINTENDO DS", 2, 0, &kSystemProfileNds, 1, 2},
        {"MASTER SYSTEM", 4, 0, &kSystemProfile_smsgg, 2, 2},
        {"VIRTUAL BOY", 1, 0, &kSystemProfile_vb, 1, 2},
        {"SATURN", 6, 1, &kSystemProfilePsx, 6, 6},  // unknown with a BIOS: the PlayStation profile
        {"SATURN", 6, 0, &kSystemProfileSnes, 2, 2},
        {"", 0, 0, &kSystemProfileSnes, 2, 2},
    };
    for (const Case& c : cases) {
        LauncherDescriptor d{};
        d.console_name = c.name;
        d.player_count = c.players;
        d.bios_required_flag = c.bios;
        // The same model is initialised again for each row with no reset in between, so init has
        // to overwrite whatever the previous row left behind.
        launcher_model_init(mp(), nullptr, &d, nullptr);
        // Profiles are compared by address, since the model points at one of the static tables and
        // does not hold a copy.
        EXPECT_EQ(m().profile, c.profile) << c.name;
        EXPECT_EQ(m().player_count, c.result) << c.name << " " << c.players;
        EXPECT_EQ(m().lobby_seats, c.seats) << c.name;
    }
}

// The profile tables are constant data, so a plain TEST without the model fixture is enough. The
// numbers here back the player limits used in ConsoleNameChoosesProfileAndPlayers: a max_players
// changed in a profile shifts the expected counts there as well.
TEST(SystemProfiles, TableOfTheElevenConsoles) {
    struct Case {
        const SystemProfile* p;
        const char* id;
        const char* display;
        const char* media;
        int buttons;
        int max_players;
        uint32_t hotkeys;
        int screen_kinds;
    };
    const Case cases[] = {
        {&kSystemProfile_vb, "vb", "VIRTUAL BOY", "ROM", 12, 2, 0x7FF, 0},
        {&kSystemProfile_smsgg, "smsgg", "MASTER SYSTEM", "ROM", 12, 2, 0x7FF, 0},
        {&kSystemProfileNds, "nds", "NINTENDO DS", "ROM", 12, 1, 0, 0},
        {&kSystemProfileGbc, "gbc", "GAME BOY COLOR", "ROM", 8, 1, 0, 7},
        {&kSystemProfileGb, "gb", "GAME BOY", "ROM", 8, 1, 0, 7},
        {&kSystemProfileGenesis, "genesis", "SEGA GENESIS", "ROM", 12, 4, 0, 0},
        {&kSystemProfileNes, "nes", "NINTENDO ENTERTAINMENT SYSTEM", "ROM", 8, 4, 0, 0},
        {&kSystemProfileN64, "n64", "NINTENDO 64", "ROM", 18, 4, 0, 0},
        {&kSystemProfileGba, "gba", "GAME BOY ADVANCE", "ROM", 10, 1, 0x3F5, 5},
        {&kSystemProfilePsx, "psx", "PLAYSTATION", "Disc", 24, 8, 0x2C391, 0},
        {&kSystemProfileSnes, "snes", "SUPER NINTENDO", "ROM", 12, 2, 0xC7FF, 0},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.p->id, c.id);
        EXPECT_STREQ(c.p->display_name, c.display);
        EXPECT_STREQ(c.p->media_noun, c.media);
        EXPECT_EQ(c.p->button_count, c.buttons) << c.id;
        EXPECT_EQ(c.p->max_players, c.max_players) << c.id;
        EXPECT_EQ(c.p->hotkey_mask, c.hotkeys) << c.id;
        EXPECT_EQ(c.p->screen_kind_count, c.screen_kinds) << c.id;
        // The expected flag is worked out from the id, so just the psx row wants 1; a further disc
        // console would need this condition widened.
        EXPECT_EQ(c.p->disc_media, std::string(c.id) == "psx" ? 1 : 0) << c.id;
        // A button's index must equal its position in the array, so that code can go from one to
        // the other without a search.
        for (int i = 0; i < c.p->button_count; ++i) EXPECT_EQ(c.p->buttons[i].index, i) << c.id;
        // The panel list has no count and ends at a null pointer; a profile whose list lacks that
        // terminator would send this loop past the end of the array.
        for (const char* const* panel = c.p->controller_panels; *panel != nullptr; ++panel)
            EXPECT_STREQ(*panel, "controller_config");
    }
    const SystemProfile& gba = kSystemProfileGba;
    const char* buttons[] = {"Up", "Down", "Left", "Right", "A", "B", "L", "R", "Start", "Select"};
    // The 10 matches the button_count asserted for the gba row above; the order of the names
    // matters, not only their presence.
    for (int i = 0; i < 10; ++i) EXPECT_STREQ(gba.buttons[i].name, buttons[i]);
    // Index 4 is the last entry, as the gba row gives a screen_kind_count of 5.
    EXPECT_STREQ(gba.screen_kinds[4], "Classic");
    EXPECT_STREQ(gba.picker_label, "Game Boy Advance ROM (.gba)");
    EXPECT_EQ(gba.rom_pattern_count, 3);
    EXPECT_STREQ(gba.pad_image, "pad_gba.tga");
    EXPECT_STREQ(gba.settings_panels[3], "solar");
    EXPECT_STREQ(kSystemProfileGenesis.pad_modes[1].name, "6-Button");
    EXPECT_EQ(kSystemProfileSnes.binds_kind, nullptr);
    EXPECT_STREQ(kSystemProfileNes.renderer_labels[0], "Accelerated");
}

// A zero in a stored record means "not set" and is replaced by a default. Window width, vsync and
// the FMV filter are filled in only when the descriptor offers them and otherwise stay 0, while
// rewind, fast-forward and the first memory card are repaired either way.
TEST_F(ModelTest, ZeroSettingsAreRepaired) {
    struct Case {
        bool offered;
        int window_width, vsync, fmv_filter;
    };
    for (const Case& c : {Case{true, 960, 1, 4}, Case{false, 0, 0, 0}}) {
        LauncherDescriptor d{};
        d.console_name = "PLAYSTATION";
        d.window_size_flag = c.offered;
        d.vsync_flag = c.offered;
        d.fmv_filter_flag = c.offered;
        LauncherSettings zero{};
        launcher_model_init(mp(), &zero, &d, nullptr);
        EXPECT_EQ(m().settings.rewind_depth, 50);
        EXPECT_EQ(m().settings.rewind_interval, 15);
        EXPECT_EQ(m().settings.window_width, c.window_width);
        EXPECT_EQ(m().settings.vsync, c.vsync);
        EXPECT_EQ(m().settings.fmv_filter, c.fmv_filter);
        EXPECT_EQ(m().settings.fast_forward_speed, 2);
        // Zero turns into enabled here, so a card that is meant to be off has to be stored as -1,
        // as SettingRepairs does for the second slot.
        EXPECT_EQ(m().settings.memcard_enabled[0], 1);
    }
}

// One record holds many bad or unset values at once, and a single init must repair each by its own
// rule: cap it, replace it with a default, or clear it. The descriptor switches on the matching
// features first, because some repairs depend on what is offered.
TEST_F(ModelTest, SettingRepairs) {
    const char* ids[] = {"gl", "sw"};
    const int32_t keys[8] = {10, 11, 12, 13, 14, 15, 16, 17};
    const int32_t pads[8] = {20, 21, 22, 23, 24, 25, 26, 27};
    LauncherDescriptor d{};
    d.console_name = "PLAYSTATION";
    d.player_count = 4;
    d.renderer_flag = 1;
    d.renderer_ids = ids;
    d.renderer_count = 2;
    d.deadzone_steps_flag = 1;
    d.mouse_flag = 1;
    d.gyro_flag = 1;
    d.sharp_filter_flag = 1;
    d.run_ahead_flag = 1;
    d.aspect_bits = 4;  // only 21:9
    d.supersampling_flag = 1;
    d.frame_interp_flag = 1;
    d.fast_forward_min = 2;
    d.fast_forward_max = 8;
    d.assist_binding_count = 2;
    d.assist_default_keys = keys;
    d.assist_default_pads = pads;
    d.pad_modes_flag = 1;
    d.analog_pads_flag = 1;

    LauncherSettings s{};
    s.rewind_depth = 120;
    s.rewind_interval = 30;
    // "vk" is not among the offered ids, so the choice falls back to the first entry, and both
    // renderer_index and renderer_id must move together to 0 and "gl".
    std::snprintf(s.renderer_id, sizeof s.renderer_id, "%s", "vk");
    s.deadzone[0] = 37;
    s.gyro_sensitivity = 9.0f;
    s.linear_filter = 5;
    s.sharp_filter = 1;
    s.run_ahead = 7;
    s.aspect = 1;
    s.supersampling = 9;
    // An unaccepted frame rate is not moved to a nearby value; 100 ends as 0.
    s.interp_fps = 100;
    // The cap comes from the descriptor's fast_forward_max, so 20 becomes 8.
    s.fast_forward_speed = 20;
    s.assist_key[1] = 99;
    s.player_source[1] = 1;
    s.memcard_enabled[1] = -1;
    std::snprintf(s.patched_sha1, sizeof s.patched_sha1, "%s", "stale");
    s.netplay_launch[5] = 1;

    launcher_model_init(mp(), &s, &d, nullptr);
    // The repaired values are read from the model's own settings, not from the record that was
    // passed in.
    const LauncherSettings& r = m().settings;
    EXPECT_EQ(r.rewind_depth, 50);
    EXPECT_EQ(r.rewind_interval, 15);  // 30 is not kept at start
    EXPECT_EQ(r.renderer_index, 0);
    EXPECT_STREQ(r.renderer_id, "gl");
    EXPECT_EQ(r.deadzone[0], 35);
    // The stored 37 and the untouched 0 both end at 35 when deadzone steps are on.
    EXPECT_EQ(r.deadzone[1], 35);
    EXPECT_FLOAT_EQ(r.mouse_sensitivity, 0.06f);  // a fresh record: keyboard and mouse
    EXPECT_EQ(r.mouse_enabled, 1);
    EXPECT_EQ(r.mouse_invert_y, 1);
    EXPECT_EQ(r.mouse_bind[2], -1);
    EXPECT_EQ(r.player_source[0], 1);
    EXPECT_FLOAT_EQ(r.gyro_sensitivity, 4.0f);
    EXPECT_EQ(r.linear_filter, 1);
    // Both filters were set in the record. Linear is reduced from 5 to 1 and stays on, while sharp
    // is switched off although the descriptor offers it.
    EXPECT_EQ(r.sharp_filter, 0);
    EXPECT_EQ(r.run_ahead, 4);
    EXPECT_EQ(r.aspect, 0);  // 16:9 not offered
    EXPECT_EQ(r.supersampling, 4);
    EXPECT_EQ(r.interp_fps, 0);
    EXPECT_EQ(r.fast_forward_speed, 8);
    EXPECT_EQ(r.assist_key[0], 10);  // zero entries take the defaults
    EXPECT_EQ(r.assist_key[1], 99);
    // Keys and pads are filled in separately: slot 1 keeps its own key 99 but still takes the
    // default pad 21, as its pad entry was zero.
    EXPECT_EQ(r.assist_pad[1], 21);
    // The default arrays hold eight entries, but assist_binding_count is 2, so slot 2 is left at
    // zero instead of taking 12.
    EXPECT_EQ(r.assist_key[2], 0);  // beyond the binding count
    EXPECT_EQ(r.pad_mode[0], 1);    // no list: zero becomes analog
    // Player 1 was stored with source 1. Player 0 also ends with source 1 but was stored with 0,
    // and it gets analog.
    EXPECT_EQ(r.pad_mode[1], 2);    // a keyboard player gets digital
    EXPECT_EQ(r.memcard_enabled[1], 0);
    EXPECT_STREQ(r.patched_sha1, "");
    EXPECT_EQ(r.netplay_launch[5], 0);
}

// Bit n of aspect_bits offers aspect value n. A stored value above the highest offered one drops
// to that one, so bits 6 with 5 gives 2. A lower value that is not offered, or a negative one,
// becomes 0, so bits 4 with 1 gives 0. With no bits set, the stored value passes through
// untouched, as 7 does.
TEST_F(ModelTest, AspectAndRendererRepairs) {
    struct Case {
        int bits;
        int stored;
        int result;
    };
    const Case cases[] = {
        {2, 1, 1}, {2, 2, 1}, {4, 1, 0}, {4, 2, 2}, {6, 5, 2}, {2, -1, 0}, {0, 7, 7},
    };
    for (const Case& c : cases) {
        LauncherDescriptor d{};
        d.aspect_bits = c.bits;
        LauncherSettings s{};
        s.aspect = c.stored;
        launcher_model_init(mp(), &s, &d, nullptr);
        EXPECT_EQ(m().settings.aspect, c.result) << c.bits << " " << c.stored;
    }

    // No renderer ids are given here, so the stored index decides. Unlike an unknown id, which
    // selects the first renderer, an index that is too high is cut to the last one: 5 becomes 1
    // with two renderers.
    const char* labels[] = {"Software", "OpenGL 3.3"};
    LauncherDescriptor d{};
    d.renderer_flag = 1;
    d.renderer_labels = labels;
    d.renderer_count = 2;
    LauncherSettings s{};
    s.renderer_index = 5;
    launcher_model_init(mp(), &s, &d, nullptr);
    EXPECT_EQ(m().settings.renderer_index, 1);
    // Dropping the labels must not disable the range check; renderer_count is still 2, so 7 also
    // ends at 1.
    d.renderer_labels = nullptr;
    s.renderer_index = 7;
    launcher_model_init(mp(), &s, &d, nullptr);
    EXPECT_EQ(m().settings.renderer_index, 1);
}

// The first ROM is looked for in order: a readable initial path, then sidecar files in the program
// folder, then the initial path as given. The two ROMs lie in different folders and each sidecar
// names one of them, so the resulting path tells which source was used.
TEST_F(ModelTest, InitialRomFromSidecars) {
    write_bytes(file("a.gba"), pattern(100));
    write_bytes(program_dir() + "/b.gba", pattern(100, 2));
    LauncherDescriptor d = gba_descriptor(nullptr, 0);

    // A readable initial path wins.
    halvex::testing::write_text(program_dir() + "/rom.cfg", program_dir() + "/b.gba\n");
    // The sidecar names b.gba at this point, so getting a.gba proves that the argument was
    // preferred.
    launcher_model_init(mp(), nullptr, &d, file("a.gba").c_str());
    EXPECT_EQ(std::string(m().rom_path), file("a.gba"));

    // Otherwise the program folder's sidecar; one that happens to lie in the
    // working folder is not the program's and is never read.
    halvex::testing::write_text(file("rom.cfg"), file("a.gba") + "\n");
    launcher_model_init(mp(), nullptr, &d, "gone.gba");
    // The sidecar text ends in a newline while the expected path does not, so the line ending has
    // to be stripped when it is read.
    EXPECT_EQ(std::string(m().rom_path), program_dir() + "/b.gba");

    // The title's own sidecar name comes first, "disc.cfg" last.
    std::filesystem::remove(program_dir() + "/rom.cfg");
    halvex::testing::write_text(program_dir() + "/disc.cfg", file("a.gba") + "\n");
    d.rom_sidecar_name = "title.cfg";
    // title.cfg is configured but does not exist yet, so the lookup has to move on to disc.cfg
    // instead of stopping at the missing file.
    launcher_model_init(mp(), nullptr, &d, "gone.gba");
    EXPECT_EQ(std::string(m().rom_path), file("a.gba"));
    halvex::testing::write_text(program_dir() + "/title.cfg", program_dir() + "/b.gba\n");
    // disc.cfg is still in place and names a.gba, so b.gba can only come from title.cfg taking
    // precedence.
    launcher_model_init(mp(), nullptr, &d, nullptr);
    EXPECT_EQ(std::string(m().rom_path), program_dir() + "/b.gba");

    // Nothing remembered: the initial path stays, unreadable as it is.
    std::filesystem::remove(program_dir() + "/disc.cfg");
    std::filesystem::remove(program_dir() + "/title.cfg");
    // The working folder still holds a rom.cfg naming a readable ROM. Keeping "gone.gba" shows
    // again that the file there is not consulted.
    launcher_model_init(mp(), nullptr, &d, "gone.gba");
    EXPECT_STREQ(m().rom_path, "gone.gba");
    EXPECT_STREQ(m().rom_size_text, "--");
}

// Setup opens by itself when no ROM is found or when the descriptor forces it, and finishing is
// allowed only once what is required is present. The cases change one condition at a time on the
// same descriptor.
TEST_F(ModelTest, SetupOpensWhenSomethingIsMissing) {
    LauncherDescriptor d{};
    d.setup_flag = 1;
    // A lambda without captures converts to the plain function pointer that the descriptor
    // expects.
    d.prepare_cb = [](const char*, char*, int, char*, int) { return 0; };
    launcher_model_init(mp(), nullptr, &d, nullptr);
    EXPECT_EQ(m().setup_open, 1);  // no ROM
    EXPECT_EQ(launcher_model_setup_media_confirm_only(mp()), 1);
    EXPECT_EQ(launcher_model_can_finish_setup(mp()), 0);

    write_bytes(file("game.sfc"), pattern(512 + 1024));
    launcher_model_init(mp(), nullptr, &d, file("game.sfc").c_str());
    EXPECT_EQ(m().setup_open, 0);
    EXPECT_EQ(launcher_model_can_finish_setup(mp()), 1);
    // Init left setup closed, so it is opened by hand to give finish_setup something to close.
    m().setup_open = 1;
    launcher_model_finish_setup(mp());
    EXPECT_EQ(m().setup_open, 0);
    // Finishing also writes the chosen ROM's sidecar, the file that a later init reads when it
    // gets no readable initial path.
    EXPECT_TRUE(halvex::testing::exists(program_dir() + "/rom.cfg"));

    d.setup_force_flag = 1;
    launcher_model_init(mp(), nullptr, &d, file("game.sfc").c_str());
    EXPECT_EQ(m().setup_open, 1);
    // The force flag is cleared first, so that the refusal below comes from the missing generated
    // output alone.
    d.setup_force_flag = 0;
    d.generation_required = 1;
    launcher_model_init(mp(), nullptr, &d, file("game.sfc").c_str());
    EXPECT_EQ(launcher_model_can_finish_setup(mp()), 0);  // nothing generated yet
}

// Page changes, the restore-defaults dialog and the final commit are walked through in the order a
// user would meet them.
TEST_F(ModelTest, ViewsAndDefaults) {
    launcher_model_init(mp(), nullptr, nullptr, nullptr);
    launcher_model_set_view(mp(), 3);
    m().online_mode = 1;
    // An unknown page number is ignored rather than capped: the view stays at 3.
    launcher_model_set_view(mp(), 10);
    EXPECT_EQ(m().view, 3);
    // Selecting page 3 again keeps online_mode, whereas moving to page 1 clears it; the flag
    // belongs to page 3 and must not outlast it.
    launcher_model_set_view(mp(), 3);
    EXPECT_EQ(m().online_mode, 1);
    launcher_model_set_view(mp(), 1);
    EXPECT_EQ(m().online_mode, 0);
    EXPECT_EQ(m().view, 1);
    // The player index is capped at 7, the last of eight slots, even though this model has only
    // two players.
    launcher_model_open_config(mp(), 11);
    EXPECT_EQ(m().view, 2);
    EXPECT_EQ(m().config_player, 7);

    // Without defaults nothing is offered and nothing changes.
    m().settings.volume = 33;
    launcher_model_request_restore_defaults(mp());
    EXPECT_EQ(m().restore_confirm_open, 0);
    launcher_model_restore_defaults(mp());
    EXPECT_EQ(m().settings.volume, 33);

    LauncherSettings defaults{};
    // The defaults are deliberately out of range in places, because restoring must put them
    // through the same repairs as a loaded record: interval 30 becomes 15, the unset depth becomes
    // 50 and run-ahead 9 becomes 4.
    defaults.volume = 80;
    defaults.rewind_interval = 30;
    defaults.run_ahead = 9;
    LauncherDescriptor d{};
    d.default_settings = &defaults;
    launcher_model_init(mp(), nullptr, &d, nullptr);
    EXPECT_EQ(launcher_model_can_restore_defaults(mp()), 1);
    // Requesting only opens the confirmation; the settings change, and the dialog closes, when
    // restore_defaults is called.
    launcher_model_request_restore_defaults(mp());
    EXPECT_EQ(m().restore_confirm_open, 1);
    launcher_model_restore_defaults(mp());
    EXPECT_EQ(m().settings.volume, 80);
    EXPECT_EQ(m().settings.rewind_interval, 15);
    EXPECT_EQ(m().settings.rewind_depth, 50);
    EXPECT_EQ(m().settings.run_ahead, 4);
    EXPECT_EQ(m().restore_confirm_open, 0);

    LauncherSettings out{};
    // Commit hands the model's settings back through the caller's record, restored values
    // included.
    launcher_model_commit(mp(), &out);
    EXPECT_EQ(out.volume, 80);
}

const char* np_name(void*) {
    return "Mira";
}
const char* np_greeting(void*) {
    return "Welcome back";
}
// Serves as both the signed_in and the ready callback below.
int np_yes(void*) {
    return 1;
}
// One seat is deliberately below the minimum of 2, to trigger the fallback to 6.
int np_seats(void*) {
    return 1;
}

// The same callbacks and record are used twice, first without netplay_flag and then with it.
// Names, greeting and addresses are filled in even when netplay is not offered, but the stored
// mode is kept only when it is.
TEST_F(ModelTest, NetplayStartValuesAndAutostart) {
    VantryLauncherCNetplayCallbacks callbacks{};
    callbacks.default_player_name = np_name;
    callbacks.greeting = np_greeting;
    callbacks.signed_in = np_yes;
    callbacks.lobby_seat_count = np_seats;
    callbacks.ready = np_yes;
    const char* modes[] = {"Versus", "Co-op"};
    LauncherDescriptor d{};
    d.netplay_callbacks = &callbacks;
    d.netplay_modes = modes;
    d.netplay_mode_count = 2;
    LauncherSettings s{};
    s.netplay_mode = 1;
    launcher_model_init(mp(), &s, &d, nullptr);
    EXPECT_EQ(m().netplay_offered, 0);  // the table alone does not offer netplay
    EXPECT_EQ(m().settings.netplay_mode, 0);
    EXPECT_STREQ(m().settings.netplay_name, "Mira");
    // Built from the callback's player name; netplay_default_name replaces the whole lobby name in
    // the second half.
    EXPECT_STREQ(m().lobby_name, "Mira's Lobby");
    EXPECT_STREQ(m().netplay_greeting, "Welcome back");
    EXPECT_STREQ(m().netplay_host_address, "Detecting...");
    EXPECT_STREQ(m().netplay_join_address, "127.0.0.1");
    EXPECT_STREQ(m().netplay_host_port, "7777");
    EXPECT_EQ(m().lobby_selected, -1);

    d.netplay_flag = 1;
    d.netplay_autostart = 1;
    d.netplay_default_name = "Harbour";
    // The record still holds mode 1, although the first init reduced the model's mode to 0:
    // repairs stay in the model and do not reach the caller's record.
    launcher_model_init(mp(), &s, &d, nullptr);
    EXPECT_EQ(m().settings.netplay_mode, 1);
    // Autostart goes straight to page 3 and sets online_mode with it.
    EXPECT_EQ(m().view, 3);
    EXPECT_EQ(m().online_mode, 1);
    EXPECT_STREQ(m().lobby_name, "Harbour");
    EXPECT_EQ(m().lobby_seats, 6);  // below 2 means 6
    EXPECT_EQ(m().netplay_ready, 1);
}

// The callback is a plain function pointer and cannot capture, so each row passes its lobby state
// through this variable.
int s_in_lobby = 0;
int np_in_lobby(void*) {
    return s_in_lobby;
}

// The descriptor's lobby-list start and the LAN lobby a title is already in.
TEST_F(ModelTest, NetplayOpenPageAndTheLanLobbyTheTitleIsIn) {
    VantryLauncherCNetplayCallbacks callbacks{};
    callbacks.in_lobby = np_in_lobby;
    // 120 digits plus ":7800" make 125 characters, so the cut at 95 leaves only digits and loses
    // the port.
    const std::string long_endpoint = std::string(120, '7') + ":7800";
    struct Case {
        const char* what;
        int netplay_flag;
        int open_page;
        int in_lobby;
        const char* endpoint;
        int view;
        int lan_lobby;
        // The expected text is an owning string because the last row builds it with substr; a bare
        // pointer into that temporary would dangle.
        std::string lan_endpoint;
    };
    const Case cases[] = {
        {"opens on the lobby list", 1, 1, 0, nullptr, 3, 0, ""},
        {"no page without netplay", 0, 1, 0, nullptr, 0, 0, ""},
        {"in a LAN lobby", 1, 0, 1, "192.168.1.4:7800", 0, 1, "192.168.1.4:7800"},
        {"in a lobby the title names no endpoint for", 1, 1, 1, "", 3, 0, ""},
        {"in a lobby, endpoint null", 1, 0, 1, nullptr, 0, 0, ""},
        {"an endpoint but no lobby", 1, 0, 0, "192.168.1.4:7800", 0, 0, ""},
        {"a long endpoint is cut to 95 bytes", 1, 0, 1, long_endpoint.c_str(), 0, 1,
         long_endpoint.substr(0, 95)},
    };
    // A LAN lobby is recorded only when in_lobby reports one and the endpoint is neither null nor
    // empty. The page to open is decided separately, so a row can open page 3 with no LAN lobby
    // recorded.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_in_lobby = c.in_lobby;
        LauncherDescriptor d{};
        d.netplay_flag = c.netplay_flag;
        d.netplay_callbacks = &callbacks;
        d.netplay_open_page = c.open_page;
        d.netplay_lan_endpoint = c.endpoint;
        launcher_model_init(mp(), nullptr, &d, nullptr);
        EXPECT_EQ(m().view, c.view);
        EXPECT_EQ(m().online_mode, c.view == 3 ? 1 : 0);
        EXPECT_EQ(m().np_lan_lobby, c.lan_lobby);
        EXPECT_EQ(std::string(m().np_lan_endpoint), c.lan_endpoint);
    }
    // Other tests in the same process share this variable, so it is put back to 0.
    s_in_lobby = 0;
}

// Usable pak ports depend on the console as well as on the descriptor: players set the number on
// the N64, the declared ports on the Genesis, and visible players limit it on the PlayStation. The
// second half checks that init inspects the card files named in the settings.
TEST_F(ModelTest, PakPortsAndMemoryCards) {
    struct Case {
        const char* console;
        int players;
        int ports;
        int usable;
    };
    const Case cases[] = {
        {"NINTENDO 64", 4, 2, 4},  // one pak per player
        {"SEGA GENESIS", 4, 2, 2},
        {"PLAYSTATION", 4, 4, 2},  // multitap off: two visible players
    };
    for (const Case& c : cases) {
        LauncherDescriptor d{};
        d.console_name = c.console;
        d.player_count = c.players;
        d.pak_ports = c.ports;
        launcher_model_init(mp(), nullptr, &d, nullptr);
        EXPECT_EQ(launcher_model_pak_ports(mp()), c.usable) << c.console;
    }

    LauncherDescriptor d{};
    d.console_name = "PLAYSTATION";
    d.memcard_inspect_cb = [](const char* path, MemcardInspection* out) {
        // Returning 0 reports a failed inspection, which must leave memcard_inspected at 0 for
        // that slot without affecting the other.
        if (std::string(path) == "bad.mcr") return 0;
        out->valid = 1;
        out->block_used[0] = 1;
        out->block_used[14] = 1;
        return 1;
    };
    LauncherSettings s{};
    std::snprintf(s.memcard_path[0], sizeof s.memcard_path[0], "%s", "good.mcr");
    std::snprintf(s.memcard_path[1], sizeof s.memcard_path[1], "%s", "bad.mcr");
    launcher_model_init(mp(), &s, &d, nullptr);
    EXPECT_EQ(m().memcard_inspected[0], 1);
    EXPECT_EQ(m().memcard_ok[0], 1);
    // Each used block sets the bit of its own index: block 0 gives 0x0001 and block 14 gives
    // 0x4000, together 0x4001.
    EXPECT_EQ(m().memcard_status[0], 0x4001);
    EXPECT_EQ(m().memcard_inspected[1], 0);
}

}  // namespace
}  // namespace halvex::launcher::test
