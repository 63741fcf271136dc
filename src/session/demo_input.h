#pragma once
// The headless key script: what the keys of frame f are when no window and
// no replay drives them (HALVEX_DEMO_INPUT). Every mode starts with a menu
// pattern that taps Start, A, B and the directions through the title and
// menus; "walk" walks a square from the first frame; the "campaign" modes
// take over at frame 9,000 with their own movement and attack patterns, and
// "campaign-clear" switches to a final-phase strategy at frame 14,500
// (HALVEX_BOSS_STRATEGY).

#include <cstdint>
#include <string>

namespace halvex {

enum class DemoMode : std::uint8_t {
    kMenu,  // any value that names no other mode
    kWalk,
    kCampaign,
    kCampaignCombat,
    kCampaignTraverse,
    kCampaignSafe,
    kCampaignClear,
};

DemoMode parse_demo_mode(const std::string& value);

// The final-phase strategies of "campaign-clear". The default one is used
// when HALVEX_BOSS_STRATEGY is unset; its name selects it too.
enum class BossStrategy : std::uint8_t {
    kScripted,  // the default
    kStandFire,
    kJumpFire,
    kRetreatJumpFire,
    kJumpSlash,
    kChargeJump,
    kJumpShoulder,    // jumps with R held briefly
    kChargeShoulder,  // charges R and jumps
    kAdvance,         // any other name
};

inline constexpr const char* kDefaultBossStrategy = "scripted";

// "stand_fire", "jump_fire", "retreat_jump_fire", "jump_slash",
// "charge_jump", "jump_shoulder", "charge_shoulder", "scripted"; any other
// name advances while firing.
BossStrategy parse_boss_strategy(const std::string& name);

// The keys pressed at frame `frame`, as a mask of KEYINPUT bits (bit set =
// pressed; the caller writes the complement).
std::uint16_t demo_pressed_keys(DemoMode mode, BossStrategy strategy, std::uint64_t frame);

}  // namespace halvex
