#include "session/launcher_setting_args.h"

#include <cstdio>

namespace halvex_seam {
namespace {

void append_aspect_width(std::vector<std::string>& args, const SeamConfig& c, const halvex::RunOptions& o) {
    const auto index = static_cast<unsigned>(c.aspect_index);
    const std::uint16_t width =
        index < static_cast<unsigned>(o.aspect_count) ? o.aspect_widths[index] : o.aspect_widths[0];
    if (width > 240) {
        args.push_back("--view-width");
        args.push_back(std::to_string(width));
    }
}

void append_view_width(std::vector<std::string>& args, const SeamConfig& c, const halvex::RunOptions& o) {
    const bool resize = o.resize_view_supported && o.max_resize_width > 240;
    const bool aspects = o.aspect_count > 0 && o.aspect_widths != nullptr;
    if (c.adaptive_view != 0 && o.resize_view_offered) {
        if (resize) {
            args.push_back("--resize-view");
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
    const int screen = (c.screen >= 0 && c.screen < static_cast<int>(kScreenTokens.size())) ? c.screen : 0;
    args.push_back("--screen");
    args.push_back(kScreenTokens[static_cast<std::size_t>(screen)]);
    if (c.fullscreen != 0) args.push_back("--fullscreen");
    if (o.gyro_sensitivity_offered) {
        char text[32];
        std::snprintf(text, sizeof text, "%.6f", static_cast<double>(c.gyro_sensitivity));
        args.push_back("--gyro-sensitivity");
        args.push_back(text);
    }
    append_view_width(args, c, o);
}

}  // namespace halvex_seam
