/*
 * Translates the saved launcher settings into command-line options and adds those the player did
 * not type. seam_append_setting_args builds the complete list from the configuration and what the
 * title offers. append_launcher_setting_args then compares it by option family with the typed
 * arguments and appends the rest.
 */
#include "session/launcher_setting_args.h"

#include <cstdio>
#include <set>
#include <string_view>

#include "session/command_line.h"

namespace halvex_seam {
namespace {

// The caller guarantees at least one width. A negative index becomes a huge unsigned number, fails
// the range test and selects the first width.
void append_aspect_width(std::vector<std::string>& args, const SeamConfig& c, const halvex::RunOptions& o) {
    const auto index = static_cast<unsigned>(c.aspect_index);
    const std::uint16_t width =
        index < static_cast<unsigned>(o.aspect_count) ? o.aspect_widths[index] : o.aspect_widths[0];
    // The native width needs no option.
    if (width > 240) {
        args.push_back("--view-width");
        args.push_back(std::to_string(width));
    }
}

// Adds at most one fixed width. An aspect list takes precedence over the plain widescreen switch,
// which counts only for titles without one.
void append_view_width(std::vector<std::string>& args, const SeamConfig& c, const halvex::RunOptions& o) {
    const bool resize = o.resize_view_supported && o.max_resize_width > 240;
    const bool aspects = o.aspect_count > 0 && o.aspect_widths != nullptr;
    if (c.adaptive_view != 0 && o.resize_view_offered) {
        if (resize) {
            args.push_back("--resize-view");
            // In full screen the resizable view stands alone, with no starting width.
            if (c.fullscreen != 0) return;
        }
        if (aspects) {
            append_aspect_width(args, c, o);
            return;
        }
        if (c.widescreen == 0) return;
        if (o.wide_view_width > 240) {
            args.push_back("--view-width");
            args.push_back(std::to_string(o.wide_view_width));
        }
        return;
    }
    if (aspects) {
        append_aspect_width(args, c, o);
        return;
    }
    if (c.widescreen == 0) return;
    if (resize) {
        args.push_back("--resize-view");
        return;
    }
    if (o.wide_view_width > 240) {
        args.push_back("--view-width");
        args.push_back(std::to_string(o.wide_view_width));
    }
}

}  // namespace

void seam_append_setting_args(std::vector<std::string>& args, const SeamConfig& c,
                              const halvex::RunOptions& o) {
    args.push_back("--scale");
    args.push_back(std::to_string(c.scale));
    args.push_back("--volume");
    args.push_back(std::to_string(c.volume));
    args.push_back("--sample-rate");
    args.push_back(std::to_string(c.sample_rate));
    args.push_back("--linear-filter");
    args.push_back(c.linear_filter != 0 ? "1" : "0");
    if (o.sharp_filter_offered) {
        args.push_back("--sharp-filter");
        args.push_back(c.sharp_filter != 0 ? "1" : "0");
    }
    if (o.affine_filter_offered) {
        args.push_back("--affine-filter");
        args.push_back(c.affine_filter != 0 ? "1" : "0");
    }
    // Guards the table lookup: an index outside kScreenTokens uses entry 0.
    const int screen = (c.screen >= 0 && c.screen < static_cast<int>(kScreenTokens.size())) ? c.screen : 0;
    args.push_back("--screen");
    args.push_back(kScreenTokens[static_cast<std::size_t>(screen)]);
    if (c.fullscreen != 0) args.push_back("--fullscreen");
    if (o.gyro_sensitivity_offered) {
        char text[32];
        // Fixed notation with six decimals: 1.5 becomes "1.500000".
        std::snprintf(text, sizeof text, "%.6f", static_cast<double>(c.gyro_sensitivity));
        args.push_back("--gyro-sensitivity");
        args.push_back(text);
    }
    append_view_width(args, c, o);
}

}  // namespace halvex_seam

namespace halvex {

namespace {

// Options that set the same thing count as one.
std::string option_family(std::string_view arg) {
    if (arg == "--fullscreen" || arg.starts_with("--fullscreen=")) return "--fullscreen";
    // Both options set the view width, so a typed "--widescreen" suppresses a saved
    // "--view-width".
    if (arg == "--widescreen") return "--view-width";
    return std::string(arg);
}

}  // namespace

void append_launcher_setting_args(std::vector<std::string>& args, std::size_t given_end,
                                  const halvex_seam::SeamConfig& config, const RunOptions& options) {
    std::set<std::string> given;
    // Stops at `given_end`, so "--rom" and "--bios" added by the hand-off do not count as typed.
    for (std::size_t i = 1; i < given_end && i < args.size(); ++i) {
        given.insert(option_family(args[i]));
        if (option_takes_value(args[i].c_str())) ++i;  // a value is no option
    }
    std::vector<std::string> settings;
    halvex_seam::seam_append_setting_args(settings, config, options);
    // Each option is followed by its value, if it takes one: the next
    // element that is no option.
    for (std::size_t i = 0; i < settings.size();) {
        // Finds the end of one option with its value. A negative number such as "-5" has a single
        // dash and still counts as a value. If the player typed "--scale 3", the saved pair
        // "--scale" "2" is skipped as a unit.
        std::size_t end = i + 1;
        while (end < settings.size() && !settings[end].starts_with("--")) ++end;
        if (given.count(option_family(settings[i])) == 0)
            args.insert(args.end(), settings.begin() + static_cast<std::ptrdiff_t>(i),
                        settings.begin() + static_cast<std::ptrdiff_t>(end));
        i = end;
    }
}

}  // namespace halvex
