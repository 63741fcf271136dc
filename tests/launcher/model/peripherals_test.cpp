// Peripherals and media options: memory cards and their used blocks, the
// multitap and visible seats, the virtual stylus, Transfer Pak ports, the
// media options and the title's save import and clear.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "launcher/model/model_text.h"
#include "support/model_fixture.h"
#include "support/plain_model.h"

namespace halvex::launcher::test {
namespace {

using halvex::testing::exists;
using halvex::testing::read_text;
using halvex::testing::write_text;

// The title's memory-card inspector, answering from s_card.
struct FakeCard {
    // Zero makes the inspector return 0 before it writes anything into the caller's record.
    int accept = 1;
    // Copied into the record as it is, apart from accept, so a card can be readable and still
    // reported as not good.
    uint32_t valid = 1;
    // One bit per block, bit 0 for block 0. The inspector reads 15 blocks, so bit 15 is ignored.
    uint16_t used = 0;
    // Counts rejected calls too. Assigning a new FakeCard to s_card sets it back to zero.
    int calls = 0;
};
// The inspector callback takes no user pointer, so its script has to live in a global. The state
// outlasts a test, so a test that installs the inspector must set s_card first.
FakeCard s_card;

int fake_memcard_inspector(const char*, MemcardInspection* out) {
    // Counted ahead of the accept check, so the tests can tell "asked and rejected" from "never
    // asked".
    ++s_card.calls;
    if (!s_card.accept) return 0;
    out->valid = s_card.valid;
    // Spreads the mask over the per-block flags: 0x4012 has bits 1, 4 and 14 set, so those three
    // entries become 1 and the other twelve 0.
    for (int block = 0; block < 15; ++block) out->block_used[block] = (s_card.used >> block) & 1;
    return 1;
}

// The title's Transfer Pak inspector: the record names what it was given.
std::string s_tpak_rom;
// Holds the literal "<null>" when the inspector got a null save path, which keeps null distinct
// from an empty string.
std::string s_tpak_save;
// Fills the record even when it goes on to report failure, so a test can check that the model
// throws away what a failed inspection wrote. A ROM name starting with '!' fails. The ROM path
// must not be null, since it is copied into a string and its first character is read.
int fake_tpak_inspector(const char* rom, const char* save, TpakInfo* out) {
    s_tpak_rom = rom;
    s_tpak_save = save != nullptr ? save : "<null>";
    out->bytes[0] = 0xAB;
    out->bytes[151] = 0xCD;
    return rom[0] != '!';
}

// With no inspector installed, the PSX profile answers with fixed illustration masks: 0x25 is
// blocks 0, 2 and 5, and 0x09 is blocks 0 and 3. Slots other than 0 and 1 give 0.
TEST_F(ModelTest, MemcardWithoutInspectorAndNewBlankCard) {
    m().profile = &kSystemProfilePsx;
    EXPECT_EQ(launcher_model_memcard_blocks_used(mp(), 0), 0x25);
    EXPECT_EQ(launcher_model_memcard_blocks_used(mp(), 1), 0x09);
    EXPECT_EQ(launcher_model_memcard_blocks_used(mp(), 2), 0);
    EXPECT_EQ(launcher_model_memcard_blocks_used(mp(), -1), 0);

    const std::string card = file("card1.mcd");
    launcher_model_new_memcard(mp(), 0, card.c_str());
    EXPECT_EQ(std::filesystem::file_size(card), 131072u);
    // The temporary name must be gone once the card is in place, or stray files would pile up
    // beside the player's cards.
    EXPECT_FALSE(exists(card + ".tmp"));
    EXPECT_STREQ(m().settings.memcard_path[0], card.c_str());
    EXPECT_EQ(m().memcard_fresh[0], 1);
    // The fresh flag overrides the illustration for its own slot: slot 0 drops from 0x25 to 0,
    // while slot 1 keeps 0x09.
    EXPECT_EQ(launcher_model_memcard_blocks_used(mp(), 0), 0);
    EXPECT_EQ(launcher_model_memcard_blocks_used(mp(), 1), 0x09);

    // Choosing another card forgets that the slot's card was fresh.
    launcher_model_set_memcard_path(mp(), 0, "elsewhere.mcd");
    EXPECT_EQ(m().memcard_fresh[0], 0);
    EXPECT_EQ(launcher_model_memcard_blocks_used(mp(), 0), 0x25);

    // A card that cannot be written changes nothing; nor does an empty path.
    launcher_model_new_memcard(mp(), 1, file("missing/dir/card2.mcd").c_str());
    launcher_model_new_memcard(mp(), 1, "");
    launcher_model_new_memcard(mp(), 1, nullptr);
    // The three failed calls must leave both the path and the fresh flag alone. Otherwise the slot
    // would name a card that was not created, or show it as blank.
    EXPECT_STREQ(m().settings.memcard_path[1], "");
    EXPECT_EQ(m().memcard_fresh[1], 0);
    // This path is writable, so the missing file shows that the slot number is checked before
    // anything is created on disk.
    launcher_model_new_memcard(mp(), 2, file("card3.mcd").c_str());
    EXPECT_FALSE(exists(file("card3.mcd")));

    // Paths are cut to 511 characters.
    const std::string long_path(600, 'p');
    launcher_model_set_memcard_path(mp(), 1, long_path.c_str());
    EXPECT_EQ(std::string(m().settings.memcard_path[1]), long_path.substr(0, 511));
}

// Checks the order in which block usage is decided: an inspector's answer comes first, and without
// an inspector the profile's probe decides whether memcard_status is used.
TEST(Memcards, InspectorAnswersAndProbe) {
    auto model = plain_model();
    LauncherModel* m = model.get();
    m->memcard_inspect_cb = fake_memcard_inspector;
    // The values are accept, valid, used and calls, in the order the struct declares them.
    s_card = FakeCard{1, 1, 0x4012, 0};
    launcher_model_set_memcard_path(m, 1, "card.mcd");
    // Setting the path inspects the card at once, exactly one time. The later query for used
    // blocks reads what that inspection stored.
    EXPECT_EQ(s_card.calls, 1);
    EXPECT_EQ(m->memcard_inspected[1], 1);
    EXPECT_EQ(m->memcard_ok[1], 1);
    // The mask survives the round trip: the fake splits 0x4012 into flags and the model packs them
    // back into the same bits.
    EXPECT_EQ(launcher_model_memcard_blocks_used(m, 1), 0x4012);

    // A card the inspector rejects shows no used blocks (never the
    // illustration), and an empty path is not inspected.
    s_card = FakeCard{0, 0, 0xFFFF, 0};
    launcher_model_set_memcard_path(m, 1, "broken.mcd");
    EXPECT_EQ(m->memcard_inspected[1], 0);
    EXPECT_EQ(m->memcard_ok[1], 0);
    // The fake returned before writing its 0xFFFF mask, so a nonzero answer here would come from
    // the previous card or from the illustration.
    EXPECT_EQ(launcher_model_memcard_blocks_used(m, 1), 0);
    launcher_model_set_memcard_path(m, 0, nullptr);
    // The count stays at the one call made for broken.mcd, so the null path did not reach the
    // inspector.
    EXPECT_EQ(s_card.calls, 1);
    EXPECT_STREQ(m->settings.memcard_path[0], "");

    // An inspected card with valid == 0 is known but not good.
    s_card = FakeCard{1, 0, 0x0001, 0};
    launcher_model_set_memcard_path(m, 0, "odd.mcd");
    EXPECT_EQ(m->memcard_inspected[0], 1);
    EXPECT_EQ(m->memcard_ok[0], 0);

    // Without an inspector, a profile's probe decides whether the status counts.
    SystemProfile probing = kSystemProfilePsx;
    // The probe goes into a local copy, which leaves the shared PSX profile untouched for other
    // tests. The model keeps a pointer to that copy, so the copy is declared before the model and
    // outlives it.
    probing.memcard_probe_cb = [](LauncherModel*, int slot) { return slot == 0 ? 1 : 0; };
    auto plain = plain_model();
    plain->profile = &probing;
    plain->memcard_status[0] = 0x0100;
    plain->memcard_status[1] = 0x0200;
    // The probe accepts slot 0, so its status mask 0x0100 is returned. Slot 1 has a mask too, but
    // its probe says 0 and the mask is ignored.
    EXPECT_EQ(launcher_model_memcard_blocks_used(plain.get(), 0), 0x0100);
    EXPECT_EQ(launcher_model_memcard_blocks_used(plain.get(), 1), 0);

    // Pairs of stored value and value after a toggle. A stored -1 goes to 0 just as 1 does, so it
    // is treated as on.
    const int toggles[][2] = {{0, 1}, {1, 0}, {-1, 0}};
    for (const auto& t : toggles) {
        m->settings.memcard_enabled[1] = t[0];
        launcher_model_toggle_memcard(m, 1);
        EXPECT_EQ(m->settings.memcard_enabled[1], t[1]);
    }
}

// Checks how profile, player count and the multitap setting together decide the number of seats
// shown, and when the analog option can be used.
TEST(Multitap, SeatsAndAnalogPads) {
    struct Case {
        const SystemProfile* profile;
        int players;
        int multitap;
        uint8_t analog_offered;
        int default_mode;
        int visible;
        int available;
        int analog_available;
    };
    // PSX shows two seats until the multitap is on: 4 players give 2, then 4. With just 2 players
    // no multitap is available. Other profiles show the player count, held between 1 and 8, so 12
    // gives 8 and 0 gives 1. Analog on PSX needs an available multitap and either analog pads on
    // offer or a default pad mode of 1.
    const Case cases[] = {
        {&kSystemProfilePsx, 4, 0, 1, 1, 2, 1, 1},  {&kSystemProfilePsx, 4, 1, 1, 1, 4, 1, 1},
        {&kSystemProfilePsx, 8, 1, 0, 2, 8, 1, 0},  {&kSystemProfilePsx, 8, 1, 0, 1, 8, 1, 1},
        {&kSystemProfilePsx, 2, 0, 1, 1, 2, 0, 0},  {&kSystemProfileN64, 4, 0, 1, 1, 4, 0, 0},
        {&kSystemProfileGba, 12, 0, 1, 1, 8, 0, 0}, {nullptr, 0, 0, 1, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        auto model = plain_model();
        LauncherModel* m = model.get();
        m->profile = c.profile;
        m->player_count = c.players;
        m->settings.multitap = c.multitap;
        m->settings.multitap_analog = 1;
        m->analog_pads_offered = c.analog_offered;
        m->default_pad_mode = c.default_mode;
        const char* name = c.profile != nullptr ? c.profile->id : "none";
        EXPECT_EQ(launcher_model_visible_player_count(m), c.visible) << name << " " << c.players;
        EXPECT_EQ(launcher_model_multitap_available(m), c.available) << name;
        // The stored setting alone is not enough; it counts where a multitap is available.
        EXPECT_EQ(launcher_model_multitap_enabled(m), (c.available && c.multitap) ? 1 : 0) << name;
        EXPECT_EQ(launcher_model_multitap_analog_available(m), c.analog_available) << name;
        // The setting was stored as 1 above, so enabled must equal available. The first row has
        // the multitap off and still expects 1, so this option does not depend on the multitap
        // being switched on.
        EXPECT_EQ(launcher_model_multitap_analog_enabled(m), c.analog_available) << name;
        launcher_model_toggle_multitap_analog(m);
        // The toggle turns the stored 1 into 0 where the option is available and must leave it
        // alone elsewhere.
        EXPECT_EQ(m->settings.multitap_analog, c.analog_available ? 0 : 1) << name;
    }

    // Switching the multitap off moves the configured player into view.
    auto model = plain_model();
    LauncherModel* m = model.get();
    m->profile = &kSystemProfilePsx;
    m->player_count = 4;
    launcher_model_toggle_multitap(m);
    EXPECT_EQ(m->settings.multitap, 1);
    m->config_player = 3;
    launcher_model_toggle_multitap(m);
    EXPECT_EQ(m->settings.multitap, 0);
    // With the multitap off, two of the four seats stay visible, indexes 0 and 1, so player 3 is
    // pulled back to 1. Left at 3, the model would be configuring a seat that is not shown.
    EXPECT_EQ(m->config_player, 1);
    // Where there is no multitap, nothing moves.
    m->profile = &kSystemProfileN64;
    m->config_player = 3;
    launcher_model_toggle_multitap(m);
    EXPECT_EQ(m->settings.multitap, 0);
    EXPECT_EQ(m->config_player, 3);
    // A null model still reports one seat, unlike the availability queries, which answer 0.
    EXPECT_EQ(launcher_model_visible_player_count(nullptr), 1);
}

// The setting has three states: 0 for no choice yet, positive for on and negative for off. Until
// the stylus is offered it reads as disabled and cannot be toggled.
TEST(VirtualStylus, OffAndOn) {
    auto model = plain_model();
    LauncherModel* m = model.get();
    launcher_model_toggle_virtual_stylus(m);
    EXPECT_EQ(m->settings.virtual_stylus, 0);
    EXPECT_EQ(launcher_model_virtual_stylus_available(m), 0);
    EXPECT_EQ(launcher_model_virtual_stylus_enabled(m), 0);
    m->virtual_stylus_offered = 1;
    EXPECT_EQ(launcher_model_virtual_stylus_available(m), 1);
    EXPECT_EQ(launcher_model_virtual_stylus_enabled(m), 1);  // 0 counts as on
    // Pairs of stored value and value after a toggle. An unset 0 already counts as on, so its
    // first toggle stores -1, not 1. Any negative value counts as off, so -7 goes to 1.
    const int steps[][2] = {{0, -1}, {-1, 1}, {1, -1}, {-7, 1}};
    for (const auto& s : steps) {
        m->settings.virtual_stylus = s[0];
        launcher_model_toggle_virtual_stylus(m);
        EXPECT_EQ(m->settings.virtual_stylus, s[1]) << s[0];
        EXPECT_EQ(launcher_model_virtual_stylus_enabled(m), s[1] > 0 ? 1 : 0);
    }
}

// The usable count is the smaller of the visible seats and the ports offered, so it follows the
// multitap rules as well.
TEST(TransferPak, UsablePorts) {
    struct Case {
        const SystemProfile* profile;
        int players;
        int ports;
        int multitap;
        int usable;
    };
    // N64 ignores the offered count and allows up to 4: 2 players give 2, 8 players give 4. PSX
    // with 8 players and 4 ports gives 2 while the multitap is off, because two seats are visible,
    // and 4 once it is on.
    const Case cases[] = {
        {&kSystemProfileN64, 4, 2, 0, 4},  // one pak per player
        {&kSystemProfileN64, 2, 0, 0, 2},  {&kSystemProfileGba, 4, 2, 0, 2}, {nullptr, 4, 3, 0, 3},
        {&kSystemProfilePsx, 8, 4, 0, 2},  {&kSystemProfilePsx, 8, 4, 1, 4}, {&kSystemProfileN64, 8, 0, 0, 4},
        {&kSystemProfileSnes, 1, 4, 0, 1},
    };
    for (const Case& c : cases) {
        auto model = plain_model();
        model->profile = c.profile;
        model->player_count = c.players;
        model->pak_port_count = c.ports;
        model->settings.multitap = c.multitap;
        EXPECT_EQ(launcher_model_pak_ports(model.get()), c.usable)
            << (c.profile ? c.profile->id : "none") << " " << c.players << " " << c.ports;
    }
    EXPECT_EQ(launcher_model_pak_ports(nullptr), 0);
}

// Follows a port through choosing a ROM, adding a save, a failed inspection, toggling and
// clearing. Two players on N64 make ports 0 and 1 usable.
TEST(TransferPak, CartridgesPerPort) {
    auto model = plain_model();
    LauncherModel* m = model.get();
    m->profile = &kSystemProfileN64;
    m->player_count = 2;
    m->tpak_inspect_cb = fake_tpak_inspector;

    // Port 2 is beyond the two players: nothing is stored.
    launcher_model_set_tpak_rom(m, 2, "pokemon.gb");
    launcher_model_set_tpak_rom(m, -1, "pokemon.gb");
    EXPECT_STREQ(m->settings.tpak_rom[2], "");
    EXPECT_EQ(launcher_model_tpak_enabled(m, 2), 0);

    // Choosing a ROM switches the port on and inspects it straight away. No save has been chosen
    // yet, and the inspector is given null for it, not an empty string.
    launcher_model_set_tpak_rom(m, 1, "pokemon.gb");
    EXPECT_EQ(m->settings.tpak_enabled[1], 1);
    EXPECT_EQ(m->tpak_inspected[1], 1);
    EXPECT_EQ(m->tpak_info[1].bytes[151], 0xCD);
    EXPECT_EQ(s_tpak_save, "<null>");
    // Choosing a save inspects the port again, with the ROM already stored there, so the record
    // always reflects the current pair.
    launcher_model_set_tpak_save(m, 1, "pokemon.sav");
    EXPECT_EQ(s_tpak_rom, "pokemon.gb");
    EXPECT_EQ(s_tpak_save, "pokemon.sav");
    EXPECT_EQ(m->settings.tpak_enabled[1], 1);

    // A failed inspection clears the port's record.
    launcher_model_set_tpak_rom(m, 1, "!broken.gb");
    EXPECT_EQ(m->tpak_inspected[1], 0);
    // The fake wrote 0xAB here before it failed, so a zero shows that the model wiped the record
    // after the failure.
    EXPECT_EQ(m->tpak_info[1].bytes[0], 0);

    // No explicit choice with a ROM counts as on; toggling stores -1, then 1.
    m->settings.tpak_enabled[0] = 0;
    copy_text(m->settings.tpak_rom[0], "a.gb");
    EXPECT_EQ(launcher_model_tpak_enabled(m, 0), 1);
    launcher_model_toggle_tpak(m, 0);
    EXPECT_EQ(m->settings.tpak_enabled[0], -1);
    EXPECT_EQ(launcher_model_tpak_enabled(m, 0), 0);
    launcher_model_toggle_tpak(m, 0);
    EXPECT_EQ(m->settings.tpak_enabled[0], 1);
    // Without a ROM, the unset state 0 reads as off. The same 0 read as on above, while a ROM was
    // present.
    clear_text(m->settings.tpak_rom[0]);
    m->settings.tpak_enabled[0] = 0;
    EXPECT_EQ(launcher_model_tpak_enabled(m, 0), 0);

    launcher_model_set_tpak_rom(m, 1, "pokemon.gb");
    launcher_model_clear_tpak(m, 1);
    EXPECT_STREQ(m->settings.tpak_rom[1], "");
    EXPECT_STREQ(m->settings.tpak_save[1], "");
    EXPECT_EQ(m->settings.tpak_enabled[1], 0);
    EXPECT_EQ(m->tpak_inspected[1], 0);
}

TEST(MediaOptions, SettersClampsAndGates) {
    auto model = plain_model();
    LauncherModel* m = model.get();

    // An empty stored device name is shown as this label, and setting null returns to it.
    EXPECT_STREQ(launcher_model_audio_device_label(m), "(system default)");
    const std::string device(200, 'd');
    launcher_model_set_audio_device(m, device.c_str());
    EXPECT_EQ(std::string(launcher_model_audio_device_label(m)), device.substr(0, 127));
    launcher_model_set_audio_device(m, nullptr);
    EXPECT_STREQ(launcher_model_audio_device_label(m), "(system default)");

    // Gated options do nothing until offered.
    launcher_model_set_solar_zip(m, "94043");
    launcher_model_set_solar_full_sun(m, 500);
    launcher_model_toggle_msu1(m);
    launcher_model_toggle_integer_scale(m);
    launcher_model_toggle_hdpack(m);
    // These zeros and the empty string show that the calls above were ignored, not stored for
    // later. The same toggles store 1 once the options are offered.
    EXPECT_STREQ(m->settings.solar_zip, "");
    EXPECT_EQ(m->settings.solar_full_sun, 0);
    EXPECT_EQ(m->settings.msu1_enabled, 0);
    EXPECT_EQ(m->settings.integer_scale, 0);
    EXPECT_EQ(m->settings.hdpack_enabled, 0);

    m->solar_offered = 1;
    m->msu1_offered = 1;
    m->integer_scale_offered = 1;
    m->hdpack_offered = 1;
    launcher_model_toggle_msu1(m);
    launcher_model_toggle_integer_scale(m);
    launcher_model_toggle_hdpack(m);
    EXPECT_EQ(m->settings.msu1_enabled, 1);
    EXPECT_EQ(m->settings.integer_scale, 1);
    EXPECT_EQ(m->settings.hdpack_enabled, 1);

    struct Text {
        const char* in;
        const char* zip;
        const char* country;
    };
    // Text is trimmed first and cut afterwards, so leading blanks do not use up room. The twenty
    // letters A to T keep 15 for the zip and 7 for the country. Inner spaces stay: "SW1A 1AA" fits
    // the zip whole and loses its last letter as a country.
    const Text texts[] = {
        {" \t94043  ", "94043", "94043"},
        {"  ABCDEFGHIJKLMNOPQRST  ", "ABCDEFGHIJKLMNO", "ABCDEFG"},
        {" \t \t", "", ""},
        {nullptr, "", ""},
        {"SW1A 1AA", "SW1A 1AA", "SW1A 1A"},
    };
    for (const Text& t : texts) {
        launcher_model_set_solar_zip(m, t.in);
        launcher_model_set_solar_country(m, t.in);
        EXPECT_STREQ(m->settings.solar_zip, t.zip) << (t.in ? t.in : "null");
        EXPECT_STREQ(m->settings.solar_country, t.country) << (t.in ? t.in : "null");
    }

    // Values are clamped to 300 through 1200 and not refused: 100 is raised to 300, 5000 lowered
    // to 1200, and 800 is kept.
    const int sun[][2] = {{100, 300}, {5000, 1200}, {800, 800}};
    for (const auto& s : sun) {
        launcher_model_set_solar_full_sun(m, s[0]);
        EXPECT_EQ(m->settings.solar_full_sun, s[1]);
    }
    // The manual step is clamped to 0 through 8.
    const int steps[][2] = {{-1, 0}, {9, 8}, {4, 4}};
    for (const auto& s : steps) {
        launcher_model_set_solar_manual_step(m, s[0]);
        EXPECT_EQ(m->settings.solar_manual_step, s[1]);
    }
    // The source is stored as a plain 0 or 1, so 7 and -2 both become 1.
    const int sources[][2] = {{7, 1}, {0, 0}, {-2, 1}};
    for (const auto& s : sources) {
        launcher_model_set_solar_source(m, s[0]);
        EXPECT_EQ(m->settings.solar_source, s[1]);
    }

    const std::string dir(700, 'x');
    launcher_model_set_msu1_dir(m, dir.c_str());
    launcher_model_set_hdpack_dir(m, dir.c_str());
    // A 700-character folder is cut to 511 characters, the same limit the card paths have.
    EXPECT_EQ(std::string(m->settings.msu1_dir), dir.substr(0, 511));
    EXPECT_EQ(std::string(m->settings.hdpack_dir), dir.substr(0, 511));
    launcher_model_set_hdpack_dir(m, nullptr);
    EXPECT_STREQ(m->settings.hdpack_dir, "");
}

// The calls without an expectation pass by returning at all: each must check the model before
// touching it. The queries must also give a harmless answer, 0 or the default label.
TEST(Peripherals, NullModel) {
    launcher_model_set_memcard_path(nullptr, 0, "a");
    launcher_model_new_memcard(nullptr, 0, "a");
    launcher_model_toggle_memcard(nullptr, 0);
    launcher_model_toggle_multitap(nullptr);
    launcher_model_toggle_multitap_analog(nullptr);
    launcher_model_toggle_virtual_stylus(nullptr);
    launcher_model_set_tpak_rom(nullptr, 0, "a");
    launcher_model_set_tpak_save(nullptr, 0, "a");
    launcher_model_clear_tpak(nullptr, 0);
    launcher_model_toggle_tpak(nullptr, 0);
    launcher_model_set_audio_device(nullptr, "a");
    launcher_model_toggle_msu1(nullptr);
    launcher_model_set_msu1_dir(nullptr, "a");
    launcher_model_set_solar_zip(nullptr, "a");
    launcher_model_set_solar_country(nullptr, "a");
    launcher_model_set_solar_source(nullptr, 1);
    launcher_model_set_solar_manual_step(nullptr, 1);
    launcher_model_set_solar_full_sun(nullptr, 1);
    launcher_model_toggle_integer_scale(nullptr);
    launcher_model_toggle_hdpack(nullptr);
    launcher_model_set_hdpack_dir(nullptr, "a");
    EXPECT_EQ(launcher_model_memcard_blocks_used(nullptr, 0), 0);
    EXPECT_EQ(launcher_model_multitap_available(nullptr), 0);
    EXPECT_EQ(launcher_model_multitap_enabled(nullptr), 0);
    EXPECT_EQ(launcher_model_multitap_analog_available(nullptr), 0);
    EXPECT_EQ(launcher_model_multitap_analog_enabled(nullptr), 0);
    EXPECT_EQ(launcher_model_virtual_stylus_available(nullptr), 0);
    EXPECT_EQ(launcher_model_virtual_stylus_enabled(nullptr), 0);
    EXPECT_EQ(launcher_model_tpak_enabled(nullptr, 0), 0);
    EXPECT_STREQ(launcher_model_audio_device_label(nullptr), "(system default)");
    EXPECT_EQ(launcher_model_import_sram(nullptr, "a"), 0);
    EXPECT_EQ(launcher_model_clear_sram(nullptr), 0);
}

// The title's save file and the file a player imports over it.
class SaveFileTest : public ModelTest {
protected:
    // The base set-up has to run first, because the file helper and the model used here belong to
    // that fixture.
    void SetUp() override {
        ModelTest::SetUp();
        save_ = file("game.sav");
        // The model holds a bare pointer into save_, so save_ must not be reassigned or destroyed
        // while the model may still read the path.
        m().save_path = save_.c_str();
    }
    // Must match the name the model itself gives the backup, which is the save path with ".bak"
    // added.
    std::string bak() const { return save_ + ".bak"; }
    std::string save_;
};

TEST_F(SaveFileTest, ImportBacksUpThenReplaces) {
    const std::string chosen = file("chosen.sav");
    write_text(chosen, "imported");

    // No save yet: no backup, the chosen file is copied into place.
    EXPECT_EQ(launcher_model_import_sram(mp(), chosen.c_str()), 1);
    EXPECT_EQ(read_text(save_), "imported");
    EXPECT_FALSE(exists(bak()));

    write_text(save_, "old game");
    EXPECT_EQ(launcher_model_import_sram(mp(), chosen.c_str()), 1);
    EXPECT_EQ(read_text(save_), "imported");
    EXPECT_EQ(read_text(bak()), "old game");
    // The chosen file is copied and not moved, so the player keeps it.
    EXPECT_EQ(read_text(chosen), "imported");
    EXPECT_FALSE(exists(save_ + ".tmp"));
    EXPECT_FALSE(exists(bak() + ".tmp"));
}

// Each refused import must leave the save, the older backup and the folder exactly as they were.
TEST_F(SaveFileTest, ImportRefusalsLeaveTheSave) {
    write_text(save_, "progress");
    write_text(bak(), "older backup");
    struct Case {
        const char* name;
        std::string src;
    };
    // The second entry spells the same file as the save in another way, so comparing the two paths
    // as text would not catch it.
    const Case cases[] = {
        {"the save itself", save_},
        {"the save by another name", scratch_->dir() + "/./game.sav"},
        {"a missing file", file("nothing.sav")},
        {"an empty path", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(launcher_model_import_sram(mp(), c.src.c_str()), 0) << c.name;
        EXPECT_EQ(read_text(save_), "progress") << c.name;
        // If the backup step ran before the refusal, this file would now read "progress" and the
        // older backup would be lost.
        EXPECT_EQ(read_text(bak()), "older backup") << c.name;
        EXPECT_FALSE(exists(save_ + ".tmp")) << c.name;
    }
    EXPECT_EQ(launcher_model_import_sram(mp(), nullptr), 0);

    // A backup that cannot be written stops the import before the save is
    // touched (here "<save>.bak" is a folder the copy cannot replace).
    std::filesystem::remove(bak());
    // The plain backup file was removed first because a folder cannot be created under a name that
    // a file already has.
    std::filesystem::create_directory(bak());
    const std::string chosen = file("chosen.sav");
    write_text(chosen, "imported");
    EXPECT_EQ(launcher_model_import_sram(mp(), chosen.c_str()), 0);
    EXPECT_EQ(read_text(save_), "progress");
    EXPECT_FALSE(exists(save_ + ".tmp"));

    // No save path: nothing to import into.
    m().save_path = "";
    EXPECT_EQ(launcher_model_import_sram(mp(), chosen.c_str()), 0);
    m().save_path = nullptr;
    EXPECT_EQ(launcher_model_import_sram(mp(), chosen.c_str()), 0);
}

// Here the source is the very file the backup step overwrites. The import must secure the source's
// contents before it writes the new backup; otherwise both files would end up as "current".
TEST_F(SaveFileTest, ImportingTheBackupSwapsTheFiles) {
    write_text(save_, "current");
    write_text(bak(), "backup");
    EXPECT_EQ(launcher_model_import_sram(mp(), bak().c_str()), 1);
    EXPECT_EQ(read_text(save_), "backup");
    EXPECT_EQ(read_text(bak()), "current");
}

TEST_F(SaveFileTest, ClearBacksUpThenDeletes) {
    EXPECT_EQ(launcher_model_clear_sram(mp()), 0);  // no save file
    EXPECT_FALSE(exists(bak()));

    write_text(save_, "progress");
    // A folder under the backup name makes the backup fail, and the delete must then not happen,
    // since it would destroy the last copy.
    std::filesystem::create_directory(bak());
    EXPECT_EQ(launcher_model_clear_sram(mp()), 0);  // the backup failed
    EXPECT_EQ(read_text(save_), "progress");
    // This call removes a folder only when it is empty, so it also relies on the failed backup
    // having left nothing inside.
    std::filesystem::remove(bak());

    EXPECT_EQ(launcher_model_clear_sram(mp()), 1);
    EXPECT_FALSE(exists(save_));
    EXPECT_EQ(read_text(bak()), "progress");
    EXPECT_EQ(std::string(m().save_status), "Save deleted. A copy is kept as " + bak() + ".");
    // A successful clear sets its message without the alert flag, which the refused imports below
    // do raise.
    EXPECT_EQ(m().save_status_alert, 0);
}

// An EEPROM title: its saves are 512 bytes or 8 KiB. The ROM the kind is
// asked for is the chosen one.
std::string s_kind_asked_for;
// Answers as the title's save-kind callback and records the path it was asked about. size_count
// tells the model how many entries of sizes to read, so it must agree with the two filled in here.
int eeprom_kind(const char* rom_path, LauncherSaveKind* out) {
    s_kind_asked_for = rom_path;
    std::snprintf(out->name, sizeof out->name, "EEPROM");
    out->sizes[0] = 512;
    out->sizes[1] = 8192;
    out->size_count = 2;
    return 1;
}

TEST_F(SaveFileTest, ImportTakesOnlyTheSizesOfTheSaveKind) {
    m().save_kind_cb = eeprom_kind;
    copy_text(m().rom_path, "/roms/game.gba");
    // A valid starting save, so the first accepted import has something to back up.
    write_text(save_, std::string(512, 'S'));
    struct Case {
        std::size_t bytes;
        bool taken;
        const char* status;
    };
    // The refused sizes come first, so the save is still the original when 8192 is taken. The rows
    // also cover the wording, "1 byte" against "0 bytes", and 8193, one byte over the larger size.
    const Case cases[] = {
        {1, false,
         "Not imported: \"chosen.sav\" is 1 byte; this game's EEPROM save is 512 or 8192 bytes. The current "
         "save is "
         "unchanged."},
        {0, false,
         "Not imported: \"chosen.sav\" is 0 bytes; this game's EEPROM save is 512 or 8192 bytes. The current "
         "save "
         "is unchanged."},
        {8193, false,
         "Not imported: \"chosen.sav\" is 8193 bytes; this game's EEPROM save is 512 or 8192 bytes. The "
         "current "
         "save is unchanged."},
        {8192, true, ""},
        {512, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Read again on each round because an accepted import changes the save: in the last round
        // the 512-byte file replaces 8192 bytes, and those must become the backup.
        const std::string before = read_text(save_);
        const std::string chosen = file("chosen.sav");
        write_text(chosen, std::string(c.bytes, 'C'));
        EXPECT_EQ(launcher_model_import_sram(mp(), chosen.c_str()), c.taken ? 1 : 0);
        EXPECT_EQ(s_kind_asked_for, "/roms/game.gba");
        EXPECT_EQ(m().save_status_alert, c.taken ? 0 : 1);
        if (c.taken) {
            EXPECT_EQ(read_text(save_), std::string(c.bytes, 'C'));
            EXPECT_EQ(read_text(bak()), before);
            EXPECT_EQ(std::string(m().save_status),
                      "Imported \"chosen.sav\". The previous save is kept as " + bak() + ".");
        } else {
            EXPECT_EQ(read_text(save_), before);
            // The message names the chosen file without its folder, while the success text gives
            // the full backup path.
            EXPECT_EQ(std::string(m().save_status), c.status);
        }
    }
}

// Deleting takes two steps: the request just opens the question, and the confirm call does the
// backup and the delete.
TEST_F(SaveFileTest, ClearAsksFirst) {
    launcher_model_request_clear_sram(mp());  // no save: nothing to ask about
    EXPECT_EQ(m().save_clear_confirm_open, 0);

    write_text(save_, "progress");
    launcher_model_request_clear_sram(mp());
    EXPECT_EQ(m().save_clear_confirm_open, 1);
    // The request alone must not touch the file.
    EXPECT_TRUE(exists(save_));
    launcher_model_clear_sram_cancel(mp());
    EXPECT_EQ(m().save_clear_confirm_open, 0);
    EXPECT_EQ(read_text(save_), "progress");

    launcher_model_request_clear_sram(mp());
    EXPECT_EQ(launcher_model_clear_sram_confirm(mp()), 1);
    // Confirming closes the question as well as deleting, so a later request starts afresh.
    EXPECT_EQ(m().save_clear_confirm_open, 0);
    EXPECT_FALSE(exists(save_));
    EXPECT_EQ(read_text(bak()), "progress");

    launcher_model_request_clear_sram(nullptr);
    EXPECT_EQ(launcher_model_clear_sram_confirm(nullptr), 0);
    launcher_model_clear_sram_cancel(nullptr);
}

}  // namespace
}  // namespace halvex::launcher::test
