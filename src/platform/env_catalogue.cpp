/*
 * Holds the table of environment switches and answers queries about their values. A caller names a
 * switch by its Env id, which is also its index in the table. The query functions go through
 * reading(), which takes the text from the environment at that moment or from a copy kept since
 * the first use, as the row says; they then read it as a flag, a number or a string. The kept
 * copies are shared between threads, filled under one mutex and freed by env_reset, after which
 * the next use reads the environment again.
 */
#include "platform/env_catalogue.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace halvex::platform {

namespace {

using enum EnvKind;
using enum EnvRead;

// A row's position matters: env_switch indexes with the id, so a new switch goes to the same place
// here and in Env. The kind selects how the value is read as a flag, a signed number or a path.
// The last two strings, the default and the description, are not read by the functions below, so a
// default written here takes effect only where a caller applies it. Changing a row's kind can
// change what an existing setting means, for example whether "0" or an empty value turns it on.
constexpr EnvSwitch kCatalogue[] = {
    {Env::kRuntimeTrace, "HALVEX_RUNTIME_TRACE", kOn, kEachUse, "off",
     "records the runtime event ring (read at each trace reset)"},
    {Env::kInsnTrace, "HALVEX_INSN_TRACE", kOn, kEachUse, "off",
     "records a footprint (the register file) of every executed guest instruction"},
    {Env::kTraceOnDispatchMiss, "HALVEX_TRACE_ON_DISPATCH_MISS", kText, kEachUse, "unset",
     "prints the event ring at dispatch misses: \"1\" at every miss, another number only at that "
     "address; set at all, it turns the event ring on"},
    {Env::kTraceDumpDepth, "HALVEX_TRACE_DUMP_DEPTH", kUnsigned, kOnce, "0",
     "events printed by the miss trace and the store abort; 0 keeps their own depths (512, 160)"},
    {Env::kAbortOnBiosWrite, "HALVEX_ABORT_ON_BIOS_WRITE", kPresent, kEachUse, "off",
     "aborts at a translated store into the BIOS region (turns the event ring on)"},
    {Env::kAbortOnMemWriteAddr, "HALVEX_ABORT_ON_MEM_WRITE_ADDR", kUnsigned, kEachUse, "unset",
     "aborts at a store to this address (turns the event ring on)"},
    {Env::kAbortOnMemWriteMinFrame, "HALVEX_ABORT_ON_MEM_WRITE_MIN_FRAME", kUnsigned, kOnce, "0",
     "the store abort waits for this many vertical blanks"},
    {Env::kAbortOnMemWriteValue, "HALVEX_ABORT_ON_MEM_WRITE_VALUE", kUnsigned, kOnce, "unset (any value)",
     "the store abort fires only for this value"},
    {Env::kAbortOnMemReadHigh, "HALVEX_ABORT_ON_MEM_READ_HIGH", kPresent, kEachUse, "off",
     "aborts at a guest read at or above 0x0E000000 (turns the event ring on)"},
    {Env::kAbortAfterBranches, "HALVEX_ABORT_AFTER_BRANCHES", kSigned, kEachUse, "unset (off)",
     "aborts at the backward branch after this many (negative: off; turns the event ring on)"},
    {Env::kAbortOnBranchPc, "HALVEX_ABORT_ON_BRANCH_PC", kUnsigned, kEachUse, "unset",
     "aborts at a backward branch taken at this address (turns the event ring on)"},
    {Env::kAbortOnIrqDepth, "HALVEX_ABORT_ON_IRQ_DEPTH", kSigned, kOnce, "64",
     "the runtime stops when interrupt nesting reaches this depth (1 to 256; above 256: 256; 0, negative "
     "or not a number: 64)"},
    {Env::kSwiLog, "HALVEX_SWI_LOG", kPresent, kOnce, "off",
     "records every software interrupt in the SWI log"},
    {Env::kStrictStatic, "HALVEX_STRICT_STATIC", kOn, kOnce, "off",
     "a dispatch miss aborts instead of running in the interpreter"},
    {Env::kSelfhealVerbose, "HALVEX_SELFHEAL_VERBOSE", kOn, kOnce, "off",
     "prints a line per dispatch miss and per top-level bridge entry"},
    {Env::kMissIwramDump, "HALVEX_MISS_IWRAM_DUMP", kPath, kOnce, "unset",
     "file that receives internal work RAM at the first dispatch miss there"},
    {Env::kRamOverlayHeal, "HALVEX_RAM_OVERLAY_HEAL", kOn, kOnce, "off",
     "also compiles overlays for code in work RAM (from a copy taken at the miss, in the background; "
     "installed only while the memory still holds that code)"},
    {Env::kSyncOverlayHeal, "HALVEX_SYNC_OVERLAY_HEAL", kOn, kOnce, "off",
     "compiles each overlay on the game thread at its first miss instead of in the background"},
    {Env::kHealCache, "HALVEX_HEAL_CACHE", kPath, kOnce, "vantry_cache",
     "base folder of the overlay cache (a folder per ROM digest below it)"},
    {Env::kHealBackend, "HALVEX_HEAL_BACKEND", kText, kOnce, "unset (automatic)",
     "overlay compiler: \"gcc\", or \"tcc\" / \"auto-no-gcc\" for the Tiny C Compiler; anything else "
     "chooses automatically"},
    {Env::kHealTcc, "HALVEX_HEAL_TCC", kPath, kOnce, "unset (bundled, else tcc on PATH)",
     "the Tiny C Compiler that builds overlays"},
    {Env::kHealCxx, "HALVEX_HEAL_CXX", kPath, kOnce, "unset (g++ on PATH)",
     "the GCC-compatible driver that builds overlays"},
    {Env::kHealTimeoutMs, "HALVEX_HEAL_TIMEOUT_MS", kUnsigned, kOnce, "30000",
     "time limit of one overlay compile in milliseconds; a compiler still running then is killed and the "
     "function tried again after twice the limit, at most three times (0: 30000)"},
    {Env::kPhaseProf, "HALVEX_PHASE_PROF", kSetNotZero, kOnce, "off",
     "times every rendered line and prints a [phase] report at exit"},
    {Env::kCycLo, "HALVEX_CYC_LO", kSigned, kOnce, "0", "start of the cycle probe's window"},
    {Env::kCycHi, "HALVEX_CYC_HI", kSigned, kOnce, "0 (off)",
     "end of the cycle probe's window: each clock move starting inside it is printed"},
    {Env::kYieldOnVblank, "HALVEX_YIELD_ON_VBLANK", kOnUnlessZero, kOnce, "on",
     "the guest returns to the session loop at each new vertical blank"},
    {Env::kPresentInPlaceCallDepth, "HALVEX_PRESENT_IN_PLACE_CALL_DEPTH", kUnsigned, kOnce, "512",
     "call-return depth at which present-in-place mode unwinds anyway (1 to 1023, else 512)"},
    {Env::kIdleElision, "HALVEX_IDLE_ELISION", kOnUnlessZero, kOnce, "on",
     "skips idle-loop iterations that change nothing the game can see"},
    {Env::kVcountSpinElision, "HALVEX_VCOUNT_SPIN_ELISION", kOnUnlessZero, kOnce, "on",
     "idle-loop elision also for loops that poll an I/O register (VCOUNT, DISPSTAT, a timer counter, IF)"},
    {Env::kHangWatchdog, "HALVEX_HANG_WATCHDOG", kOn, kOnce, "off",
     "reports a guest that has neither halted nor made frame progress for a while"},
    {Env::kHangSeconds, "HALVEX_HANG_SECONDS", kSigned, kOnce, "4",
     "seconds without progress before the hang report (not positive: 4)"},
    {Env::kSample, "HALVEX_SAMPLE", kPresent, kOnce, "off",
     "samples the guest program counter and prints the hottest addresses at exit"},
    {Env::kSampleLiveSeconds, "HALVEX_SAMPLE_LIVE_SECONDS", kSigned, kOnce, "0 (off)",
     "also prints the sample report every this many seconds"},
    {Env::kLogUnmapped, "HALVEX_LOG_UNMAPPED", kPresent, kEachUse, "off",
     "prints every unmapped bus access (looked up at each one)"},
    {Env::kDmaWatchAddr, "HALVEX_DMA_WATCH_ADDR", kUnsigned, kOnce, "unset (off)",
     "prints the DMA transfers that touch this address (2^63 and above: off)"},
    {Env::kVerboseIoWarnings, "HALVEX_VERBOSE_IO_WARNINGS", kOn, kOnce, "off",
     "prints each distinct unhandled I/O access (the first 64)"},
    {Env::kMmioCap, "HALVEX_MMIO_CAP", kOn, kOnce, "off",
     "records every I/O register write in the capture ring"},
    {Env::kMmioDump, "HALVEX_MMIO_DUMP", kPath, kOnce, "unset",
     "file the captured I/O writes are written to; set, it also turns the capture on"},
    {Env::kAudioShadow, "HALVEX_AUDIO_SHADOW", kSetNotZero, kEachUse, "unset (the session's option)",
     "arms the MP2K shadow mixer when usable (\"0\" disarms it), whatever the option says"},
    {Env::kAudioFifoTrace, "HALVEX_AUDIO_FIFO_TRACE", kOn, kOnce, "off",
     "records the Direct Sound FIFO steps in the trace ring"},
    {Env::kGyroTest, "HALVEX_GYRO_TEST", kText, kEachUse, "unset",
     "gyro test mode: \"sweep\" rocks the reading back and forth, a number tilts it"},
    {Env::kSolarOff, "VANTRY_SOLAR_OFF", kPresent, kEachUse, "off", "disables the solar sensor"},
    {Env::kSolarFixed, "VANTRY_SOLAR_FIXED", kInteger, kEachUse, "unset",
     "pins the solar sensor's light level (0 to 255)"},
    {Env::kRtcOff, "VANTRY_RTC_OFF", kPresent, kEachUse, "off", "disables the cartridge clock"},
    {Env::kRtcEpoch, "VANTRY_RTC_EPOCH", kDecimal, kEachUse, "unset (host time)",
     "pins the cartridge clock's start to this Unix time"},
    {Env::kTraceRtc, "VANTRY_TRACE_RTC", kPresent, kEachUse, "off",
     "prints the cartridge clock's serial traffic"},
    {Env::kTouchControls, "HALVEX_TOUCH_CONTROLS", kOn, kEachUse, "unset (the configuration)",
     "shows the on-screen touch pad"},
    {Env::kSafeInsets, "HALVEX_SAFE_INSETS", kText, kEachUse, "unset",
     "safe-area insets \"left,top,right,bottom\" in pixels"},
    {Env::kTouchDpi, "HALVEX_TOUCH_DPI", kText, kEachUse, "unset (the display's)",
     "touch density in dots per inch, a decimal number of at least 40"},
    {Env::kVsync, "HALVEX_VSYNC", kOn, kEachUse, "off", "asks for a renderer with vertical sync"},
    {Env::kNoVsync, "HALVEX_NO_VSYNC", kOn, kEachUse, "off", "overrides HALVEX_VSYNC"},
    {Env::kPresentCadence, "HALVEX_PRESENT_CADENCE", kOn, kEachUse, "off",
     "records present-cadence statistics"},
    {Env::kPresentCadenceDump, "HALVEX_PRESENT_CADENCE_DUMP", kPath, kEachUse, "_present_cadence.csv",
     "CSV file of the present-cadence records"},
    {Env::kScreen, "HALVEX_SCREEN", kText, kEachUse, "unset",
     "screen kind of the colour correction, over the session's choice"},
    {Env::kForceDrawable, "HALVEX_FORCE_DRAWABLE", kText, kOnce, "unset",
     "drawable size \"WxH\" reported in place of the window's"},
    {Env::kAudioDevice, "HALVEX_AUDIO_DEVICE", kPath, kEachUse, "unset (the default device)",
     "name of the audio output device"},
    {Env::kAudioDirect, "HALVEX_AUDIO_DIRECT", kOn, kEachUse, "off",
     "queues sound directly, without the rate-adaptive callback"},
    {Env::kAudioProbe, "HALVEX_AUDIO_PROBE", kOn, kEachUse, "off", "prints [gba-audio-probe] lines"},
    {Env::kSelfhealRecompile, "HALVEX_SELFHEAL_RECOMPILE", kText, kOnce, "0 (preset by the game's entry)",
     "compiles overlays for dispatch misses at run time; unset, empty, \"0\", \"false\" or \"off\" "
     "keep the interpreter bridge alone"},
    {Env::kMissFrag, "HALVEX_MISS_FRAG", kText, kOnce, "NUL (preset by the game's entry)",
     "file of the dispatch-miss proposal fragment written at exit; \"NUL\" discards it"},
    {Env::kCoverageJson, "HALVEX_COVERAGE_JSON", kText, kOnce, "NUL (preset by the game's entry)",
     "file of the self-heal coverage summary written at exit; \"NUL\" discards it"},
    {Env::kSessionDiagnostics, "HALVEX_SESSION_DIAGNOSTICS", kOn, kOnce, "0 (preset by the game's entry)",
     "session diagnostics"},
    {Env::kPresentInPlace, "HALVEX_PRESENT_IN_PLACE", kOnUnlessLeadingZero, kOnce,
     "0 (preset by the game's entry)",
     "presents frames from inside the running guest code (window sessions without the widescreen sidecar)"},
    {Env::kEnableTestInput, "HALVEX_ENABLE_TEST_INPUT", kText, kOnce, "unset",
     "exactly \"1\" keeps HALVEX_INPUT_REPLAY; any other value lets the game's entry remove it"},
    {Env::kDebugDumps, "HALVEX_DEBUG_DUMPS", kText, kOnce, "unset",
     "exactly \"1\" keeps the eight debug-output variables and turns the exit reports on; any other "
     "value lets the game's entry remove them"},
    {Env::kInputReplay, "HALVEX_INPUT_REPLAY", kPath, kOnce, "unset",
     "key record replayed from the start of the session"},
    {Env::kInputRecord, "HALVEX_INPUT_RECORD", kPath, kOnce, "unset",
     "file that records every change of the keys"},
    {Env::kDumpState, "HALVEX_DUMP_STATE", kPath, kOnce, "unset",
     "save state written at the end of the session"},
    {Env::kAudioWav, "HALVEX_AUDIO_WAV", kPath, kOnce, "unset",
     "WAV file of the last captured sound, written at the end of the session"},
    {Env::kFpSave, "HALVEX_FP_SAVE", kText, kOnce, "unset", "footprint file written at exit"},
    {Env::kIrqLog, "HALVEX_IRQ_LOG", kText, kOnce, "unset", "interrupt-log CSV written at exit"},
    {Env::kIwramDump, "HALVEX_IWRAM_DUMP", kText, kOnce, "unset",
     "file that receives internal work RAM at exit"},
    {Env::kFramePhase, "HALVEX_FRAME_PHASE", kPath, kOnce, "unset",
     "frame-phase CSV written at the end of the session"},
    {Env::kBiosHle, "HALVEX_BIOS_HLE", kOn, kOnce, "unset (the options)",
     "when set, the high-level BIOS over the options: on unless empty or starting with '0'"},
    {Env::kBiosHleKeepIntro, "HALVEX_BIOS_HLE_KEEP_INTRO", kOn, kOnce, "unset (the options)",
     "when set, over the options: the high-level BIOS runs the BIOS intro instead of skipping it"},
    {Env::kForceInterp, "HALVEX_FORCE_INTERP", kOn, kOnce, "off",
     "runs every guest instruction in the interpreter instead of the translated routines"},
    {Env::kFramedumpDir, "HALVEX_FRAMEDUMP_DIR", kText, kOnce, "unset",
     "when set, the folder (not created) that receives each presented frame as f_NNNNNN.png"},
    {Env::kFramedumpStart, "HALVEX_FRAMEDUMP_START", kUnsigned, kOnce, "0",
     "first frame number the frame dumps write"},
    {Env::kFramedumpCount, "HALVEX_FRAMEDUMP_COUNT", kSigned, kOnce, "200",
     "number of frame dumps; the session ends after the last one (0 or less: none, no end)"},
    {Env::kDemoInput, "HALVEX_DEMO_INPUT", kText, kOnce, "unset",
     "headless key script: walk, campaign, campaign-combat, campaign-traverse, campaign-safe, "
     "campaign-clear; any other value presses the menu pattern"},
    {Env::kBossStrategy, "HALVEX_BOSS_STRATEGY", kText, kOnce, "unset (the scripted default)",
     "final-phase strategy of the campaign-clear key script"},
    {Env::kWramTrace, "HALVEX_WRAM_TRACE", kText, kOnce, "unset",
     "when set, one JSON line per changed guest memory byte per frame to this file "
     "(empty: halvex_trace.jsonl)"},
    {Env::kWramTraceLo, "HALVEX_WRAM_TRACE_LO", kUnsigned, kOnce, "0",
     "lowest guest address the memory trace reports"},
    {Env::kWramTraceHi, "HALVEX_WRAM_TRACE_HI", kUnsigned, kOnce, "0xFFFFFFFF",
     "highest guest address the memory trace reports"},
    {Env::kWsWip, "HALVEX_WS_WIP", kOn, kOnce, "off",
     "lifts the title's limit on the extended view to 576 pixels and turns the widescreen sidecar on"},
    {Env::kViewWidth, "HALVEX_VIEW_WIDTH", kText, kOnce, "unset (the options)",
     "view width in pixels over the options: a whole number in C notation of at least 240"},
    {Env::kWidescreen, "HALVEX_WIDESCREEN", kText, kOnce, "unset (the options)",
     "extra columns on each side over the options when HALVEX_VIEW_WIDTH gives none (width 240 + 2n)"},
    {Env::kResizeView, "HALVEX_RESIZE_VIEW", kOn, kOnce, "unset (the options)",
     "the resize-driven view over the options: set and off (empty or starting with '0') turns it off"},
    {Env::kWsProbeDrawMetatile, "HALVEX_WS_PROBE_DRAWMETATILE", kUnsigned, kOnce, "unset (probe off)",
     "guest address of the metatile-drawing routine; not 0 arms the tile-map provenance probe"},
    {Env::kWsProbeFieldCamera, "HALVEX_WS_PROBE_FIELDCAMERA", kUnsigned, kOnce, "unset",
     "guest address of the field-camera record the probe report shows"},
    {Env::kWsProbeGmain, "HALVEX_WS_PROBE_GMAIN", kUnsigned, kOnce, "unset",
     "guest address of the game's main-state record the probe report shows"},
    {Env::kWsProbeCb2Overworld, "HALVEX_WS_PROBE_CB2_OVERWORLD", kUnsigned, kOnce, "unset",
     "guest address of the field-view frame callback the probe report compares against"},
    {Env::kWsProbeDump, "HALVEX_WS_PROBE_DUMP", kPath, kOnce, "unset",
     "file that receives the provenance probe's report at the end of a window or headless session"},
    {Env::kWsSidecar, "HALVEX_WS_SIDECAR", kUnsigned, kOnce, "unset (off)",
     "not 0 (with HALVEX_WS_WIP) arms the widescreen sidecar: a world-tile cache for the margins"},
    {Env::kWsScDrawMetatile, "HALVEX_WS_SC_DRAWMETATILE", kUnsigned, kOnce, "unset",
     "sidecar: guest address of the metatile-drawing routine (needed to arm it)"},
    {Env::kWsScTilemapPtrs, "HALVEX_WS_SC_TILEMAP_PTRS", kUnsigned, kOnce, "unset",
     "sidecar: guest address (in internal work RAM) of the three tile-map buffer pointers of BG1-BG3 "
     "(needed to arm it)"},
    {Env::kWsScMapHeader, "HALVEX_WS_SC_MAPHEADER", kUnsigned, kOnce, "unset",
     "sidecar: guest address of the word handed to the drawing routine as its first argument"},
    {Env::kWsScGmain, "HALVEX_WS_SC_GMAIN", kUnsigned, kOnce, "unset",
     "sidecar: guest address of the main-state record (its word at +4 is the frame callback)"},
    {Env::kWsScCurCoords, "HALVEX_WS_SC_CURCOORDS", kUnsigned, kOnce, "unset",
     "sidecar: guest address of the current map position (two 16-bit metatile coordinates)"},
    {Env::kWsScCb2Overworld, "HALVEX_WS_SC_CB2_OVERWORLD", kUnsigned, kOnce, "unset",
     "sidecar: guest address of the field-view callback; other screens get pillarbox margins"},
    {Env::kWsScActive, "HALVEX_WS_SC_ACTIVE", kOn, kOnce, "off",
     "sidecar: fills the margins by calling the game's drawing routine each frame"},
    {Env::kWsScLogDm, "HALVEX_WS_SC_LOGDM", kOn, kOnce, "off",
     "sidecar: prints every recorded drawing call on standard error"},
    {Env::kWsScCenterX, "HALVEX_WS_SC_CENTERX", kUnsigned, kOnce, "14",
     "sidecar: tiles from the screen's left edge to the current position (0 keeps the default)"},
    {Env::kWsScCenterY, "HALVEX_WS_SC_CENTERY", kUnsigned, kOnce, "9",
     "sidecar: tiles from the screen's top edge to the current position (0 keeps the default)"},
    {Env::kWsScC2X, "HALVEX_WS_SC_C2X", kUnsigned, kOnce, "12",
     "sidecar: tile offset added to the scroll-derived screen origin in x (0 keeps the default)"},
    {Env::kWsScC2Y, "HALVEX_WS_SC_C2Y", kUnsigned, kOnce, "14",
     "sidecar: tile offset added to the scroll-derived screen origin in y (0 keeps the default)"},
    {Env::kWsScDump, "HALVEX_WS_SC_DUMP", kPath, kOnce, "unset",
     "file that receives the sidecar's report at the end of a window or headless session"},
    {Env::kPsxLauncherBootTiming, "PSX_LAUNCHER_BOOT_TIMING", kText, kOnce, "unset",
     "the launcher's start-up timing lines on standard error: on unless it starts with '0'; set and "
     "not empty, it wins over LNG_BOOT_TIMING"},
    {Env::kLauncherBootTiming, "LNG_BOOT_TIMING", kText, kOnce, "unset",
     "the launcher's start-up timing lines on standard error: on unless it starts with '0'"},
    {Env::kLauncherForceScale, "LNG_FORCE_SCALE", kText, kEachUse, "unset (the display's scale)",
     "the launcher window's scale: a number above 1 and at most 4 sizes the window and its contents "
     "by it; other values are ignored"},
    {Env::kLauncherForceUsableBounds, "LNG_FORCE_USABLE_BOUNDS", kText, kEachUse,
     "unset (the display's usable area)",
     "the usable display area the launcher window is fitted to, as WxH with both positive; other "
     "values are ignored"},
    {Env::kLauncherTestHidden, "LNG_TEST_HIDDEN", kPresent, kEachUse, "off",
     "unattended launcher: with LNG_SCRIPT its window is created hidden, and the file pickers' "
     "warnings go to standard error instead of a message box"},
    {Env::kLauncherScript, "LNG_SCRIPT", kText, kEachUse, "unset",
     "the launcher's scripted driver: commands separated by ';', one run per frame; while set, the "
     "file pickers' warnings go to standard error instead of a message box"},
    {Env::kLauncherPickerProgram, "LNG_PICKER_PROGRAM", kPath, kEachUse,
     "unset (zenity, else kdialog, on PATH)",
     "the launcher's file-picker helper, a name on PATH or a path: it is run with kdialog's "
     "arguments when its file name is kdialog, else with zenity's"},
    {Env::kPickerSelftest, "SORNET_PICKER_SELFTEST", kText, kEachUse, "unset (off)",
     "the launcher opens one file picker, prints its outcome and ends; off when empty, \"0\" or "
     "\"false\""},
    {Env::kLauncherNavAlways, "LNG_NAV_ALWAYS", kText, kOnce, "unset (off)",
     "the launcher's keyboard and gamepad navigation cursor stays visible when the value begins with '1'"},
    {Env::kLauncherSmokeFrames, "LNG_SMOKE_FRAMES", kSigned, kEachUse, "unset (0: no limit)",
     "the launcher draws that many frames and closes (a decimal number; 0, negative or no number: no "
     "limit)"},
    {Env::kLauncherDiscHint, "VANTRY_DISC_HINT", kPath, kEachUse, "unset",
     "where the launcher's game-file pickers start when no game file is chosen yet: used when it names "
     "an existing file"},
    {Env::kLauncherAppImagePath, "VANTRY_APPIMAGE_PATH", kPath, kEachUse, "unset",
     "the packaged program's own path: the launcher's built-in file browser starts in its folder when "
     "that folder exists and nothing else gives a start"},
    {Env::kNoLauncher, "HALVEX_NO_LAUNCHER", kOn, kEachUse, "unset (the launcher runs)",
     "the game starts without its launcher window (\"--launcher\" overrides it)"},
    {Env::kDisplay, "DISPLAY", kPath, kEachUse, "unset",
     "the X display: open-file dialogs and message boxes are shown only with it or WAYLAND_DISPLAY"},
    {Env::kWaylandDisplay, "WAYLAND_DISPLAY", kPath, kEachUse, "unset",
     "the Wayland display: open-file dialogs and message boxes are shown only with it or DISPLAY"},
    {Env::kSdlVideoDriver, "SDL_VIDEODRIVER", kPath, kEachUse, "unset (SDL chooses)",
     "SDL's video driver; named, it lets the game's window open without DISPLAY or WAYLAND_DISPLAY "
     "(\"kmsdrm\" on a console, \"offscreen\" or \"dummy\" for an unseen window on purpose)"},
    {Env::kHome, "HOME", kPath, kEachUse, "unset",
     "the user's home folder: where the launcher's built-in file browser starts last, and its Home "
     "button"},
    {Env::kNoJumpTables, "HALVEX_NO_JT", kPresent, kOnce, "off",
     "the function finder never recovers jump tables"},
    {Env::kJumpTableReport, "HALVEX_JT_REPORT", kPresent, kOnce, "off",
     "one [jt] line on standard error per jump table the function finder examines"},
};

// Checks two things at compile time: the row at position i has id i, and the number of rows equals
// Env::kCount. Swapping the first two rows fails at once, since the row at 0 then has id 1.
// Leaving out the last row passes the loop, but i ends one short of kCount and the final
// comparison fails.
constexpr bool ids_in_order() {
    std::size_t i = 0;
    for (const EnvSwitch& s : kCatalogue) {
        if (static_cast<std::size_t>(s.id) != i++) return false;
    }
    return i == static_cast<std::size_t>(Env::kCount);
}
// This check is what lets env_switch and s_kept use an id as an index with no search.
static_assert(ids_in_order(), "the catalogue lists every switch once, in the order of Env");

// A switch read once: its reading, kept.
struct Kept {
    // True once the two fields below hold the first reading. It is written after them with release
    // order and read with acquire order, so a thread that sees true also sees their values.
    std::atomic<bool> read{false};
    // Keeps an unset variable apart from one set to an empty string, which has set true and an
    // empty text.
    bool set = false;
    char* text = nullptr;  // an owned copy while set
};

// One slot per id, though switches read at each use never fill theirs. constinit makes the array
// and the mutex ready before any code runs, so a static initialiser elsewhere can already query a
// switch.
constinit Kept s_kept[static_cast<std::size_t>(Env::kCount)];
// Guards the first fill of a slot and the reset. One mutex serves all the slots, because a query
// that finds its slot filled does not take it.
constinit std::mutex s_fill;

// The result of one lookup; text is null when set is false. It does not own the text, which lies
// in the process environment for a switch read at each use and in the slot for one read once.
struct Reading {
    bool set;
    const char* text;
};

// Applies the row's reading rule. A switch read at each use goes straight to getenv, so a change
// of the environment shows at the next call. Any other switch goes through its slot: once filled,
// a query costs one atomic load. Suppose HALVEX_IDLE_ELISION is unset at its first query: the slot
// keeps set = false, and setting the variable later changes nothing until env_reset.
Reading reading(Env id) {
    const EnvSwitch& sw = env_switch(id);
    if (sw.read == EnvRead::kEachUse) {
        const char* v = std::getenv(sw.name);
        return {v != nullptr, v};
    }
    Kept& k = s_kept[static_cast<std::size_t>(id)];
    // The acquire load pairs with the release store below; with a relaxed load here, a thread
    // could see the flag but stale fields.
    if (!k.read.load(std::memory_order_acquire)) {
        const std::lock_guard<std::mutex> hold(s_fill);
        // Another thread may have filled the slot between the first test and the lock. Without
        // this second test the text would be copied twice and the first copy lost, perhaps while a
        // caller still uses it. Relaxed order is enough, as the mutex already orders the two
        // threads.
        if (!k.read.load(std::memory_order_relaxed)) {
            const char* v = std::getenv(sw.name);
            k.set = v != nullptr;
            // A copy is needed because a later change of the environment may overwrite or release
            // what getenv returned. It comes from strdup, so env_reset releases it with free.
            k.text = v != nullptr ? strdup(v) : nullptr;
            // Must stay last: a true flag ahead of the fields would let another thread return a
            // half-filled slot without taking the lock.
            k.read.store(true, std::memory_order_release);
        }
    }
    return {k.set, k.text};
}

}  // namespace

// A view of the static table in the order of Env, valid for the life of the program.
std::span<const EnvSwitch> env_catalogue() {
    return kCatalogue;
}

// A plain index, so the id has to be below Env::kCount; the count itself is one past the last row.
const EnvSwitch& env_switch(Env id) {
    return kCatalogue[static_cast<std::size_t>(id)];
}

// Base 0 lets the prefix choose the base: "16" and "0x10" both give 16, while "010" is octal and
// gives 8. Conversion stops at the first character that does not fit, so "12abc" gives 12, and
// text without a number gives 0, like null. A value too large gives the largest unsigned long
// long. A minus sign is accepted and wraps, so "-1" gives that largest value too.
std::uint64_t parse_env_unsigned(const char* text) {
    return text != nullptr ? std::strtoull(text, nullptr, 0) : 0;
}

// kInteger and kDecimal tell "no number" from 0, while the other kinds turn unreadable text into
// 0. So "abc" gives no value for VANTRY_SOLAR_FIXED, but 0 for HALVEX_HANG_SECONDS. Only kInteger
// accepts a base prefix: "0x10" is 16 there, and 0 in base 10, where reading stops at the x.
std::optional<std::int64_t> parse_env_signed(EnvKind kind, const char* text) {
    if (text == nullptr) return std::nullopt;
    if (kind != kInteger && kind != kDecimal) return std::strtoll(text, nullptr, 10);
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, kind == kInteger ? 0 : 10);
    // strtoll leaves end at the start when it converted nothing, as for empty or blank text. Text
    // after a number does not count as an error: "128x" gives 128.
    if (end == text) return std::nullopt;
    return v;
}

// Tells only whether the variable exists, so an empty value counts as set. A caller needs this
// where an off value differs from no value, as in HALVEX_BIOS_HLE, whose row lets a set variable
// win over the options either way.
bool env_set(Env id) {
    return reading(id).set;
}

// Decides on or off from the kind and the text alone, with null for an unset variable, so it also
// works on a value that did not come from the environment. The kinds differ for unset, empty and
// zero-led values. "01" is off for kOn and kOnUnlessLeadingZero, and on for kOnUnlessZero,
// kSetNotZero and kPresent. An empty value is off for kOn and the default case, and on for the
// other four.
bool env_switch_reading(EnvKind kind, const char* value) {
    switch (kind) {
        case kOn:
            // Only the first character decides: "0", "00" and "0x1" are off, while "false" and
            // "off" are on.
            return value != nullptr && value[0] != '\0' && value[0] != '0';
        case kOnUnlessZero:
            // On by default. Exactly "0" turns it off; "00" and "false" leave it on.
            return value == nullptr || std::strcmp(value, "0") != 0;
        case kOnUnlessLeadingZero:
            // Also on by default, but any text that begins with '0' turns it off, "0x1" included.
            return value == nullptr || value[0] != '0';
        case kSetNotZero:
            // Off by default. Unlike kOn, it takes an empty value as on, and "00" too.
            return value != nullptr && std::strcmp(value, "0") != 0;
        case kPresent:
            // The value plays no part, so HALVEX_SWI_LOG=0 reads as on; only removing the variable
            // turns it off.
            return value != nullptr;
        default:
            // Text, path and number kinds have no off value of their own, so any non-empty text is
            // on, even "0". A caller that wants 0 to mean off has to read the number.
            return value != nullptr && value[0] != '\0';
    }
}

// An unset switch passes null on, which is how the kinds that are on by default answer true:
// HALVEX_YIELD_ON_VBLANK gives true when unset and false for "0".
bool env_on(Env id) {
    const Reading r = reading(id);
    return env_switch_reading(env_switch(id).kind, r.set ? r.text : nullptr);
}

// No value means the variable is unset. Set but empty or unreadable text gives 0, the same as "0".
// HALVEX_ABORT_ON_MEM_WRITE_VALUE shows why the two differ: unset stands for any value, while "0"
// asks for the value zero.
std::optional<std::uint64_t> env_unsigned(Env id) {
    const Reading r = reading(id);
    if (!r.set) return std::nullopt;
    return parse_env_unsigned(r.text);
}

// Gives no value for an unset variable and, for kInteger and kDecimal, also for text that holds no
// number.
std::optional<std::int64_t> env_signed(Env id) {
    const Reading r = reading(id);
    if (!r.set) return std::nullopt;
    return parse_env_signed(env_switch(id).kind, r.text);
}

// Returns the text without copying it. For a switch read once, the pointer is good until
// env_reset; for one read at each use, it points into the environment and may go stale when that
// changes. A caller that keeps the text longer has to copy it.
const char* env_text(Env id) {
    const Reading r = reading(id);
    if (!r.set) return nullptr;
    // An empty path counts as unset, so a null test is enough before a file is opened. Plain text
    // keeps the empty string, because a row such as HALVEX_WRAM_TRACE gives an empty value a
    // meaning of its own.
    if (env_switch(id).kind == kPath && r.text[0] == '\0') return nullptr;
    return r.text;
}

// Empties the slots, so the next query of a switch read once looks at the environment again;
// switches read at each use are not affected. The mutex keeps the reset apart from a first fill,
// but a query of a filled slot does not take it. Call this only while no other thread queries
// switches and nobody still holds a pointer that env_text gave for a switch read once.
void env_reset() {
    const std::lock_guard<std::mutex> hold(s_fill);
    for (Kept& k : s_kept) {
        // free accepts null, so slots that were never filled, or whose variable was unset, need no
        // test.
        std::free(k.text);
        // Without this, a second reset before the next query would free the same copy again.
        k.text = nullptr;
        k.set = false;
        k.read.store(false, std::memory_order_release);
    }
}

}  // namespace halvex::platform
