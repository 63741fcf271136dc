/*
 * Computes the keys held at a given frame purely from the frame number, mode and strategy, so the
 * same inputs give the same keys and no state is kept between calls. Except for the walk, each
 * mode begins with the menu pattern; the campaign modes leave it at kCampaignStart and count their
 * cycles from there. The clear mode plays the safe pattern until kFinalPhaseStart, then hands over
 * to the chosen strategy. Patterns are built from remainders of the frame count, with keys
 * combined as bits.
 */
#include "session/demo_input.h"

#include "session/keypad.h"

namespace halvex {

namespace {

constexpr std::uint64_t kCampaignStart = 9'000;
constexpr std::uint64_t kFinalPhaseStart = 14'500;

constexpr std::uint16_t kSquare[4] = {kKeyRight, kKeyDown, kKeyLeft, kKeyUp};
constexpr std::uint16_t kMenuKeys[12] = {kKeyStart, kKeyA, kKeyA,    kKeyDown, kKeyA,  kKeyRight,
                                         kKeyB,     kKeyA, kKeyLeft, kKeyA,    kKeyUp, kKeyB};

// A direction each 180 frames around a square, A tapped each second.
std::uint16_t walk(std::uint64_t t) {
    // The square repeats after 720 frames. At t = 181 the index is 1 and the remainder by 60 is 1,
    // giving Down with A.
    std::uint16_t k = kSquare[(t / 180) % 4];
    if (t % 60 < 2) k |= kKeyA;
    return k;
}

// One key each 12 frames, held for 6 of them.
std::uint16_t menu(std::uint64_t f) {
    // The released half separates neighbouring equal entries: A at frames 12 to 17 and again at 24
    // to 29 would otherwise be one long press.
    if ((f / 6) % 2 == 1) return 0;
    return kMenuKeys[(f / 12) % 12];
}

// Both ends count, so 18 to 49 spans 32 frames.
bool in(std::uint64_t v, std::uint64_t lo, std::uint64_t hi) {
    return v >= lo && v <= hi;
}

// Needs f at or above kFinalPhaseStart, as the unsigned subtraction would wrap. The range tests
// must stay in ascending order: each later offset relies on the earlier returns having taken the
// smaller frames.
std::uint16_t scripted_final_phase(std::uint64_t f) {
    const std::uint64_t c = (f - kFinalPhaseStart) % 120;
    if (f <= 19'999) return (in(c, 18, 49) ? kKeyA : 0) | (in(c, 30, 37) ? kKeyR : 0);
    if (f <= 20'053) return kKeyRight;
    if (f <= 20'699) return (f - 20'054) % 12 <= 3 ? kKeyA : 0;
    if (f <= 24'199) {
        // The cycle restarts at 20,700; counted from kFinalPhaseStart it would stand at 80 instead
        // of 0.
        const std::uint64_t h = (f - 20'700) % 120;
        return (in(h, 18, 49) ? kKeyA : 0) | (in(h, 30, 37) ? kKeyR : 0);
    }
    if (f <= 24'319) return (f - 24'200) % 12 <= 3 ? kKeyA : 0;
    // The last stretch has no end. At m = 60 Right is still held and B is down, since 60 % 12 is
    // 0, while A is up.
    const std::uint64_t m = f - 24'320;
    std::uint16_t k = 0;
    if (m <= 69) k |= kKeyRight;
    if (m >= 50 && m % 12 < 4) k |= kKeyB;
    if (in(m % 120, 18, 49)) k |= kKeyA;
    return k;
}

// Strategies share a 120-frame cycle starting at kFinalPhaseStart. At f = 14,530 both g and c are
// 30, so fire gives B and jump gives A; kJumpShoulder gives A with R.
std::uint16_t final_phase(BossStrategy s, std::uint64_t f) {
    const std::uint64_t g = f - kFinalPhaseStart;
    const std::uint64_t c = g % 120;
    const std::uint16_t fire = g % 10 < 3 ? kKeyB : 0;
    const std::uint16_t jump = in(c, 18, 49) ? kKeyA : 0;
    switch (s) {
        case BossStrategy::kScripted:
            return scripted_final_phase(f);
        case BossStrategy::kStandFire:
            return fire;
        case BossStrategy::kJumpFire:
            return fire | jump;
        case BossStrategy::kRetreatJumpFire:
            return (g < 180 ? kKeyLeft : 0) | fire | jump;
        case BossStrategy::kJumpSlash:
            return in(c, 18, 49) ? static_cast<std::uint16_t>(kKeyA | (in(c, 30, 35) ? kKeyB : 0)) : 0;
        case BossStrategy::kChargeJump:
            // Held for frames 0 to 71 of the cycle and released for the other 48, with A
            // overlapping from 30 to 65.
            return c <= 71 ? static_cast<std::uint16_t>(kKeyB | (in(c, 30, 65) ? kKeyA : 0)) : 0;
        case BossStrategy::kJumpShoulder:
            return in(c, 18, 49) ? static_cast<std::uint16_t>(kKeyA | (in(c, 30, 37) ? kKeyR : 0)) : 0;
        case BossStrategy::kChargeShoulder:
            return c <= 71 ? static_cast<std::uint16_t>(kKeyR | (in(c, 30, 65) ? kKeyA : 0)) : 0;
        case BossStrategy::kAdvance:
            return kKeyRight | fire | jump;
    }
    return 0;
}

}  // namespace

// The match is exact and case-sensitive; any other text selects the menu mode.
DemoMode parse_demo_mode(const std::string& value) {
    if (value == "walk") return DemoMode::kWalk;
    if (value == "campaign") return DemoMode::kCampaign;
    if (value == "campaign-combat") return DemoMode::kCampaignCombat;
    if (value == "campaign-traverse") return DemoMode::kCampaignTraverse;
    if (value == "campaign-safe") return DemoMode::kCampaignSafe;
    if (value == "campaign-clear") return DemoMode::kCampaignClear;
    return DemoMode::kMenu;
}

BossStrategy parse_boss_strategy(const std::string& name) {
    struct Named {
        const char* name;
        BossStrategy strategy;
    };
    static constexpr Named kNames[] = {
        {kDefaultBossStrategy, BossStrategy::kScripted},
        {"stand_fire", BossStrategy::kStandFire},
        {"jump_fire", BossStrategy::kJumpFire},
        {"retreat_jump_fire", BossStrategy::kRetreatJumpFire},
        {"jump_slash", BossStrategy::kJumpSlash},
        {"charge_jump", BossStrategy::kChargeJump},
        {"jump_shoulder", BossStrategy::kJumpShoulder},
        {"charge_shoulder", BossStrategy::kChargeShoulder},
    };
    for (const Named& n : kNames) {
        if (name == n.name) return n.strategy;
    }
    // kAdvance has no table entry, so an unknown or misspelled name selects it.
    return BossStrategy::kAdvance;
}

std::uint16_t demo_pressed_keys(DemoMode mode, BossStrategy strategy, std::uint64_t f) {
    if (mode == DemoMode::kWalk) return walk(f);
    // This return also keeps the subtraction below from wrapping.
    if (f < kCampaignStart) return menu(f);
    const std::uint64_t d = f - kCampaignStart;
    switch (mode) {
        case DemoMode::kMenu:
        case DemoMode::kWalk:
            break;
        case DemoMode::kCampaign:
            return walk(d);
        case DemoMode::kCampaignCombat: {
            // L covers frames 0 to 49 and A joins it from 30 to 39. At d = 30 the result is Right,
            // L and A; B is up because 30 % 12 is 6.
            const std::uint64_t e = d % 180;
            std::uint16_t k = kKeyRight;
            if (d % 12 < 3) k |= kKeyB;
            if (e <= 49) k |= kKeyL;
            if (in(e, 30, 39)) k |= kKeyA;
            return k;
        }
        case DemoMode::kCampaignTraverse: {
            const std::uint64_t e = d % 120;
            std::uint16_t k = kKeyRight;
            if (d % 10 < 3) k |= kKeyB;
            if (e <= 74) k |= kKeyL;
            if (in(e, 18, 49)) k |= kKeyA;
            return k;
        }
        case DemoMode::kCampaignClear:
            // The strategy matters only from here on; earlier frames fall through to the safe
            // pattern.
            if (f >= kFinalPhaseStart) return final_phase(strategy, f);
            [[fallthrough]];
        case DemoMode::kCampaignSafe: {
            std::uint16_t k = kKeyRight;
            if (d % 10 < 3) k |= kKeyB;
            if (in(d % 120, 18, 49)) k |= kKeyA;
            return k;
        }
    }
    return menu(f);
}

}  // namespace halvex
