/*
 * Turns argv into changes to an Args object. One table, kOptions, gives each spelling its kind,
 * whether it consumes the next argument, and its error text; the parser, the help scan and the
 * configuration-path pre-scan look options up in it, so they agree on which elements are values.
 * parse_cli walks the arguments in order and hands each recognised option to apply, which converts
 * the value, checks it and stores it. Because fields are overwritten as the walk proceeds, order
 * matters: the configuration has to be applied first, and a later option wins over an earlier one.
 */
#include "session/command_line.h"

#include <cstring>
#include <string_view>

#include "launcher/seam/seam_config.h"
#include "session/config_text.h"

namespace halvex {

namespace {

// Several spellings can share a kind: "--save" and "--save-path" are both `save`, and
// "--experimental-lle" is `no_bios_hle`. A new kind needs a row in kOptions and a case in apply.
enum class Kind {
    config,
    bios,
    rom,
    bios_sha1,
    rom_sha1,
    rom_crc32,
    steps,
    frames,
    scale,
    tcp,
    dump_bmp,
    dump_png,
    load_state,
    view_width,
    resize_view,
    widescreen,
    save,
    screen,
    fullscreen,
    volume,
    sample_rate,
    linear_filter,
    quiet,
    bios_hle,
    no_bios_hle,
    bios_hle_keep_intro,
    window,
    no_window,
    help,
};

// `bad_value` must be set for every kind whose case in apply can return false, because parse_cli
// then assigns it to a std::string, which must not be given a null pointer.
struct Option {
    const char* name;
    Kind kind;
    bool takes_value;
    const char* bad_value;       // message for a value that does not read; null when any text is taken
    const char* hint = nullptr;  // what the value should be, where the message does not say
};

// A row with `takes_value` false reaches apply with a null value, so its case must not read one.
// Changing that flag also changes how the pre-scan and help_requested step over arguments.
constexpr Option kOptions[] = {
    {"--config", Kind::config, true, nullptr},
    {"--bios", Kind::bios, true, nullptr},
    {"--rom", Kind::rom, true, nullptr},
    {"--bios-sha1", Kind::bios_sha1, true, nullptr},
    {"--rom-sha1", Kind::rom_sha1, true, nullptr},
    {"--rom-crc32", Kind::rom_crc32, true, nullptr},
    {"--steps", Kind::steps, true, "invalid --steps value", "--steps takes a whole number of guest steps"},
    {"--frames", Kind::frames, true, "invalid --frames value", "--frames takes a whole number of frames"},
    {"--scale", Kind::scale, true, "invalid --scale value", "--scale takes a whole number, the window scale"},
    {"--tcp", Kind::tcp, true, "invalid --tcp value", "--tcp takes the debug server's port, 1 to 65535"},
    {"--dump-bmp", Kind::dump_bmp, true, nullptr},
    {"--dump-png", Kind::dump_png, true, nullptr},
    {"--load-state", Kind::load_state, true, nullptr},
    {"--view-width", Kind::view_width, true, "invalid --view-width value (expected >= 240)"},
    {"--resize-view", Kind::resize_view, false, nullptr},
    {"--widescreen", Kind::widescreen, true, "invalid --widescreen value (expected >= 0)"},
    {"--save", Kind::save, true, nullptr},
    {"--save-path", Kind::save, true, nullptr},
    {"--screen", Kind::screen, true, nullptr},
    {"--fullscreen", Kind::fullscreen, false, nullptr},
    {"--volume", Kind::volume, true, "invalid --volume value (expected 0..100)"},
    {"--sample-rate", Kind::sample_rate, true, "invalid --sample-rate value (expected 8000..96000)"},
    {"--linear-filter", Kind::linear_filter, true, "invalid --linear-filter value (expected 0 or 1)"},
    {"--quiet", Kind::quiet, false, nullptr},
    {"--bios-hle", Kind::bios_hle, false, nullptr},
    {"--no-bios-hle", Kind::no_bios_hle, false, nullptr},
    {"--experimental-lle", Kind::no_bios_hle, false, nullptr},
    {"--bios-hle-keep-intro", Kind::bios_hle_keep_intro, false, nullptr},
    {"--window", Kind::window, false, nullptr},
    {"--no-window", Kind::no_window, false, nullptr},
    {"--help", Kind::help, false, nullptr},
    {"-h", Kind::help, false, nullptr},
};

// Matches the whole argument, so "--scale=3" finds nothing; the one form with an equals sign,
// "--fullscreen=N", is handled in parse_cli. The result points into the static table and stays
// valid for the whole run.
const Option* find_option(const char* arg) {
    for (const Option& o : kOptions) {
        if (std::strcmp(arg, o.name) == 0) return &o;
    }
    return nullptr;
}

// Applies one option; false when its value is out of the option's range or
// does not read as a number.
bool apply(const Option& o, const char* value, Args* a) {
    int n = 0;
    switch (o.kind) {
        case Kind::config:
            return true;  // the pre-scan took it
        case Kind::bios:
            a->bios_path = value;
            return true;
        case Kind::rom:
            a->rom_path = value;
            return true;
        case Kind::bios_sha1:
            a->bios_sha1 = lower_ascii(value);
            return true;
        case Kind::rom_sha1:
            a->rom_sha1 = lower_ascii(value);
            return true;
        case Kind::rom_crc32:
            // A result of 0 switches the CRC check off, since load_and_validate reads an expected
            // CRC of 0 as none.
            a->rom_crc32 = parse_crc32_hex(value);
            return true;
        case Kind::steps:
            // A limit of 0 or less is one already reached (headless), or none
            // (window mode, which ignores limits of 16 and below).
            if (!parse_int(value, &n)) return false;
            a->steps = n;
            // The default limit is also 16, so the number alone could not show whether the player
            // typed "--steps 16"; the flag records that.
            a->steps_given = true;
            return true;
        case Kind::frames:
            // A negative frame limit is none.
            if (!parse_int(value, &n)) return false;
            a->frames = n;
            a->frames_given = true;
            return true;
        case Kind::scale:
            if (!parse_int(value, &n)) return false;
            a->scale = n;
            return true;
        case Kind::tcp:
            // 1 or more selects the debug session; 0 or less runs none. A port
            // above 65535 is refused by the debug server when it opens.
            if (!parse_int(value, &n)) return false;
            a->tcp_port = n;
            // Set for whatever number was given, so "--tcp 0" runs no debug session but still
            // silences the informational lines. No option sets `quiet` back to false.
            a->quiet = true;
            return true;
        case Kind::dump_bmp:
            a->dump_bmp = value;
            return true;
        case Kind::dump_png:
            a->dump_png = value;
            return true;
        case Kind::load_state:
            a->load_state = value;
            return true;
        case Kind::view_width:
            // 240 pixels is the width of the GBA's own screen, so the view can be widened but not
            // narrowed. On refusal `view_width` keeps its earlier value.
            if (!parse_int(value, &n) || n < 240) return false;
            a->view_width = n;
            return true;
        case Kind::resize_view:
            a->resize_view = true;
            return true;
        case Kind::widescreen:
            // 240 + 2n must fit a signed 32-bit width.
            if (!parse_int(value, &n) || n < 0 || n > 1073741703) return false;
            // "--widescreen 24" gives 240 + 48 = 288 pixels. The largest accepted n gives
            // 2147483646, and one more would pass the signed 32-bit maximum of 2147483647. The
            // field is shared with "--view-width", so the later of the two options decides.
            a->view_width = 240 + 2 * n;
            return true;
        case Kind::save:
            a->save_path = value;
            return true;
        case Kind::screen:
            a->screen = value;
            return true;
        case Kind::fullscreen:
            // The bare option means desktop fullscreen; another mode needs the "--fullscreen=N"
            // form, which does not pass through this function.
            a->fullscreen = 1;
            return true;
        case Kind::volume:
            if (!parse_int(value, &n) || n < 0 || n > 100) return false;
            a->volume = n;
            return true;
        case Kind::sample_rate:
            // The bounds come from the launcher's header, while the message in kOptions and the
            // line in usage_text spell out 8000..96000, so all of them must be changed together.
            if (!parse_int(value, &n) || n < halvex_seam::kSampleRateMin || n > halvex_seam::kSampleRateMax)
                return false;
            a->sample_rate = n;
            return true;
        case Kind::linear_filter:
            if (!parse_int(value, &n)) return false;
            a->linear_filter = n != 0;
            return true;
        case Kind::quiet:
            a->quiet = true;
            return true;
        case Kind::bios_hle:
            a->bios_hle = true;
            return true;
        case Kind::no_bios_hle:
            // Overrides a configuration file that turned high-level emulation on, as well as an
            // earlier "--bios-hle" on the same command line.
            a->bios_hle = false;
            return true;
        case Kind::bios_hle_keep_intro:
            // There is no option to clear this flag, so a value of true from the configuration
            // stays in force.
            a->bios_hle_keep_intro = true;
            return true;
        case Kind::window:
            // Both window options set this flag, which lets later code tell an explicit
            // "--no-window" from the default false. "--window --no-window" ends headless, but with
            // `quiet` still set by the first.
            a->window_given = true;
            a->quiet = true;
            a->window = true;
            return true;
        case Kind::no_window:
            a->window_given = true;
            a->window = false;
            return true;
        case Kind::help:
            // Accepted without effect so that the walk does not fail on it; whether help was asked
            // for is answered by help_requested.
            return true;
    }
    // Each kind returns inside the switch. Having no default label there lets the compiler warn
    // when a new kind lacks its case.
    return true;
}

}  // namespace

// `err` and `hint` may both be null. The walk changes `args` directly and undoes nothing, so after
// a false return the object is a mixture of old and new values.
bool parse_cli(int argc, char** argv, Args* args, std::string* err, std::string* hint) {
    static constexpr std::string_view kFullscreenMode = "--fullscreen=";
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const Option* o = find_option(arg);
        if (o == nullptr) {
            const std::string_view text(arg);
            int mode = 0;
            // For "--fullscreen=2" the first 13 characters match and the rest reads as 2.
            // Comparing the prefix first matters: substr throws when its start lies beyond the end
            // of a shorter argument. A value that is not a number falls through to the
            // unknown-argument error, as the text starts with '-'.
            if (text.substr(0, kFullscreenMode.size()) == kFullscreenMode &&
                parse_int(text.substr(kFullscreenMode.size()), &mode)) {
                args->fullscreen = mode;
                continue;
            }
            // The empty test has to come first, since an empty view has no element 0 to look at.
            // An empty argument is an error here, although the configuration-path pre-scan passes
            // over it.
            if (text.empty() || text[0] == '-') {
                if (err) *err = std::string("unknown argument ") + arg;
                return false;
            }
            continue;  // positional: the configuration path
        }
        const char* value = nullptr;
        if (o->takes_value) {
            if (i + 1 >= argc) {
                if (err) *err = std::string("missing value for ") + arg;
                return false;
            }
            // The next element is taken whatever it looks like. That allows negative numbers such
            // as "--frames -1", but it also means that "--rom --quiet" names a ROM called
            // "--quiet". Advancing `i` keeps the value from being parsed as an option of its own.
            value = argv[++i];
        }
        if (!apply(*o, value, args)) {
            if (err) *err = o->bad_value;
            // Left untouched when the option has no hint, so the caller should pass in an empty
            // string to be able to tell.
            if (hint && o->hint) *hint = o->hint;
            return false;
        }
    }
    return true;
}

// prescan_config_path relies on this to step over values, so that in "--scale 3" the "3" is not
// mistaken for the configuration path. Unknown arguments give false.
bool option_takes_value(const char* arg) {
    const Option* o = find_option(arg);
    return o != nullptr && o->takes_value;
}

// Passes over anything it does not know, so "--bogus --help" still asks for help even though
// parse_cli would stop at the first argument.
bool help_requested(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const Option* o = find_option(argv[i]);
        if (o == nullptr) continue;
        if (o->kind == Kind::help) return true;
        if (o->takes_value) ++i;  // "--rom --help" names a ROM
    }
    return false;
}

// The adjacent literals join into one static string, which the caller must not free. The text is
// kept by hand apart from kOptions, so a new or changed option has to be entered in both places.
const char* usage_text() {
    return "usage: halvex [options] [config.toml]\n"
           "  --config PATH            configuration file (default game.toml)\n"
           "  --rom PATH               game ROM dump (default: the one named in rom.cfg beside the game)\n"
           "  --bios PATH              GBA BIOS dump (default: the one named in bios.cfg beside the game)\n"
           "  --rom-sha1 HEX           expected ROM SHA-1\n"
           "  --rom-crc32 HEX          expected ROM CRC-32\n"
           "  --bios-sha1 HEX          expected BIOS SHA-1\n"
           "  --bios-hle               high-level BIOS emulation\n"
           "  --no-bios-hle            run the BIOS dump (also --experimental-lle)\n"
           "  --bios-hle-keep-intro    keep the BIOS intro with high-level emulation\n"
           "  --save PATH              save file (also --save-path; default: saves/ beside the game,\n"
           "                           or beside the ROM when --rom names it)\n"
           "  --window                 play in a window\n"
           "  --no-window              run headless\n"
           "  --scale N                window scale\n"
           "  --fullscreen             fullscreen on the desktop (--fullscreen=N: mode N)\n"
           "  --volume N               volume 0..100\n"
           "  --sample-rate HZ         the sound device's rate, 8000..96000\n"
           "  --linear-filter N        linear filtering 0 or 1\n"
           "  --screen NAME            screen kind of the colour correction\n"
           "  --view-width N           view width in pixels (at least 240)\n"
           "  --widescreen N           N extra columns on each side\n"
           "  --resize-view            view follows the window's shape\n"
           "  --steps N                guest step limit\n"
           "  --frames N               frame limit (negative: none)\n"
           "  --tcp PORT               debug server on 127.0.0.1:PORT (1..65535; 0: none)\n"
           "  --dump-png PATH          write the last picture as PNG\n"
           "  --dump-bmp PATH          write the last picture as BMP\n"
           "  --load-state PATH        load a save state at start\n"
           "  --quiet                  no informational lines\n"
           "  --launcher               show the launcher\n"
           "  --no-launcher            skip the launcher\n"
           "  --help, -h               this text\n";
}

}  // namespace halvex
