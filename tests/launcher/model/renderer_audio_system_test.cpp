// The renderer choice under its three descriptions, the shader path, vertical
// sync, and the audio and system settings: cycles, clamps, labels, gates and
// the null model.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "launcher/model/model_text.h"
#include "support/plain_model.h"

namespace halvex::launcher::test {
namespace {

// The tables have static storage because the model keeps bare pointers to them while a test runs.
// Their lengths must agree with the counts that renderer_model() sets, since nothing else records
// where a table ends.
const char* const kIds[] = {"gl", "sw", "vk"};
// Runs parallel to kIds. The empty middle entry makes position 1 fall back to its id, so the label
// expected there is "sw" and not an empty text.
const char* const kIdLabels[] = {"OpenGL", "", "Vulkan"};
// The null entry stands for a listed position without an id: it still counts as a renderer, but
// its id and its label both read as empty.
const char* const kIdsWithHole[] = {"gl", nullptr};
const char* const kLabels[] = {"Software", "OpenGL 3.3"};
// Holds no OpenGL entry, so repairing a bad index has nothing to prefer and must settle on
// position 0.
const char* const kNoOpenGl[] = {"Software", "Vulkan"};

// How a case's title describes its renderers.
enum class Desc {
    kIds,
    kIdsLabelled,
    kIdsHole,
    // Ids are present but the count is 0. This differs from having no description: the list counts
    // as zero renderers, and the choice is not offered even with the flag set.
    kIdsEmpty,
    kLabels,
    kLabelsNoGl,
    // A label table with count 0 behaves like kNone, falling back to the built-in pair of two
    // renderers.
    kLabelsEmpty,
    kNone,
    // Same as kNone but with the NES profile, which changes the names and the order of the
    // built-in pair.
    kNoneNes
};

// Starts from plain_model() and sets just the fields that one description needs, so ids and labels
// stay unset unless the case asks for them. The caller owns the model and must hold the pointer
// for as long as it uses the raw one taken from it.
std::unique_ptr<LauncherModel> renderer_model(Desc desc, uint8_t offered = 1) {
    auto model = plain_model();
    LauncherModel* m = model.get();
    m->renderer_offered = offered;
    switch (desc) {
        case Desc::kIds:
            m->renderer_ids = kIds;
            m->renderer_count = 3;
            break;
        case Desc::kIdsLabelled:
            m->renderer_ids = kIds;
            m->renderer_labels = kIdLabels;
            m->renderer_count = 3;
            break;
        case Desc::kIdsHole:
            m->renderer_ids = kIdsWithHole;
            m->renderer_count = 2;
            break;
        case Desc::kIdsEmpty:
            m->renderer_ids = kIds;
            m->renderer_count = 0;
            break;
        case Desc::kLabels:
            m->renderer_labels = kLabels;
            m->renderer_count = 2;
            break;
        case Desc::kLabelsNoGl:
            m->renderer_labels = kNoOpenGl;
            m->renderer_count = 2;
            break;
        case Desc::kLabelsEmpty:
            m->renderer_labels = kLabels;
            m->renderer_count = 0;
            break;
        case Desc::kNone:
            // Neither table nor count is touched, which leaves the model on its built-in pair.
            break;
        case Desc::kNoneNes:
            m->profile = &kSystemProfileNes;
            break;
    }
    return model;
}

// One renderer operation from a stored (index, id) to the expected pair.
struct RendererCase {
    const char* name;
    Desc desc;
    int index;
    const char* id;
    // Only operations that take nothing but the model fit here. The setters with an argument have
    // a table of their own in the next test.
    void (*op)(LauncherModel*);
    int after_index;
    const char* after_id;
    // Comes last with a default so that a row can leave it out. Only the rows about a choice that
    // is not offered pass 0.
    uint8_t offered = 1;
};

// Writes the index and the id straight into the settings, past the setters, so that a case can
// start from a pair that does not agree, such as index 0 with id "vk".
void run(const RendererCase& c) {
    auto model = renderer_model(c.desc, c.offered);
    model->settings.renderer_index = c.index;
    copy_text(model->settings.renderer_id, c.id);
    c.op(model.get());
    EXPECT_EQ(model->settings.renderer_index, c.after_index) << c.name;
    EXPECT_STREQ(model->settings.renderer_id, c.after_id) << c.name;
}

TEST(RendererChoice, ConsistencyOnOpen) {
    const auto apply = launcher_model_apply_renderer_settings;
    // With an id list the id decides and the index follows: "vk" stored with index 0 becomes 2,
    // and an unknown or empty id resets the pair to 0 and "gl". With labels the index decides: 0
    // is kept, while 5 is out of range and goes to the OpenGL label at 1. The built-in pair sends
    // both 7 and -2 to 1. A choice that is not offered keeps even an invalid pair.
    const RendererCase cases[] = {
        {"unknown id", Desc::kIds, 1, "vk2", apply, 0, "gl"},
        {"known id", Desc::kIds, 0, "vk", apply, 2, "vk"},
        {"empty id", Desc::kIds, 2, "", apply, 0, "gl"},
        {"empty id list", Desc::kIdsEmpty, 3, "x", apply, 0, ""},
        {"label index out of range", Desc::kLabels, 5, "", apply, 1, ""},
        {"label index kept", Desc::kLabels, 0, "", apply, 0, ""},
        {"no OpenGL label", Desc::kLabelsNoGl, -1, "", apply, 0, ""},
        {"none, 7", Desc::kNone, 7, "", apply, 1, ""},
        {"none, 0", Desc::kNone, 0, "", apply, 0, ""},
        {"none, -2", Desc::kLabelsEmpty, -2, "", apply, 1, ""},
        {"not offered", Desc::kIds, 7, "zz", apply, 7, "zz", 0},
    };
    for (const RendererCase& c : cases) run(c);
}

TEST(RendererChoice, NextAndChosenRenderer) {
    const auto next = launcher_model_toggle_renderer;
    // The step is index plus one, wrapped by the count: 2 of 3 goes to 0. A negative index is not
    // lifted into range first, so -3 becomes -2 and the id is cleared because no entry matches. An
    // empty list leaves the pair alone, and the built-in pair flips between 0 and 1, with 7 going
    // to 0. Unlike apply, the toggle also works when the choice is not offered.
    const RendererCase toggles[] = {
        {"ids wrap", Desc::kIds, 2, "vk", next, 0, "gl"},
        {"ids step", Desc::kIds, 0, "gl", next, 1, "sw"},
        {"ids negative", Desc::kIds, -3, "gl", next, -2, ""},
        {"ids hole", Desc::kIdsHole, 0, "gl", next, 1, ""},
        {"empty id list", Desc::kIdsEmpty, 1, "x", next, 1, "x"},
        {"labels wrap", Desc::kLabels, 1, "", next, 0, ""},
        {"none from 7", Desc::kNone, 7, "", next, 0, ""},
        {"none from 0", Desc::kNone, 0, "", next, 1, ""},
        {"not offered still toggles", Desc::kNone, 0, "", next, 1, "", 0},
    };
    for (const RendererCase& c : toggles) run(c);

    // Needs a type of its own because launcher_model_set_renderer takes a choice, which the plain
    // function pointer in RendererCase cannot carry.
    struct SetCase {
        const char* name;
        Desc desc;
        int choice;
        int after_index;
        const char* after_id;
        uint8_t offered;
    };
    // The choice is clamped to the description in use: 5 of three ids gives 2 and "vk", -1 gives 0
    // and "gl". Labels and the built-in pair clamp the same way but clear the id. An empty id list
    // offers nothing to clamp to, so the call is refused, while an empty label list still clamps 3
    // to 1 within the built-in pair.
    const SetCase sets[] = {
        {"ids past the end", Desc::kIds, 5, 2, "vk", 1},
        {"ids negative", Desc::kIds, -1, 0, "gl", 1},
        {"empty id list", Desc::kIdsEmpty, 1, 4, "keep", 1},
        {"labels", Desc::kLabels, 9, 1, "", 1},
        {"labels negative", Desc::kLabels, -9, 0, "", 1},
        {"none", Desc::kNone, 5, 1, "", 1},
        {"none negative", Desc::kNone, -2, 0, "", 1},
        {"empty label list", Desc::kLabelsEmpty, 3, 1, "", 1},
        {"not offered", Desc::kIds, 1, 4, "keep", 0},
    };
    for (const SetCase& c : sets) {
        auto model = renderer_model(c.desc, c.offered);
        // Index 4 and id "keep" match no entry of any description, so finding them afterwards
        // proves that the call changed nothing.
        model->settings.renderer_index = 4;
        copy_text(model->settings.renderer_id, "keep");
        launcher_model_set_renderer(model.get(), c.choice);
        EXPECT_EQ(model->settings.renderer_index, c.after_index) << c.name;
        EXPECT_STREQ(model->settings.renderer_id, c.after_id) << c.name;
    }

    auto model = renderer_model(Desc::kIds);
    LauncherModel* m = model.get();
    // Choosing by id has to move the index as well, here to 2, or the two stored fields would
    // disagree.
    launcher_model_set_renderer_id(m, "vk");
    EXPECT_EQ(m->settings.renderer_index, 2);
    EXPECT_STREQ(launcher_model_renderer_id(m), "vk");
    // An unknown, an empty and a null id are refused in turn. None of them may reset the choice,
    // which is why index 2 is checked after all three.
    launcher_model_set_renderer_id(m, "zz");
    launcher_model_set_renderer_id(m, "");
    launcher_model_set_renderer_id(m, nullptr);
    EXPECT_EQ(m->settings.renderer_index, 2);
    // With the offer withdrawn even the valid id "gl" is refused. The old index 2 differs from the
    // 0 that "gl" would give, so a change would show.
    m->renderer_offered = 0;
    launcher_model_set_renderer_id(m, "gl");
    EXPECT_EQ(m->settings.renderer_index, 2);
    auto labels = renderer_model(Desc::kLabels);
    // A model described by labels has no ids to search, so the id must not be stored.
    launcher_model_set_renderer_id(labels.get(), "gl");
    EXPECT_EQ(labels->settings.renderer_index, 0);
    EXPECT_STREQ(labels->settings.renderer_id, "");
}

TEST(RendererChoice, CountsOfferAndLabels) {
    struct Case {
        Desc desc;
        int count;
        int offered;
        const char* at[4];  // labels of positions -1, 0, 1, 2
        int index;          // the stored choice
        const char* label;
    };
    // With ids, a position outside the list has an empty label, so a stored 5 shows nothing. With
    // labels, a stored index is clamped for display: 5 shows "OpenGL 3.3" and -1 shows "Software",
    // although asking for those positions directly gives an empty text. In the built-in pair only
    // position 0 has its own name and other positions give the second one, so 7 shows "OpenGL".
    // Under the NES profile position 0 is "Accelerated" and the rest "Software".
    const Case cases[] = {
        {Desc::kIds, 3, 1, {"", "gl", "sw", "vk"}, 1, "sw"},
        {Desc::kIdsLabelled, 3, 1, {"", "OpenGL", "sw", "Vulkan"}, 2, "Vulkan"},
        {Desc::kIdsLabelled, 3, 1, {"", "OpenGL", "sw", "Vulkan"}, 5, ""},
        {Desc::kIdsHole, 2, 1, {"", "gl", "", ""}, 1, ""},
        {Desc::kIdsEmpty, 0, 0, {"", "", "", ""}, 0, ""},
        {Desc::kLabels, 2, 1, {"", "Software", "OpenGL 3.3", ""}, 5, "OpenGL 3.3"},
        {Desc::kLabels, 2, 1, {"", "Software", "OpenGL 3.3", ""}, -1, "Software"},
        {Desc::kLabelsEmpty, 2, 1, {"OpenGL", "Software", "OpenGL", "OpenGL"}, 7, "OpenGL"},
        {Desc::kNone, 2, 1, {"OpenGL", "Software", "OpenGL", "OpenGL"}, 0, "Software"},
        {Desc::kNoneNes, 2, 1, {"Software", "Accelerated", "Software", "Software"}, 1, "Software"},
    };
    for (const Case& c : cases) {
        auto model = renderer_model(c.desc);
        LauncherModel* m = model.get();
        m->settings.renderer_index = c.index;
        // A scoped enum cannot be streamed into a failure message, so the cast prints its number.
        const int desc = static_cast<int>(c.desc);
        EXPECT_EQ(launcher_model_renderer_count(m), c.count) << desc;
        EXPECT_EQ(launcher_model_renderer_offered(m), c.offered) << desc;
        // Position i is found at c.at[i + 1], because the expected labels begin with position -1.
        for (int i = -1; i <= 2; ++i)
            EXPECT_STREQ(launcher_model_renderer_label_at(m, i), c.at[i + 1]) << desc;
        EXPECT_STREQ(launcher_model_renderer_label(m), c.label) << desc << " " << c.index;
        // Clearing the flag hides the choice for each description, including those that have
        // renderers to list.
        m->renderer_offered = 0;
        EXPECT_EQ(launcher_model_renderer_offered(m), 0) << desc;
    }
    auto model = renderer_model(Desc::kIds);
    // A negative count is read as 0, so code that loops up to the count never runs backwards or
    // past a table.
    model->renderer_count = -4;
    EXPECT_EQ(launcher_model_renderer_count(model.get()), 0);
    // No note is reported as null and not as an empty text, so a caller has to test the pointer
    // before using it.
    EXPECT_EQ(launcher_model_renderer_note(model.get()), nullptr);
    model->renderer_note = "Needs OpenGL 3.3";
    EXPECT_STREQ(launcher_model_renderer_note(model.get()), "Needs OpenGL 3.3");
}

TEST(RendererChoice, ShaderMovesToTheHardwareRenderer) {
    auto model = renderer_model(Desc::kNone);
    LauncherModel* m = model.get();
    // While shaders are not offered the whole call is refused, so the path stays empty.
    launcher_model_set_shader_path(m, "crt.glsl");
    EXPECT_STREQ(m->settings.shader_path, "");  // shaders not offered
    m->shader_offered = 1;
    launcher_model_set_shader_path(m, "crt.glsl");
    EXPECT_STREQ(m->settings.shader_path, "crt.glsl");
    // Storing a path also selects output method 2 and renderer 1. The three settings change
    // together, so a new way of setting a shader has to keep them in step.
    EXPECT_EQ(m->settings.output_method, 2);
    EXPECT_EQ(m->settings.renderer_index, 1);
    EXPECT_STREQ(m->settings.renderer_id, "");
    launcher_model_clear_shader_path(m);
    EXPECT_STREQ(m->settings.shader_path, "");
    EXPECT_EQ(m->settings.renderer_index, 1);  // clearing does not switch back

    // An empty path only clears; a long one is cut to 511 characters.
    m->settings.renderer_index = 0;
    m->settings.output_method = 0;
    // A null path must not count as choosing a shader: the renderer and the output method, both
    // set to 0 beforehand, stay at 0.
    launcher_model_set_shader_path(m, nullptr);
    EXPECT_EQ(m->settings.renderer_index, 0);
    EXPECT_EQ(m->settings.output_method, 0);
    // 600 characters exceed the field, so the first 511 are kept and one place remains for the
    // terminator.
    const std::string long_path(600, 's');
    launcher_model_set_shader_path(m, long_path.c_str());
    EXPECT_EQ(std::string(m->settings.shader_path), long_path.substr(0, 511));

    // The move goes to position 1 whatever is listed there. The id is copied from the same
    // position, giving "sw" from kIds and an empty text from the null entry.
    const std::pair<Desc, const char*> ids[] = {{Desc::kIds, "sw"}, {Desc::kIdsHole, ""}};
    for (const auto& [desc, id] : ids) {
        auto listed = renderer_model(desc);
        listed->shader_offered = 1;
        launcher_model_set_shader_path(listed.get(), "crt.glsl");
        EXPECT_STREQ(listed->settings.renderer_id, id);
    }
    auto single = renderer_model(Desc::kIds);
    // With only one renderer counted, position 1 lies past the end. The index still becomes 1, but
    // the id stays empty and "sw" is not read from beyond the count.
    single->renderer_count = 1;
    single->shader_offered = 1;
    launcher_model_set_shader_path(single.get(), "crt.glsl");
    EXPECT_EQ(single->settings.renderer_index, 1);
    EXPECT_STREQ(single->settings.renderer_id, "");

    // The gate covers clearing too. The path is written directly because the setter would refuse
    // it in this state, and it must still be there afterwards.
    m->shader_offered = 0;
    copy_text(m->settings.shader_path, "kept.glsl");
    launcher_model_clear_shader_path(m);
    EXPECT_STREQ(m->settings.shader_path, "kept.glsl");
}

using Op = void (*)(LauncherModel*);
using Field = int32_t LauncherSettings::*;

TEST(SystemSettings, CyclesClampsAndGates) {
    struct Case {
        const char* name;
        Op op;
        // A pointer to member lets a single loop set and read whichever setting the row names.
        Field field;
        int before;
        int after;
        // The offer flag that must be set for the operation to work. The loop below runs a gated
        // row once with the flag off and once with it on.
        uint8_t LauncherModel::*gate;  // null: not gated
    };
    // A stored value outside a cycle is treated as one of its members before the step. Vsync 0 and
    // 7 count as 1 and go to 2, depth 75 counts as 50 and goes to 100, interval 10 counts as 15
    // and goes to 30, while frequency 22050 goes to 32000. The frequency order is not numeric:
    // 48000 is followed by 32040, then 32000. Toggling vsync differs from cycling it at 3, giving
    // 2 where the cycle gives 1. The vsync setter ignores 0 and 4 and does not clamp them, but
    // volume is clamped to 0 and 100.
    const Case cases[] = {
        {"vsync", launcher_model_cycle_vsync, &LauncherSettings::vsync, 1, 2, &LauncherModel::vsync_offered},
        {"vsync", launcher_model_cycle_vsync, &LauncherSettings::vsync, 2, 3, &LauncherModel::vsync_offered},
        {"vsync", launcher_model_cycle_vsync, &LauncherSettings::vsync, 3, 1, &LauncherModel::vsync_offered},
        {"vsync", launcher_model_cycle_vsync, &LauncherSettings::vsync, 0, 2, &LauncherModel::vsync_offered},
        {"vsync", launcher_model_cycle_vsync, &LauncherSettings::vsync, 7, 2, &LauncherModel::vsync_offered},
        {"toggle vsync", launcher_model_toggle_vsync, &LauncherSettings::vsync, 2, 1,
         &LauncherModel::vsync_offered},
        {"toggle vsync", launcher_model_toggle_vsync, &LauncherSettings::vsync, 3, 2,
         &LauncherModel::vsync_offered},
        {"set vsync 3", [](LauncherModel* m) { launcher_model_set_vsync(m, 3); }, &LauncherSettings::vsync, 1,
         3, &LauncherModel::vsync_offered},
        {"set vsync 4", [](LauncherModel* m) { launcher_model_set_vsync(m, 4); }, &LauncherSettings::vsync, 1,
         1, &LauncherModel::vsync_offered},
        {"set vsync 0", [](LauncherModel* m) { launcher_model_set_vsync(m, 0); }, &LauncherSettings::vsync, 2,
         2, &LauncherModel::vsync_offered},
        {"freq", launcher_model_cycle_freq, &LauncherSettings::audio_freq, 32000, 32768, nullptr},
        {"freq", launcher_model_cycle_freq, &LauncherSettings::audio_freq, 32768, 44100, nullptr},
        {"freq", launcher_model_cycle_freq, &LauncherSettings::audio_freq, 44100, 48000, nullptr},
        {"freq", launcher_model_cycle_freq, &LauncherSettings::audio_freq, 48000, 32040, nullptr},
        {"freq", launcher_model_cycle_freq, &LauncherSettings::audio_freq, 32040, 32000, nullptr},
        {"freq", launcher_model_cycle_freq, &LauncherSettings::audio_freq, 22050, 32000, nullptr},
        {"volume +10", [](LauncherModel* m) { launcher_model_volume_delta(m, 10); },
         &LauncherSettings::volume, 95, 100, nullptr},
        {"volume -5", [](LauncherModel* m) { launcher_model_volume_delta(m, -5); }, &LauncherSettings::volume,
         3, 0, nullptr},
        {"volume min",
         [](LauncherModel* m) { launcher_model_volume_delta(m, std::numeric_limits<int>::min()); },
         &LauncherSettings::volume, 50, 0, nullptr},
        {"volume +1", [](LauncherModel* m) { launcher_model_volume_delta(m, 1); }, &LauncherSettings::volume,
         40, 41, nullptr},
        {"spu hq", launcher_model_toggle_spu_hq, &LauncherSettings::spu_hq, 0, 1, nullptr},
        {"rewind", launcher_model_toggle_rewind_enabled, &LauncherSettings::rewind_enabled, 1, 0,
         &LauncherModel::rewind_offered},
        {"depth", launcher_model_cycle_rewind_depth, &LauncherSettings::rewind_depth, 50, 100,
         &LauncherModel::rewind_offered},
        {"depth", launcher_model_cycle_rewind_depth, &LauncherSettings::rewind_depth, 150, 200,
         &LauncherModel::rewind_offered},
        {"depth", launcher_model_cycle_rewind_depth, &LauncherSettings::rewind_depth, 200, 50,
         &LauncherModel::rewind_offered},
        {"depth", launcher_model_cycle_rewind_depth, &LauncherSettings::rewind_depth, 75, 100,
         &LauncherModel::rewind_offered},
        {"interval", launcher_model_cycle_rewind_interval, &LauncherSettings::rewind_interval, 1, 4,
         &LauncherModel::rewind_offered},
        {"interval", launcher_model_cycle_rewind_interval, &LauncherSettings::rewind_interval, 12, 15,
         &LauncherModel::rewind_offered},
        {"interval", launcher_model_cycle_rewind_interval, &LauncherSettings::rewind_interval, 15, 30,
         &LauncherModel::rewind_offered},
        {"interval", launcher_model_cycle_rewind_interval, &LauncherSettings::rewind_interval, 30, 1,
         &LauncherModel::rewind_offered},
        {"interval", launcher_model_cycle_rewind_interval, &LauncherSettings::rewind_interval, 10, 30,
         &LauncherModel::rewind_offered},
        {"skip fmv", launcher_model_toggle_skip_fmv, &LauncherSettings::skip_fmv, 0, 1, nullptr},
        {"turbo loads", launcher_model_toggle_turbo_loads, &LauncherSettings::turbo_loads, 3, 0, nullptr},
    };
    for (const Case& c : cases) {
        for (int offered = 0; offered < 2; ++offered) {
            // An ungated row has no flag to turn off, so its first pass would expect no change and
            // fail.
            if (c.gate == nullptr && offered == 0) continue;
            auto model = plain_model();
            // The test for null has to come first, because applying a null member pointer is
            // undefined.
            if (c.gate != nullptr) (*model).*c.gate = static_cast<uint8_t>(offered);
            model->settings.*c.field = c.before;
            c.op(model.get());
            // With the flag off the setting must still hold its old value, so the operation may
            // not even normalise an invalid one.
            EXPECT_EQ(model->settings.*c.field, offered ? c.after : c.before)
                << c.name << " from " << c.before << (offered ? "" : " not offered");
        }
    }
}

TEST(SystemSettings, DeadzoneStepsForBothPlayers) {
    // The step goes to the next multiple of five above the value and starts over from 50: 7 gives
    // 10, 48 gives 50, and both 50 and 99 give 0. A negative value counts as 0 and so gives 5.
    const int steps[][2] = {{7, 10}, {50, 0}, {48, 50}, {0, 5}, {-5, 5}, {99, 0}};
    for (const auto& s : steps) {
        auto model = plain_model();
        model->settings.deadzone[0] = s[0];
        // Stepped by itself, 33 would become 35, which no row expects. Finding s[1] in this slot
        // shows that the first player's value drives both.
        model->settings.deadzone[1] = 33;
        launcher_model_cycle_deadzone_pct(model.get());
        EXPECT_EQ(model->settings.deadzone[0], s[1]) << s[0];
        EXPECT_EQ(model->settings.deadzone[1], s[1]) << s[0];
        // The third slot belongs to neither of the two and must be left alone.
        EXPECT_EQ(model->settings.deadzone[2], 0);
    }
}

TEST(SystemSettings, LanguagesAndLabels) {
    static const char* const kLanguages[] = {"English", nullptr, "Deutsch"};
    auto model = plain_model();
    LauncherModel* m = model.get();
    // Without a language list the cycle has nothing to step through. It must leave 0 in place and
    // must not divide by a count of zero.
    launcher_model_cycle_language(m);
    EXPECT_EQ(m->settings.language, 0);
    EXPECT_STREQ(launcher_model_language_label(m), "");
    m->language_names = kLanguages;
    m->language_count = 3;
    // The step from 0 lands on 1 although that name is null, so the cycle does not skip holes. The
    // last entry wraps to 0, and a negative index restarts at 0.
    const int steps[][2] = {{0, 1}, {2, 0}, {-4, 0}};
    for (const auto& s : steps) {
        m->settings.language = s[0];
        launcher_model_cycle_language(m);
        EXPECT_EQ(m->settings.language, s[1]) << s[0];
    }
    // For display the index is clamped to the list, so 9 shows the last name and -2 the first. The
    // null name at 1 becomes an empty text, which keeps the result usable as a string.
    const std::pair<int, const char*> labels[] = {{0, "English"}, {1, ""}, {9, "Deutsch"}, {-2, "English"}};
    for (const auto& [language, text] : labels) {
        m->settings.language = language;
        EXPECT_STREQ(launcher_model_language_label(m), text) << language;
    }

    using Label = const char* (*)(LauncherModel*);
    struct Case {
        Label label;
        Field field;
        int value;
        const char* text;
    };
    // Labels treat unlisted values as the cycles do: vsync 0 reads "On" like 1, depth 75 reads
    // "50" and interval 10 reads "15". The frequency is the exception, printed as stored, so 22050
    // is shown even though the cycle would never reach it.
    const Case cases[] = {
        {launcher_model_vsync_label, &LauncherSettings::vsync, 0, "On"},
        {launcher_model_vsync_label, &LauncherSettings::vsync, 1, "On"},
        {launcher_model_vsync_label, &LauncherSettings::vsync, 2, "Off"},
        {launcher_model_vsync_label, &LauncherSettings::vsync, 3, "Adaptive"},
        {launcher_model_freq_label, &LauncherSettings::audio_freq, 44100, "44100 Hz"},
        {launcher_model_freq_label, &LauncherSettings::audio_freq, 22050, "22050 Hz"},
        {launcher_model_rewind_depth_label, &LauncherSettings::rewind_depth, 150, "150"},
        {launcher_model_rewind_depth_label, &LauncherSettings::rewind_depth, 75, "50"},
        {launcher_model_rewind_interval_label, &LauncherSettings::rewind_interval, 10, "15"},
        {launcher_model_rewind_interval_label, &LauncherSettings::rewind_interval, 30, "30"},
        {launcher_model_rewind_interval_label, &LauncherSettings::rewind_interval, 1, "1"},
    };
    for (const Case& c : cases) {
        auto labelled = plain_model();
        labelled->settings.*c.field = c.value;
        EXPECT_STREQ(c.label(labelled.get()), c.text) << c.value;
    }
    // The label clamps to the range 0 to 50 but does not round to a step of five, so 7 stays "7%"
    // while 80 becomes "50%".
    const std::pair<int, const char*> deadzones[] = {{7, "7%"}, {80, "50%"}, {-3, "0%"}};
    for (const auto& [pct, text] : deadzones) {
        m->settings.deadzone[0] = pct;
        EXPECT_STREQ(launcher_model_deadzone_pct_label(m), text) << pct;
    }
}

TEST(SystemSettings, NullModel) {
    // The operations that take only the model. A new one of that shape belongs in this list, so
    // that its null check is covered.
    const Op ops[] = {
        launcher_model_apply_renderer_settings,
        launcher_model_toggle_renderer,
        launcher_model_clear_shader_path,
        launcher_model_cycle_vsync,
        launcher_model_toggle_vsync,
        launcher_model_cycle_freq,
        launcher_model_toggle_spu_hq,
        launcher_model_toggle_rewind_enabled,
        launcher_model_cycle_rewind_depth,
        launcher_model_cycle_rewind_interval,
        launcher_model_toggle_skip_fmv,
        launcher_model_toggle_turbo_loads,
        launcher_model_cycle_language,
        launcher_model_cycle_deadzone_pct,
    };
    // There is nothing to compare afterwards: the test passes if each call returns without
    // touching the null pointer.
    for (Op op : ops) op(nullptr);
    launcher_model_set_renderer(nullptr, 1);
    launcher_model_set_renderer_id(nullptr, "gl");
    launcher_model_set_shader_path(nullptr, "a");
    launcher_model_set_vsync(nullptr, 1);
    launcher_model_volume_delta(nullptr, 1);
    EXPECT_STREQ(launcher_model_renderer_id(nullptr), "");
    // A null model counts zero renderers, unlike an undescribed one, which counts two. The labels
    // below still come from the built-in pair.
    EXPECT_EQ(launcher_model_renderer_count(nullptr), 0);
    EXPECT_EQ(launcher_model_renderer_offered(nullptr), 0);
    EXPECT_EQ(launcher_model_renderer_note(nullptr), nullptr);
    EXPECT_STREQ(launcher_model_renderer_label_at(nullptr, 0), "Software");
    EXPECT_STREQ(launcher_model_renderer_label_at(nullptr, 1), "OpenGL");
    EXPECT_STREQ(launcher_model_renderer_label(nullptr), "Software");
    EXPECT_STREQ(launcher_model_vsync_label(nullptr), "On");
    EXPECT_STREQ(launcher_model_freq_label(nullptr), "0 Hz");
    // The labels for a null model are those of a zero setting, so the depth falls back to "50" and
    // the interval to "15", while the frequency has no fallback and prints "0 Hz".
    EXPECT_STREQ(launcher_model_rewind_depth_label(nullptr), "50");
    EXPECT_STREQ(launcher_model_rewind_interval_label(nullptr), "15");
    EXPECT_STREQ(launcher_model_language_label(nullptr), "");
    EXPECT_STREQ(launcher_model_deadzone_pct_label(nullptr), "0%");
}

}  // namespace
}  // namespace halvex::launcher::test
