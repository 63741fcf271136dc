// The catalogue of environment switches: each kind's reading, the numbers,
// the switches read once against those read at each use, and the catalogue
// itself.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "platform/env_catalogue.h"
#include "support/scoped_env.h"

namespace {

using namespace halvex::platform;

// Passes the kind and the text straight to the reading rule, so neither the real environment nor a
// kept reading plays a part.
TEST(EnvCatalogue, SwitchReadingsByKind) {
    struct Case {
        EnvKind kind;
        const char* value;  // null: unset
        bool on;
    };
    // The rows sit where the kinds part ways. "00" is off for kOn and kOnUnlessLeadingZero, which
    // go by the leading zero, but on for kOnUnlessZero and kSetNotZero, where only "0" itself is
    // off. Those last two differ when the variable is unset: on for the first, off for the second.
    // An empty value counts for kPresent but not for kPath.
    const Case cases[] = {
        {EnvKind::kOn, nullptr, false},
        {EnvKind::kOn, "", false},
        {EnvKind::kOn, "0", false},
        {EnvKind::kOn, "00", false},
        {EnvKind::kOn, "0x1", false},
        {EnvKind::kOn, "1", true},
        {EnvKind::kOn, "yes", true},
        {EnvKind::kOnUnlessZero, nullptr, true},
        {EnvKind::kOnUnlessZero, "", true},
        {EnvKind::kOnUnlessZero, "00", true},
        {EnvKind::kOnUnlessZero, "0", false},
        {EnvKind::kOnUnlessLeadingZero, nullptr, true},
        {EnvKind::kOnUnlessLeadingZero, "", true},
        {EnvKind::kOnUnlessLeadingZero, "1", true},
        {EnvKind::kOnUnlessLeadingZero, "0", false},
        {EnvKind::kOnUnlessLeadingZero, "00", false},
        {EnvKind::kSetNotZero, nullptr, false},
        {EnvKind::kSetNotZero, "", true},
        {EnvKind::kSetNotZero, "00", true},
        {EnvKind::kSetNotZero, "0", false},
        {EnvKind::kPresent, nullptr, false},
        {EnvKind::kPresent, "", true},
        {EnvKind::kPresent, "0", true},
        {EnvKind::kPath, "", false},
        {EnvKind::kPath, "out.csv", true},
    };
    // The message swaps a null value for "(unset)", because streaming a null `char*` is undefined.
    for (const Case& c : cases)
        EXPECT_EQ(env_switch_reading(c.kind, c.value), c.on)
            << static_cast<int>(c.kind) << " " << (c.value ? c.value : "(unset)");
}

TEST(EnvCatalogue, NumberRules) {
    // The prefix picks the base: 0x is hexadecimal and a leading 0 octal, so "010" is 8. Reading
    // stops at the first character that is no digit, and text without digits gives 0 rather than
    // no value.
    EXPECT_EQ(parse_env_unsigned("0x100"), 256u);
    EXPECT_EQ(parse_env_unsigned("010"), 8u);
    EXPECT_EQ(parse_env_unsigned("12abc"), 12u);
    EXPECT_EQ(parse_env_unsigned("abc"), 0u);
    EXPECT_EQ(parse_env_signed(EnvKind::kSigned, "-7"), -7);
    EXPECT_EQ(parse_env_signed(EnvKind::kSigned, "0x10"), 0) << "decimal: the digits before the x";
    EXPECT_EQ(parse_env_signed(EnvKind::kSigned, "abc"), 0);
    // Unlike kSigned, kInteger honours the 0x prefix and tells "no number" apart from 0.
    EXPECT_EQ(parse_env_signed(EnvKind::kInteger, "0x10"), 16);
    EXPECT_EQ(parse_env_signed(EnvKind::kInteger, "abc"), std::nullopt);
    EXPECT_EQ(parse_env_signed(EnvKind::kDecimal, "-1700000000"), -1700000000);
    EXPECT_EQ(parse_env_signed(EnvKind::kDecimal, ""), std::nullopt);
    EXPECT_EQ(parse_env_signed(EnvKind::kDecimal, nullptr), std::nullopt);
}

TEST(EnvCatalogue, ReadingsOfTheSwitches) {
    {
        ScopedEnv v("HALVEX_HANG_WATCHDOG", "1");
        EXPECT_TRUE(env_on(Env::kHangWatchdog));
        EXPECT_TRUE(env_set(Env::kHangWatchdog));
    }
    // The scope has ended and the variable is gone with it; a reading that outlived it would still
    // be on.
    EXPECT_FALSE(env_on(Env::kHangWatchdog));
    EXPECT_FALSE(env_set(Env::kHangWatchdog));
    {
        ScopedEnv v("HALVEX_PRESENT_IN_PLACE_CALL_DEPTH", "0x40");
        EXPECT_EQ(env_unsigned(Env::kPresentInPlaceCallDepth), 64u);
    }
    // Unset gives no value rather than 0, so the caller can apply a default of its own.
    EXPECT_EQ(env_unsigned(Env::kPresentInPlaceCallDepth), std::nullopt);
    {
        ScopedEnv v("VANTRY_RTC_EPOCH", "soon");
        // Being set does not promise a number: code that needs the value must test the result of
        // `env_signed`, not `env_set`.
        EXPECT_TRUE(env_set(Env::kRtcEpoch));
        EXPECT_EQ(env_signed(Env::kRtcEpoch), std::nullopt) << "no number counts as unset";
    }
    {
        ScopedEnv v("HALVEX_MISS_IWRAM_DUMP", "");
        EXPECT_EQ(env_text(Env::kMissIwramDump), nullptr) << "an empty path does not count";
    }
    {
        ScopedEnv v("HALVEX_GYRO_TEST", "");
        // An empty value of this switch comes back as an empty string, not as null like the path
        // above, so a null test tells unset from empty.
        ASSERT_NE(env_text(Env::kGyroTest), nullptr);
        EXPECT_STREQ(env_text(Env::kGyroTest), "");
    }
}

// A switch read once keeps its first reading until the catalogue is reset; a
// switch read at each use follows the environment.
TEST(EnvCatalogue, ReadOnceUntilResetOrAtEachUse) {
    ScopedEnv once("HALVEX_STRICT_STATIC", "1");
    ScopedEnv each("HALVEX_LOG_UNMAPPED", nullptr);
    // The rest of the test depends on these two reading modes, so a change in the catalogue stops
    // it here with a clear cause.
    ASSERT_EQ(env_switch(Env::kStrictStatic).read, EnvRead::kOnce);
    ASSERT_EQ(env_switch(Env::kLogUnmapped).read, EnvRead::kEachUse);
    // This first call fixes the reading that must survive the change below.
    EXPECT_TRUE(env_on(Env::kStrictStatic));
    EXPECT_FALSE(env_set(Env::kLogUnmapped));
    // Changes the environment behind the catalogue's back. The final 1 lets `setenv` overwrite;
    // with 0 the old "1" would stay and the test would prove nothing.
    setenv("HALVEX_STRICT_STATIC", "0", 1);
    setenv("HALVEX_LOG_UNMAPPED", "", 1);
    EXPECT_TRUE(env_on(Env::kStrictStatic)) << "kept";
    EXPECT_TRUE(env_set(Env::kLogUnmapped)) << "looked up anew";
    env_reset();
    EXPECT_FALSE(env_on(Env::kStrictStatic)) << "read again after the reset";
}

TEST(EnvCatalogue, EverySwitchOnceWithNameKindAndMeaning) {
    std::set<std::string> names;
    for (const EnvSwitch& s : env_catalogue()) {
        // Looking up an entry's id must lead back to that very entry, so an entry filed under the
        // wrong id fails here.
        EXPECT_EQ(&env_switch(s.id), &s);
        const std::string name = s.name;
        // A switch with a new prefix, or another system variable, has to be added to this list.
        EXPECT_TRUE(name.starts_with("HALVEX_") || name.starts_with("VANTRY_") || name.starts_with("LNG_") ||
                    name.starts_with("PSX_LAUNCHER_") || name.starts_with("SORNET_") || name == "DISPLAY" ||
                    name == "WAYLAND_DISPLAY" || name == "SDL_VIDEODRIVER" || name == "HOME")
            << name;
        EXPECT_TRUE(names.insert(name).second) << name << " twice";
        EXPECT_NE(std::strlen(s.meaning), 0u) << name;
        EXPECT_NE(std::strlen(s.default_value), 0u) << name;
    }
    // The names are distinct by now, so an enumerator without a catalogue entry shows up as a
    // count that is too low.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(Env::kCount));
}

}  // namespace
