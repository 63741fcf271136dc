// Input sources and binding capture: source setters and labels, pad modes and
// button counts, mouse, gyro and dead-zone options, the skip confirmation,
// the name tables, and the capture state machine with the PlayStation's
// map-all sequence.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "launcher/model/model_text.h"
#include "support/plain_model.h"

namespace halvex::launcher::test {
namespace {

// Each row makes one call and lists the whole record it must leave. The player index is clamped to
// 0..7, so player 12 lands in slot 7 and player -1 in slot 0. Rows carry the slot separately from
// the player so the checks read the record that was really written.
TEST(InputSources, SetSource) {
    struct Case {
        const char* name;
        int player;
        int source;
        int instance;
        const char* pad_name;
        const char* guid;
        int slot;  // the player index the record lands in
        // The source is clamped to 0..2 before it is stored: 5 becomes 2 and -3 becomes 0. The pad
        // details are taken only when the source passed in is exactly 2, so the "source 5" row
        // ends up as a gamepad source with an empty name, an empty GUID and instance 0.
        int stored_source;
        int pad_instance;
        // Stored as the instance plus one: instance 7 gives 8, and instance 0 gives 1. Zero is
        // therefore free to mean that no pad is recorded, as the keyboard rows expect.
        int pad_index;
        const char* stored_name;
        const char* stored_guid;
        // For a gamepad the label is the stored name. If that is the generic "Gamepad", the GUID
        // is shown instead, and if the GUID is empty too, the label stays "Gamepad".
        const char* label;
    };
    const Case cases[] = {
        {"unnamed pad", 0, 2, 7, nullptr, nullptr, 0, 2, 7, 8, "Gamepad", "", "Gamepad"},
        {"named pad", 1, 2, 3, "Pro Controller", "0300abcd", 1, 2, 3, 4, "Pro Controller", "0300abcd",
         "Pro Controller"},
        {"generic name", 1, 2, 0, "Gamepad", "0300abcd", 1, 2, 0, 1, "Gamepad", "0300abcd", "0300abcd"},
        {"source 5", 0, 5, 9, "Pad", "guid", 0, 2, 0, 0, "", "", "Gamepad"},
        {"keyboard", 0, 1, 9, "Pad", "guid", 0, 1, 0, 0, "", "", "Keyboard"},
        {"negative", 0, -3, 9, "Pad", "guid", 0, 0, 0, 0, "", "", "None"},
        {"player 12", 12, 2, 1, "Far", "g", 7, 2, 1, 2, "Far", "g", "Far"},
        {"player -1", -1, 1, 1, nullptr, nullptr, 0, 1, 0, 0, "", "", "Keyboard"},
    };
    for (const Case& c : cases) {
        auto model = plain_model();
        LauncherModel* m = model.get();
        // A gamepad already recorded for the player is forgotten by other sources.
        m->pad_instance[c.slot] = 44;
        // The old values differ from everything the rows expect, so a field that the setter
        // forgets to overwrite or clear shows up as 44, 45, "Old" or "oldguid".
        m->settings.pad_index[c.slot] = 45;
        copy_text(m->pad_name[c.slot], "Old");
        copy_text(m->settings.pad_guid[c.slot], "oldguid");
        launcher_model_set_source(m, c.player, c.source, c.instance, c.pad_name, c.guid);
        EXPECT_EQ(m->settings.player_source[c.slot], c.stored_source) << c.name;
        EXPECT_EQ(m->pad_instance[c.slot], c.pad_instance) << c.name;
        EXPECT_EQ(m->settings.pad_index[c.slot], c.pad_index) << c.name;
        EXPECT_STREQ(m->pad_name[c.slot], c.stored_name) << c.name;
        EXPECT_STREQ(m->settings.pad_guid[c.slot], c.stored_guid) << c.name;
        EXPECT_STREQ(launcher_model_player_src_label(m, c.slot), c.label) << c.name;
    }

    // Names and GUIDs are cut to their fields.
    auto model = plain_model();
    // Both strings are longer than the fields that receive them: 100 characters against 63 kept
    // for the name, and 60 against 39 kept for the GUID.
    const std::string long_name(100, 'n');
    const std::string long_guid(60, 'g');
    launcher_model_set_source(model.get(), 0, 2, 1, long_name.c_str(), long_guid.c_str());
    // Building a std::string from the field reads up to the terminator, so this checks the cut
    // text and also that the copy is still terminated after truncation.
    EXPECT_EQ(std::string(model->pad_name[0]), long_name.substr(0, 63));
    EXPECT_EQ(std::string(model->settings.pad_guid[0]), long_guid.substr(0, 39));
}

// Setting a source picks a matching pad mode, 1 for a gamepad and 2 for the keyboard, but only
// while pad modes and analog pads are both offered and the profile has no mode list of its own.
// Cycling applies the same choice and, unlike the setter, leaves the recorded pad alone.
TEST(InputSources, CycleKeepsThePadAndModesFollowTheSource) {
    auto model = plain_model();
    LauncherModel* m = model.get();
    m->pad_modes_offered = 1;
    m->analog_pads_offered = 1;
    launcher_model_set_source(m, 1, 2, 4, "Pad", "guid");
    EXPECT_EQ(m->settings.pad_mode[1], 1);
    launcher_model_set_source(m, 1, 1, 0, nullptr, nullptr);
    EXPECT_EQ(m->settings.pad_mode[1], 2);
    launcher_model_set_source(m, 1, 0, 0, nullptr, nullptr);
    EXPECT_EQ(m->settings.pad_mode[1], 2);  // nobody: the mode stays

    // Player 0 starts on source 2 with a pad recorded, so the first cycle step wraps round to 0
    // and the following ones pass through 1 and 2 and wrap again.
    launcher_model_set_source(m, 0, 2, 4, "Pad", "guid");
    const int sources[] = {0, 1, 2, 0};
    for (int expected : sources) {
        launcher_model_cycle_player_src(m, 0);
        EXPECT_EQ(m->settings.player_source[0], expected);
        // The pad must survive the steps through "None" and "Keyboard"; otherwise cycling back to
        // source 2 would find no device to use.
        EXPECT_EQ(m->pad_instance[0], 4);
        EXPECT_STREQ(m->pad_name[0], "Pad");
        if (expected == 1) {
            EXPECT_EQ(m->settings.pad_mode[0], 2);
        }
        if (expected == 2) {
            EXPECT_EQ(m->settings.pad_mode[0], 1);
        }
    }

    // A profile with its own mode list, or a title without analog pads,
    // keeps the mode.
    for (int variant = 0; variant < 2; ++variant) {
        // Variant 0 offers both features but uses the Genesis profile, which has its own mode
        // list. Variant 1 has no profile but offers no analog pads. Each one blocks the automatic
        // mode change for a different reason.
        auto other = plain_model();
        other->pad_modes_offered = 1;
        other->analog_pads_offered = variant == 0 ? 1 : 0;
        other->profile = variant == 0 ? &kSystemProfileGenesis : nullptr;
        // 7 is neither of the modes an automatic change would pick, so a write by the setter or by
        // the cycle step below cannot go unnoticed.
        other->settings.pad_mode[0] = 7;
        launcher_model_set_source(other.get(), 0, 1, 0, nullptr, nullptr);
        launcher_model_cycle_player_src(other.get(), 0);
        EXPECT_EQ(other->settings.pad_mode[0], 7) << variant;
    }
}

// Two rules apply. Without a mode list the request is clamped to 1..2, so 5 gives 2 and -3 gives
// 1, and a keyboard player stays at 2 whatever is asked. With a list, a mode missing from it is
// ignored rather than clamped: Genesis takes 1, but 3 leaves the old 0 in place.
TEST(InputSources, PadModes) {
    struct Case {
        const char* name;
        const SystemProfile* profile;
        uint8_t offered;  // pad modes and analog pads offered
        int player;
        int source;
        int before;
        int mode;
        int after;
    };
    const Case cases[] = {
        {"keyboard refuses analog", nullptr, 1, 0, 1, 2, 1, 2},
        {"keyboard takes digital", nullptr, 1, 0, 1, 1, 2, 2},
        {"pad clamps high", nullptr, 1, 1, 2, 1, 5, 2},
        {"pad clamps negative", nullptr, 1, 1, 2, 2, -3, 1},
        {"listed mode", &kSystemProfileGenesis, 1, 0, 2, 0, 1, 1},
        {"unlisted mode", &kSystemProfileGenesis, 1, 0, 2, 0, 3, 0},
        {"not offered", nullptr, 0, 0, 2, 1, 2, 1},
    };
    for (const Case& c : cases) {
        auto model = plain_model();
        LauncherModel* m = model.get();
        m->profile = c.profile;
        // One value drives both flags, so the "not offered" row turns off pad modes and analog
        // pads together and expects the request to change nothing.
        m->pad_modes_offered = c.offered;
        m->analog_pads_offered = c.offered;
        m->settings.player_source[c.player] = c.source;
        m->settings.pad_mode[c.player] = c.before;
        launcher_model_set_pad_mode(m, c.player, c.mode);
        EXPECT_EQ(m->settings.pad_mode[c.player], c.after) << c.name;
    }

    // Players beyond the second set the second player's mode.
    auto model = plain_model();
    model->pad_modes_offered = 1;
    model->analog_pads_offered = 1;
    model->settings.player_source[1] = 2;
    // Player 5 is redirected to index 1, the last index with a mode of its own here. The entry at
    // index 5 must stay untouched.
    launcher_model_set_pad_mode(model.get(), 5, 2);
    EXPECT_EQ(model->settings.pad_mode[1], 2);
    EXPECT_EQ(model->settings.pad_mode[5], 0);
}

// The count comes from the profile, refined by the player's pad mode where the profile lists
// modes. Genesis gives 8 buttons in mode 0 and 12 in mode 1. Player 3 gets 8 because player 2's
// mode is 0, although player 1's mode 1 would give 12. With no profile the count is 12.
TEST(InputSources, ButtonCounts) {
    struct Case {
        const SystemProfile* profile;
        int player;
        int mode_p1;
        int mode_p2;
        int count;
    };
    const Case cases[] = {
        {nullptr, 0, 0, 0, 12},
        {&kSystemProfileGba, 0, 0, 0, 10},
        {&kSystemProfilePsx, 4, 0, 0, 24},
        {&kSystemProfileN64, 0, 0, 0, 18},
        {&kSystemProfileGenesis, 0, 0, 1, 8},
        {&kSystemProfileGenesis, 0, 1, 0, 12},
        {&kSystemProfileGenesis, 3, 1, 0, 8},   // later players use player 2's mode
        {&kSystemProfileGenesis, 1, 0, 9, 12},  // an unlisted mode: the profile's count
    };
    for (const Case& c : cases) {
        auto model = plain_model();
        model->profile = c.profile;
        model->settings.pad_mode[0] = c.mode_p1;
        model->settings.pad_mode[1] = c.mode_p2;
        EXPECT_EQ(launcher_model_active_button_count(model.get(), c.player), c.count)
            << (c.profile ? c.profile->id : "none") << " player " << c.player;
    }
    // A null model has no buttons, which differs from the 12 given for a valid model without a
    // profile.
    EXPECT_EQ(launcher_model_active_button_count(nullptr, 0), 0);
}

TEST(InputSources, DeadzoneMouseAndGyro) {
    auto model = plain_model();
    LauncherModel* m = model.get();
    // Pairs of the value passed and the value stored; the setter clamps to 0..100.
    const int set[][2] = {{150, 100}, {-5, 0}, {35, 35}};
    for (const auto& s : set) {
        launcher_model_set_deadzone(m, 2, s[0]);
        EXPECT_EQ(m->settings.deadzone[2], s[1]);
    }
    // Rows are the start value, the delta and the result, which is clamped to 0..100 as well. In
    // the last row 50 plus the largest int does not fit in an int, and signed overflow is
    // undefined in C++, so the sum has to be limited without being computed directly in int.
    const int delta[][3] = {
        {95, 10, 100}, {3, -10, 0}, {50, 5, 55}, {50, std::numeric_limits<int>::max(), 100}};
    for (const auto& d : delta) {
        m->settings.deadzone[0] = d[0];
        launcher_model_deadzone_delta(m, 0, d[1]);
        EXPECT_EQ(m->settings.deadzone[0], d[2]) << d[0] << " " << d[1];
    }

    // Mouse sensitivity is clamped to 0.01..0.5. The last row is inside the range and leaves 0.2
    // behind, which the NaN check below relies on.
    const float sensitivities[][2] = {{0.001f, 0.01f}, {0.7f, 0.5f}, {0.2f, 0.2f}};
    for (const auto& s : sensitivities) {
        launcher_model_set_mouse_sensitivity(m, s[0]);
        EXPECT_FLOAT_EQ(m->settings.mouse_sensitivity, s[1]);
    }
    // Every ordered comparison with NaN is false, so a clamp made only of comparisons would let it
    // through. The setter has to ignore it and keep the earlier 0.2.
    launcher_model_set_mouse_sensitivity(m, std::nanf(""));
    EXPECT_FLOAT_EQ(m->settings.mouse_sensitivity, 0.2f);

    // While gyro is not offered the setter does nothing, so the field keeps its 0.0. That lies
    // below the 0.25 minimum the setter enforces once the flag is on.
    launcher_model_set_gyro_sensitivity(m, 2.0f);
    EXPECT_FLOAT_EQ(m->settings.gyro_sensitivity, 0.0f);  // gyro not offered
    m->gyro_offered = 1;
    const float gyro[][2] = {{10.0f, 4.0f}, {0.1f, 0.25f}, {1.5f, 1.5f}};
    for (const auto& g : gyro) {
        launcher_model_set_gyro_sensitivity(m, g[0]);
        EXPECT_FLOAT_EQ(m->settings.gyro_sensitivity, g[1]);
    }

    // Rows are the mouse button, the code and the stored result. Negative codes are stored as -1,
    // so -5 becomes -1. Only buttons 0..2 exist; the rows for 3 and -1 check that the setter
    // writes nothing for them.
    const int binds[][3] = {{0, 4, 4}, {2, -5, -1}, {3, 7, 0}, {-1, 7, 0}};
    for (const auto& b : binds) {
        launcher_model_set_mouse_bind(m, b[0], b[1]);
        // The array has no entry for buttons 3 and -1, so the test must not read the result back
        // for those rows.
        if (b[0] >= 0 && b[0] <= 2) {
            EXPECT_EQ(m->settings.mouse_bind[b[0]], b[2]);
        }
    }
    // No row names button 1, so a nonzero value here would mean that another button's write went
    // to the wrong entry.
    EXPECT_EQ(m->settings.mouse_bind[1], 0);
    // X is toggled once and Y twice, so Y must return to 0. This shows that the two flags are
    // independent and that a second toggle undoes the first.
    launcher_model_toggle_mouse_invert_x(m);
    launcher_model_toggle_mouse_invert_y(m);
    launcher_model_toggle_mouse_invert_y(m);
    EXPECT_EQ(m->settings.mouse_invert_x, 1);
    EXPECT_EQ(m->settings.mouse_invert_y, 0);

    // Keyboard and mouse for player 1, only where the title offers it.
    launcher_model_set_source(m, 0, 2, 3, "Pad", "guid");
    // Without mouse_source_offered the call is refused, and the gamepad set just above stays as
    // the player's source.
    launcher_model_set_mouse_source(m, 1);
    EXPECT_EQ(m->settings.player_source[0], 2);
    m->mouse_source_offered = 1;
    m->pad_modes_offered = 1;
    m->analog_pads_offered = 1;
    // Any nonzero argument counts as on: 5 is stored as 1. Turning the mouse on also moves player
    // 0 to the keyboard source, drops the recorded pad and picks the keyboard's pad mode 2.
    launcher_model_set_mouse_source(m, 5);
    EXPECT_EQ(m->settings.player_source[0], 1);
    EXPECT_EQ(m->settings.mouse_enabled, 1);
    EXPECT_EQ(m->pad_instance[0], 0);
    EXPECT_STREQ(m->settings.pad_guid[0], "");
    EXPECT_EQ(m->settings.pad_mode[0], 2);
    EXPECT_STREQ(launcher_model_player_src_label(m, 0), "Keyboard + Mouse");
    // The mouse is still enabled here, yet the second player's label does not mention it: the
    // combined label belongs to player 0 alone.
    m->settings.player_source[1] = 1;
    EXPECT_STREQ(launcher_model_player_src_label(m, 1), "Keyboard");
    launcher_model_set_mouse_source(m, 0);
    EXPECT_STREQ(launcher_model_player_src_label(m, 0), "Keyboard");
}

// Turning the option on takes two steps, a request that opens the question and a confirmation that
// sets the flag. Cancelling closes the question and leaves the setting as it was. Turning the
// option off needs no confirmation.
TEST(InputSources, SkipLauncherConfirmation) {
    auto model = plain_model();
    LauncherModel* m = model.get();
    launcher_model_request_skip_toggle(m);
    EXPECT_EQ(m->skip_confirm_open, 1);
    EXPECT_EQ(m->settings.skip_launcher, 0);
    launcher_model_skip_cancel(m);
    EXPECT_EQ(m->skip_confirm_open, 0);
    launcher_model_request_skip_toggle(m);
    launcher_model_skip_confirm(m);
    EXPECT_EQ(m->settings.skip_launcher, 1);
    EXPECT_EQ(m->skip_confirm_open, 0);
    launcher_model_request_skip_toggle(m);  // on: off at once, no question
    EXPECT_EQ(m->settings.skip_launcher, 0);
    EXPECT_EQ(m->skip_confirm_open, 0);
}

// The rows probe both ends of the tables: button names cover 0..11, hotkey names 0..17 and view
// names 0..7. An index outside its table, negative or too large, yields "?" instead of a null
// pointer, so callers can print the result directly.
TEST(InputSources, NameTables) {
    struct Case {
        const char* (*name)(int);
        int index;
        const char* text;
    };
    const Case cases[] = {
        {launcher_button_name, 0, "Up"},
        {launcher_button_name, 6, "X"},
        {launcher_button_name, 11, "Select"},
        {launcher_button_name, 12, "?"},
        {launcher_button_name, -1, "?"},
        {launcher_hotkey_name, 0, "Fullscreen"},
        {launcher_hotkey_name, 3, "Pause (dimmed)"},
        {launcher_hotkey_name, 13, "Resume live solar"},
        {launcher_hotkey_name, 16, "Open launcher"},
        {launcher_hotkey_name, 17, "Fast-forward toggle"},
        {launcher_hotkey_name, 18, "?"},
        {launcher_view_name, 0, "Dashboard"},
        {launcher_view_name, 5, "Assist Tools"},
        {launcher_view_name, 7, "Lobby"},
        {launcher_view_name, 8, "?"},
        {launcher_view_name, -3, "?"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.name(c.index), c.text) << c.index;
}

// The capture fields, compared whole.
struct Capture {
    // All fields are int although several model flags are uint8_t. Streaming a uint8_t prints a
    // character, so plain ints keep the failure messages readable. The case tables fill these
    // fields by position, so the order here must match the column header in the transition test.
    int active, button, slot, pad, map_all, map_all_pad, step, mouse_ok, camera, camera_index, assist, hk,
        hk_index;
    // Comparing every field means a case also fails when an operation disturbs a capture field it
    // should have left alone.
    bool operator==(const Capture&) const = default;
};

// The values are matched to the fields by position. Swapping two of them would still compile, so a
// change to the struct's order has to be repeated here.
Capture read_capture(const LauncherModel& m) {
    return {m.capture_active,        m.capture_button,       m.capture_slot,   m.capture_pad,
            m.map_all_active,        m.map_all_pad,          m.map_all_step,   m.capture_mouse_ok,
            m.camera_capture_active, m.camera_capture_index, m.capture_assist, m.hk_capture_active,
            m.hk_capture_index};
}

// Places the model in a chosen capture state directly, without going through the begin functions.
// A case can thus start in the middle of a sequence and does not depend on another operation being
// correct.
void write_capture(LauncherModel& m, const Capture& c) {
    m.capture_active = static_cast<uint8_t>(c.active);
    m.capture_button = c.button;
    m.capture_slot = c.slot;
    m.capture_pad = static_cast<uint8_t>(c.pad);
    m.map_all_active = static_cast<uint8_t>(c.map_all);
    m.map_all_pad = static_cast<uint8_t>(c.map_all_pad);
    m.map_all_step = c.step;
    m.capture_mouse_ok = static_cast<uint8_t>(c.mouse_ok);
    m.camera_capture_active = static_cast<uint8_t>(c.camera);
    m.camera_capture_index = c.camera_index;
    m.capture_assist = static_cast<uint8_t>(c.assist);
    m.hk_capture_active = static_cast<uint8_t>(c.hk);
    m.hk_capture_index = c.hk_index;
}

// GoogleTest finds this operator through the argument's namespace and uses it to print both states
// when a comparison fails; without it the message would show raw bytes.
std::ostream& operator<<(std::ostream& os, const Capture& c) {
    return os << "{active " << c.active << " button " << c.button << " slot " << c.slot << " pad " << c.pad
              << " map_all " << c.map_all << "/" << c.map_all_pad << "/" << c.step << " mouse " << c.mouse_ok
              << " camera " << c.camera << "/" << c.camera_index << " assist " << c.assist << " hk " << c.hk
              << "/" << c.hk_index << "}";
}

// Every case writes a start state, runs one operation and compares all thirteen fields. Starting
// one kind of capture clears the active flags of the others, but the button and index values of
// the ended capture stay behind, and so many expected states carry leftovers.
TEST(BindingCapture, Transitions) {
    using Op = void (*)(LauncherModel*);
    //                        act btn slot pad map mpad step mouse cam cidx asst hk hidx
    const Capture idle{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Capture keys{1, 3, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    // A sequence halfway through: step 4 belongs to button 16 in the map-all order, so the step
    // and the button agree with each other.
    const Capture map_all{1, 16, 0, 1, 1, 1, 4, 1, 0, 0, 0, 0, 0};
    // Button 3 and the mouse flag are left over from the key capture, because this state is also
    // the expected result of starting hotkey 4 on top of "keys". In the same way "camera" below
    // keeps hotkey index 4, as it follows from this state.
    const Capture hotkey{0, 3, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 4};
    const Capture camera{0, 3, 0, 0, 0, 0, 0, 1, 1, 11, 0, 0, 4};
    // An assist capture for a pad is the one that clears the mouse flag. An ordinary pad capture
    // leaves it at 1, as does an assist capture for a key.
    const Capture assist{1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0};
    struct Case {
        const char* name;
        Capture before;
        Op op;
        Capture after;
    };
    // Requests out of range leave an idle model idle: button 12 under a 12-button profile, hotkey
    // 18, camera 12 and assist 2 are each the first index past the end. In the "pad past the
    // profile, running" row the key capture goes on with button 3, but its pad flag turns on.
    const Case cases[] = {
        {"key capture", idle, [](LauncherModel* m) { launcher_model_begin_capture(m, 3); }, keys},
        {"button past the profile", idle, [](LauncherModel* m) { launcher_model_begin_capture(m, 12); },
         idle},
        {"negative button", idle, [](LauncherModel* m) { launcher_model_begin_capture(m, -1); }, idle},
        {"alternate slot",
         idle,
         [](LauncherModel* m) { launcher_model_begin_capture_slot(m, 4, 1); },
         {1, 4, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"slot other than 1",
         idle,
         [](LauncherModel* m) { launcher_model_begin_capture_slot(m, 4, 7); },
         {1, 4, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"slot past the profile", idle, [](LauncherModel* m) { launcher_model_begin_capture_slot(m, 12, 1); },
         idle},
        {"pad capture",
         idle,
         [](LauncherModel* m) { launcher_model_begin_pad_capture(m, 5); },
         {1, 5, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"pad past the profile, idle", idle,
         [](LauncherModel* m) { launcher_model_begin_pad_capture(m, 30); }, idle},
        {"pad past the profile, running",
         keys,
         [](LauncherModel* m) { launcher_model_begin_pad_capture(m, 30); },
         {1, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"key capture ends a hotkey capture",
         hotkey,
         [](LauncherModel* m) { launcher_model_begin_capture(m, 2); },
         {1, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 4}},
        {"key capture ends a camera capture",
         camera,
         [](LauncherModel* m) { launcher_model_begin_capture(m, 2); },
         {1, 2, 0, 0, 0, 0, 0, 1, 0, 11, 0, 0, 4}},
        {"key capture ends an assist capture",
         assist,
         [](LauncherModel* m) { launcher_model_begin_capture(m, 2); },
         {1, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"hotkey ends a key capture", keys, [](LauncherModel* m) { launcher_model_begin_hk_capture(m, 4); },
         hotkey},
        {"hotkey ends a camera capture",
         camera,
         [](LauncherModel* m) { launcher_model_begin_hk_capture(m, 17); },
         {0, 3, 0, 0, 0, 0, 0, 1, 0, 11, 0, 1, 17}},
        {"hotkey ends a map-all sequence",
         map_all,
         [](LauncherModel* m) { launcher_model_begin_hk_capture(m, 4); },
         {0, 16, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 4}},
        {"hotkey 18", idle, [](LauncherModel* m) { launcher_model_begin_hk_capture(m, 18); }, idle},
        {"hotkey -1", keys, [](LauncherModel* m) { launcher_model_begin_hk_capture(m, -1); }, keys},
        {"camera ends a hotkey capture", hotkey,
         [](LauncherModel* m) { launcher_model_begin_camera_capture(m, 11); }, camera},
        {"camera ends a pad capture",
         {1, 5, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0},
         [](LauncherModel* m) { launcher_model_begin_camera_capture(m, 0); },
         {0, 5, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}},
        {"camera ends a map-all sequence",
         map_all,
         [](LauncherModel* m) { launcher_model_begin_camera_capture(m, 2); },
         {0, 16, 0, 0, 0, 0, 0, 1, 1, 2, 0, 0, 0}},
        {"camera 12", idle, [](LauncherModel* m) { launcher_model_begin_camera_capture(m, 12); }, idle},
        {"assist pad capture", idle,
         [](LauncherModel* m) { launcher_model_begin_assist_capture(m, 1, true); }, assist},
        {"assist ends a camera capture",
         camera,
         [](LauncherModel* m) { launcher_model_begin_assist_capture(m, 0, false); },
         {1, 0, 0, 0, 0, 0, 0, 1, 0, 11, 1, 0, 4}},
        {"assist ends a map-all sequence",
         map_all,
         [](LauncherModel* m) { launcher_model_begin_assist_capture(m, 1, false); },
         {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0}},
        {"assist past the count", idle,
         [](LauncherModel* m) { launcher_model_begin_assist_capture(m, 2, true); }, idle},
        {"cancel", map_all, launcher_model_cancel_capture, {0, 16, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"cancel an assist capture",
         assist,
         launcher_model_cancel_capture,
         {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"cancel leaves a hotkey capture", hotkey, launcher_model_cancel_capture, hotkey},
        {"cancel hotkey", hotkey, launcher_model_cancel_hk_capture, {0, 3, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 4}},
        {"cancel camera",
         camera,
         launcher_model_cancel_camera_capture,
         {0, 3, 0, 0, 0, 0, 0, 1, 0, 11, 0, 0, 4}},
        {"map-all needs the PlayStation", idle, launcher_model_begin_map_all, idle},
        {"advance without a sequence", keys, launcher_model_map_all_advance, keys},
    };
    for (const Case& c : cases) {
        auto model = plain_model();
        LauncherModel* m = model.get();
        m->profile = &kSystemProfileSnes;  // 12 buttons
        // Two assist bindings are offered, so index 1 is the last one accepted and index 2 is
        // refused.
        m->assist_controls_offered = 1;
        m->assist_binding_count = 2;
        // The start state is written after the profile and the assist settings, immediately before
        // the operation, so the comparison shows only what the operation changed.
        write_capture(*m, c.before);
        c.op(m);
        EXPECT_EQ(read_capture(*m), c.after) << c.name;
    }

    // Without a profile the limit is 12; assist captures need the title's table.
    auto model = plain_model();
    launcher_model_begin_capture(model.get(), 11);
    EXPECT_EQ(model->capture_active, 1);
    // The capture must be ended first; otherwise the final check that nothing is active could not
    // show that the assist request was refused.
    launcher_model_cancel_capture(model.get());
    // A count alone is not enough: assist_controls_offered is still off, so even index 0, which is
    // below the count, must not start a capture.
    model->assist_binding_count = 2;
    launcher_model_begin_assist_capture(model.get(), 0, false);
    EXPECT_EQ(model->capture_active, 0);
}

// Runs every ordered pair of the seven ways to start a capture, 49 in all, including each one
// after itself. Whatever was running, only the kind started last may be active afterwards.
TEST(BindingCapture, CapturesExcludeEachOther) {
    using Op = void (*)(LauncherModel*);
    struct Begin {
        const char* name;
        Op op;
        int kind;  // 0 button, 1 hotkey, 2 camera
    };
    const Begin begins[] = {
        {"key", [](LauncherModel* m) { launcher_model_begin_capture(m, 1); }, 0},
        {"slot", [](LauncherModel* m) { launcher_model_begin_capture_slot(m, 2, 1); }, 0},
        {"pad", [](LauncherModel* m) { launcher_model_begin_pad_capture(m, 3); }, 0},
        {"map-all", launcher_model_begin_map_all, 0},
        {"assist", [](LauncherModel* m) { launcher_model_begin_assist_capture(m, 0, true); }, 0},
        {"hotkey", [](LauncherModel* m) { launcher_model_begin_hk_capture(m, 5); }, 1},
        {"camera", [](LauncherModel* m) { launcher_model_begin_camera_capture(m, 6); }, 2},
    };
    for (const Begin& first : begins) {
        for (const Begin& second : begins) {
            auto model = plain_model();
            LauncherModel* m = model.get();
            // Map-all starts only under the PlayStation profile; with another one its rows would
            // start nothing and the pairs would prove nothing.
            m->profile = &kSystemProfilePsx;
            m->assist_controls_offered = 1;
            m->assist_binding_count = 1;
            first.op(m);
            second.op(m);
            const std::string pair = std::string(first.name) + " then " + second.name;
            EXPECT_EQ(m->capture_active, second.kind == 0 ? 1 : 0) << pair;
            EXPECT_EQ(m->hk_capture_active, second.kind == 1 ? 1 : 0) << pair;
            EXPECT_EQ(m->camera_capture_active, second.kind == 2 ? 1 : 0) << pair;
            // Only a single-button capture may join a running map-all sequence
            // (each of its steps is one); every other capture ends it.
            const std::string name = second.name;
            // Starting the sequence again while it is already running must leave it running, so
            // this holds for map-all after itself too.
            if (name == "map-all") {
                EXPECT_EQ(m->map_all_active, 1) << pair;
            }
            if (name == "assist" || second.kind != 0) {
                EXPECT_EQ(m->map_all_active, 0) << pair;
            }
        }
    }
}

TEST(BindingCapture, MapAllVisitsEveryPlayStationButton) {
    // Lists each button from 0 to 23 exactly once, but not in numeric order: step 4 asks for
    // button 16 and step 8 for button 6. A step number must therefore be turned into a button
    // through this table and never used as one.
    const int expected_order[] = {0,  1,  2,  3,  16, 17, 18, 19, 6,  5,  7,  4,
                                  20, 21, 22, 23, 8,  9,  10, 11, 14, 15, 12, 13};
    // {player source, has a GUID}: keys for a keyboard player and for a pad
    // player without a GUID, pad inputs for a pad player with one.
    const int players[][2] = {{1, 0}, {2, 1}, {2, 0}};
    for (const auto& p : players) {
        const bool pad = p[0] == 2 && p[1] == 1;
        auto model = plain_model();
        LauncherModel* m = model.get();
        m->profile = &kSystemProfilePsx;
        // The sequence works on the player chosen here. Its source and GUID decide between keys
        // and pad inputs, and the codes land in row 2 of the binding tables.
        m->config_player = 2;
        m->settings.player_source[2] = p[0];
        if (p[1]) copy_text(m->settings.pad_guid[2], "030000005e040000");
        launcher_model_begin_map_all(m);
        // The loop below makes sense only if the sequence has started, so a failure here ends the
        // test at once.
        ASSERT_EQ(m->map_all_active, 1);
        EXPECT_EQ(m->map_all_pad, 0);  // the first step starts with the flag clear
        for (int step = 0; step < LAUNCHER_MAP_ALL_STEPS; ++step) {
            ASSERT_EQ(m->capture_active, 1) << step;
            EXPECT_EQ(m->map_all_step, step);
            EXPECT_EQ(m->capture_button, expected_order[step]) << step;
            EXPECT_EQ(m->capture_pad, pad ? 1 : 0) << step;
            if (step > 0) {
                EXPECT_EQ(m->map_all_pad, pad ? 1 : 0) << step;
            }
            // Each step stores a different code, so a mix-up between buttons is visible: step 4
            // must leave 104 at button 16.
            if (pad)
                launcher_model_set_captured_pad(m, 100 + step);
            else
                launcher_model_set_captured_key(m, 100 + step);
            // Storing a code does not move the sequence on. The caller has to advance after each
            // one, and the advance after the last step ends the sequence and clears its flags, the
            // step counter and the capture.
            launcher_model_map_all_advance(m);
        }
        EXPECT_EQ(m->map_all_active, 0);
        EXPECT_EQ(m->map_all_pad, 0);
        EXPECT_EQ(m->map_all_step, 0);
        EXPECT_EQ(m->capture_active, 0);
        EXPECT_EQ(m->capture_pad, 0);
        for (int step = 0; step < LAUNCHER_MAP_ALL_STEPS; ++step) {
            const int button = expected_order[step];
            // The codes must be in the table of the chosen device, and the other device's table
            // must still be all zero for this player.
            EXPECT_EQ((pad ? m->settings.pad_bind : m->settings.key_bind)[2][button], 100 + step) << button;
            EXPECT_EQ((pad ? m->settings.key_bind : m->settings.pad_bind)[2][button], 0) << button;
        }
    }

    // A step out of the sequence's range ends it instead of reading past the order.
    auto model = plain_model();
    model->profile = &kSystemProfilePsx;
    model->map_all_active = 1;
    model->capture_active = 1;
    // Moving on by one from -7 gives -6, which is still before the start of the order, so a check
    // of the upper end alone would not stop it.
    model->map_all_step = -7;
    launcher_model_map_all_advance(model.get());
    EXPECT_EQ(model->map_all_active, 0);
    EXPECT_EQ(model->capture_active, 0);
}

// A code is stored only if a capture is running, the device matches the kind of capture, and the
// target is within the current limit. The limit is checked again when storing, since it can be
// tighter than the one that applied at the start.
TEST(BindingCapture, StoringCapturedCodes) {
    auto model = plain_model();
    LauncherModel* m = model.get();
    m->profile = &kSystemProfileGenesis;
    m->config_player = 1;
    m->settings.pad_mode[1] = 0;  // 3-button pad: 8 buttons

    // Nothing runs: nothing is stored.
    launcher_model_set_captured_key(m, 40);
    EXPECT_EQ(m->settings.key_bind[1][0], 0);

    // The capture starts under the profile's 12, but 9 is past the player's 8.
    launcher_model_begin_capture(m, 9);
    EXPECT_EQ(m->capture_active, 1);
    launcher_model_set_captured_key(m, 41);
    EXPECT_EQ(m->settings.key_bind[1][9], 0);
    // Begins anew over the capture of button 9, which is still active because the refused code did
    // not end it.
    launcher_model_begin_capture(m, 5);
    launcher_model_set_captured_pad(m, 42);  // a key capture takes no pad input
    EXPECT_EQ(m->settings.pad_bind[1][5], 0);
    launcher_model_set_captured_key(m, 43);
    EXPECT_EQ(m->settings.key_bind[1][5], 43);
    EXPECT_EQ(m->capture_active, 1);  // ending it is the caller's step
    // Switches the running capture from key to pad for the same button, so now the key code 44 is
    // refused and the pad code 45 is taken.
    launcher_model_begin_pad_capture(m, 5);
    launcher_model_set_captured_key(m, 44);
    EXPECT_EQ(m->settings.key_bind[1][5], 43);
    launcher_model_set_captured_pad(m, 45);
    EXPECT_EQ(m->settings.pad_bind[1][5], 45);

    // Assist bindings go to their own table.
    m->assist_controls_offered = 1;
    m->assist_binding_count = 2;
    launcher_model_begin_assist_capture(m, 1, false);
    launcher_model_set_captured_key(m, 46);
    EXPECT_EQ(m->settings.assist_key[1], 46);
    // Assist index 1 and button 1 share a number. This makes sure the code did not also go into
    // the player's ordinary key bindings.
    EXPECT_EQ(m->settings.key_bind[1][1], 0);
    launcher_model_begin_assist_capture(m, 0, true);
    launcher_model_set_captured_pad(m, 47);
    EXPECT_EQ(m->settings.assist_pad[0], 47);
    // With the count at 0, index 0 is no longer valid even though its capture is still active, so
    // 48 is dropped and the earlier 47 stays.
    m->assist_binding_count = 0;  // the table shrank under a running capture
    launcher_model_set_captured_pad(m, 48);
    EXPECT_EQ(m->settings.assist_pad[0], 47);
}

// Resetting a player's bindings needs both defaults_offered and assist_controls_offered. The test
// tries each flag alone first, then both, and the bindings change only in the last case.
TEST(BindingCapture, ResetsToTheTitlesDefaults) {
    auto model = plain_model();
    LauncherModel* m = model.get();
    // Every default has its own value and the current keys are all 1, so a reset that copies too
    // few entries or puts them in the wrong place is caught.
    for (int b = 0; b < LAUNCHER_MAX_BUTTONS; ++b) {
        m->default_settings.key_bind[3][b] = 200 + b;
        m->default_settings.pad_bind[3][b] = 300 + b;
        m->settings.key_bind[3][b] = 1;
    }
    for (int i = 0; i < LAUNCHER_ASSIST_BINDINGS; ++i) {
        m->assist_default_key[i] = 10 + i;
        m->assist_default_pad[i] = 20 + i;
    }
    m->defaults_offered = 1;
    launcher_model_reset_player_bindings(m, 3);  // assist controls not offered
    launcher_model_reset_assist_bindings(m);
    EXPECT_EQ(m->settings.key_bind[3][0], 1);
    EXPECT_EQ(m->settings.assist_key[0], 0);

    m->assist_controls_offered = 1;
    m->defaults_offered = 0;
    launcher_model_reset_player_bindings(m, 3);
    EXPECT_EQ(m->settings.key_bind[3][0], 1);
    m->defaults_offered = 1;
    launcher_model_reset_player_bindings(m, 3);
    launcher_model_reset_assist_bindings(m);
    for (int b = 0; b < LAUNCHER_MAX_BUTTONS; ++b) {
        EXPECT_EQ(m->settings.key_bind[3][b], 200 + b);
        EXPECT_EQ(m->settings.pad_bind[3][b], 300 + b);
    }
    // Only the chosen player's row may change; the neighbouring row keeps its zero.
    EXPECT_EQ(m->settings.key_bind[2][0], 0);
    for (int i = 0; i < LAUNCHER_ASSIST_BINDINGS; ++i) {
        EXPECT_EQ(m->settings.assist_key[i], 10 + i);
        EXPECT_EQ(m->settings.assist_pad[i], 20 + i);
    }
}

// Every operation here must return quietly when given a null model. Apart from the label at the
// end there is no result to check: the test passes if none of the calls crashes.
TEST(BindingCapture, NullModel) {
    using Op = void (*)(LauncherModel*);
    const Op ops[] = {
        launcher_model_begin_map_all,         launcher_model_map_all_advance,
        launcher_model_cancel_capture,        launcher_model_cancel_hk_capture,
        launcher_model_cancel_camera_capture, launcher_model_reset_assist_bindings,
        launcher_model_request_skip_toggle,   launcher_model_skip_confirm,
        launcher_model_skip_cancel,
    };
    // The table holds the operations that take only the model. The others need further arguments
    // and so are called one by one below.
    for (Op op : ops) op(nullptr);
    launcher_model_begin_capture(nullptr, 1);
    launcher_model_begin_capture_slot(nullptr, 1, 1);
    launcher_model_begin_pad_capture(nullptr, 1);
    launcher_model_begin_assist_capture(nullptr, 0, true);
    launcher_model_begin_hk_capture(nullptr, 1);
    launcher_model_begin_camera_capture(nullptr, 1);
    launcher_model_set_captured_key(nullptr, 1);
    launcher_model_set_captured_pad(nullptr, 1);
    launcher_model_reset_player_bindings(nullptr, 0);
    launcher_model_set_source(nullptr, 0, 2, 1, "a", "b");
    launcher_model_cycle_player_src(nullptr, 0);
    launcher_model_set_pad_mode(nullptr, 0, 1);
    launcher_model_set_deadzone(nullptr, 0, 1);
    launcher_model_deadzone_delta(nullptr, 0, 1);
    launcher_model_set_mouse_source(nullptr, 1);
    launcher_model_set_mouse_sensitivity(nullptr, 0.1f);
    launcher_model_toggle_mouse_invert_x(nullptr);
    launcher_model_toggle_mouse_invert_y(nullptr);
    launcher_model_set_mouse_bind(nullptr, 0, 1);
    launcher_model_set_gyro_sensitivity(nullptr, 1.0f);
    // The label function returns a real string even without a model, so its result can be shown
    // without a null check.
    EXPECT_STREQ(launcher_model_player_src_label(nullptr, 0), "None");
}

}  // namespace
}  // namespace halvex::launcher::test
