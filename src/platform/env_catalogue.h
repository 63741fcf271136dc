#pragma once
// The catalogue of environment switches: every HALVEX_* and VANTRY_* variable
// the program reads or presets, the launcher's LNG_*, PSX_LAUNCHER_* and
// SORNET_* variables, the desktop's two display variables and SDL's video
// driver choice, with
// the rule its value is read by, when it is read, its default and one line of
// meaning, and the one parser behind every reading. Nothing else in the
// program looks at these variables (platform/env_edit.h changes them).
//
// A switch read once keeps its first reading (text and number) until
// env_reset(); a switch read at each use is looked up anew every time (the
// few whose component reads it at each construction, configuration or
// access). Tests that change the environment call env_reset() after the
// change (tests/support/scoped_env.h does), and so does whoever gives
// switches their defaults after something may already have read them.

#include <cstdint>
#include <optional>
#include <span>

namespace halvex::platform {

// How a value is read.
enum class EnvKind : std::uint8_t {
    kOn,                   // on when set, not empty and not starting with '0'
    kOnUnlessZero,         // on unless set to exactly "0" (unset is on)
    kOnUnlessLeadingZero,  // on unless set and starting with '0' (unset and empty are on)
    kSetNotZero,           // on when set and not exactly "0" (the empty value is on)
    kPresent,              // on when set, whatever the value (the empty one too)
    kUnsigned,             // C notation (0x hexadecimal, leading 0 octal, else decimal); no number reads 0
    kSigned,               // signed decimal; text that is no number reads 0
    kInteger,              // signed, C notation; text that is no number counts as unset
    kDecimal,              // signed decimal; text that is no number counts as unset
    kText,                 // the value as given
    kPath,                 // a file or device name: counts when set and not empty
};

// When it is read.
enum class EnvRead : std::uint8_t {
    kOnce,     // at the first use, then kept until env_reset()
    kEachUse,  // at every use
};

enum class Env : std::uint8_t {
    // Runtime core: recorders and abort switches.
    kRuntimeTrace,
    kInsnTrace,
    kTraceOnDispatchMiss,
    kTraceDumpDepth,
    kAbortOnBiosWrite,
    kAbortOnMemWriteAddr,
    kAbortOnMemWriteMinFrame,
    kAbortOnMemWriteValue,
    kAbortOnMemReadHigh,
    kAbortAfterBranches,
    kAbortOnBranchPc,
    kAbortOnIrqDepth,
    kSwiLog,
    // Runtime core: dispatch misses and self-healing.
    kStrictStatic,
    kSelfhealVerbose,
    kMissIwramDump,
    // Translator: self-heal overlays (HALVEX_SELFHEAL_RECOMPILE is with the
    // session's switches below).
    kRamOverlayHeal,
    kSyncOverlayHeal,
    kHealCache,
    kHealBackend,
    kHealTcc,
    kHealCxx,
    kHealTimeoutMs,
    // Runtime core: timing, yielding and diagnostics.
    kPhaseProf,
    kCycLo,
    kCycHi,
    kYieldOnVblank,
    kPresentInPlaceCallDepth,
    kIdleElision,
    kVcountSpinElision,
    kHangWatchdog,
    kHangSeconds,
    kSample,
    kSampleLiveSeconds,
    // Guest machine.
    kLogUnmapped,
    kDmaWatchAddr,
    kVerboseIoWarnings,
    kMmioCap,
    kMmioDump,
    kAudioShadow,
    kAudioFifoTrace,
    kGyroTest,
    kSolarOff,
    kSolarFixed,
    kRtcOff,
    kRtcEpoch,
    kTraceRtc,
    // Host platform layer.
    kTouchControls,
    kSafeInsets,
    kTouchDpi,
    kVsync,
    kNoVsync,
    kPresentCadence,
    kPresentCadenceDump,
    kScreen,
    kForceDrawable,
    kAudioDevice,
    kAudioDirect,
    kAudioProbe,
    // Game session driver: switches the game's entry presets or removes, the
    // debug outputs, and the view.
    kSelfhealRecompile,
    kMissFrag,
    kCoverageJson,
    kSessionDiagnostics,
    kPresentInPlace,
    kEnableTestInput,
    kDebugDumps,
    kInputReplay,
    kInputRecord,
    kDumpState,
    kAudioWav,
    kFpSave,
    kIrqLog,
    kIwramDump,
    kFramePhase,
    kBiosHle,
    kBiosHleKeepIntro,
    kForceInterp,
    kFramedumpDir,
    kFramedumpStart,
    kFramedumpCount,
    kDemoInput,
    kBossStrategy,
    kWramTrace,
    kWramTraceLo,
    kWramTraceHi,
    kWsWip,
    kViewWidth,
    kWidescreen,
    kResizeView,
    // Game session driver: the widescreen provenance probe and sidecar
    // (guest addresses of one game's routines and variables).
    kWsProbeDrawMetatile,
    kWsProbeFieldCamera,
    kWsProbeGmain,
    kWsProbeCb2Overworld,
    kWsProbeDump,
    kWsSidecar,
    kWsScDrawMetatile,
    kWsScTilemapPtrs,
    kWsScMapHeader,
    kWsScGmain,
    kWsScCurCoords,
    kWsScCb2Overworld,
    kWsScActive,
    kWsScLogDm,
    kWsScCenterX,
    kWsScCenterY,
    kWsScC2X,
    kWsScC2Y,
    kWsScDump,
    // The launcher: its start-up timing, window, scripted driver and file
    // pickers.
    kPsxLauncherBootTiming,
    kLauncherBootTiming,
    kLauncherForceScale,
    kLauncherForceUsableBounds,
    kLauncherTestHidden,
    kLauncherScript,
    kLauncherPickerProgram,
    kPickerSelftest,
    kLauncherNavAlways,
    kLauncherSmokeFrames,
    kLauncherDiscHint,
    kLauncherAppImagePath,
    kNoLauncher,
    // The desktop.
    kDisplay,
    kWaylandDisplay,
    kSdlVideoDriver,
    kHome,
    // Translator: the function finder.
    kNoJumpTables,
    kJumpTableReport,
    kCount
};

struct EnvSwitch {
    Env id;
    const char* name;
    EnvKind kind;
    EnvRead read;
    const char* default_value;  // what an unset variable means
    const char* meaning;
};

// Every switch, in the order of Env.
std::span<const EnvSwitch> env_catalogue();
const EnvSwitch& env_switch(Env id);

// The variable is set (any value, the empty one included).
bool env_set(Env id);
// The switch reading of the kinds kOn, kOnUnlessZero, kOnUnlessLeadingZero,
// kSetNotZero and kPresent; for the other kinds: set and not empty.
bool env_on(Env id);
// The number of a kUnsigned switch; none when unset.
std::optional<std::uint64_t> env_unsigned(Env id);
// The number of a kSigned, kInteger or kDecimal switch; none when unset, and
// for kInteger and kDecimal when the text holds no number.
std::optional<std::int64_t> env_signed(Env id);
// The value as given (null when unset); of a kPath switch, null also when
// empty. Of a switch read once it stays valid until
// env_reset(); of one read at each use, until the environment changes.
const char* env_text(Env id);

// The on/off reading of `value` (null: unset) by the rule of `kind`; the
// kinds that are not switches read as "set and not empty".
bool env_switch_reading(EnvKind kind, const char* value);

// The catalogue's number rules, also for numbers inside kText values:
// unsigned in C notation (no number reads 0), and signed by the rule of
// `kind` (kInteger, kDecimal; any other kind reads as kSigned).
std::uint64_t parse_env_unsigned(const char* text);
std::optional<std::int64_t> parse_env_signed(EnvKind kind, const char* text);

// Forgets every reading kept, so the next use reads the environment again.
// Not to be called while another thread reads switches.
void env_reset();

}  // namespace halvex::platform
