/*
 * Builds a LauncherTheme from a platform id in two steps. palette_for looks at up to three leading
 * letters and picks one of nine constant palettes, and launcher_theme_for_platform copies that
 * palette's colours and scan-line flag into the caller's struct, then writes the colours and sizes
 * that do not vary by platform. No state is kept between calls, so they may come in any order. A
 * palette entry is tied to its theme field by position alone, so the palettes and the pointer
 * table that unpacks them have to change together.
 */
#include "launcher/window/launcher_theme.h"

#include <cctype>

namespace {

// Colours 0..12 of a palette, in the order of LauncherTheme's fields.
struct Palette {
    // The index is the only name an entry has: 0 is bg, 7 is accent, 9 is on_accent and 12 is
    // text_dim. A palette written with fewer than thirteen entries still compiles, and the ones
    // left out become zero in all four channels, which is transparent black.
    LauncherRgba colour[13];
    // Copied as it is into the theme's field of the same name. It is 1 in kDefault, kGenesis and
    // kNes and 0 in the other six.
    int32_t scanlines;
};

// Alpha is fixed at 1, so each palette colour is opaque. A translucent colour has to be written as
// a LauncherRgba with its own alpha, as the scan-line colour is below. Being constexpr, it lets
// the tables be built at compile time.
constexpr LauncherRgba rgb(float r, float g, float b) {
    return LauncherRgba{r, g, b, 1.0f};
}

// The Game Boy Advance palette: indigo night with a violet accent.
constexpr Palette kGba = {{
                              rgb(0.047f, 0.043f, 0.09f),
                              rgb(0.082f, 0.075f, 0.145f),
                              rgb(0.094f, 0.086f, 0.165f),
                              rgb(0.145f, 0.133f, 0.247f),
                              rgb(0.118f, 0.11f, 0.2f),
                              rgb(0.161f, 0.149f, 0.271f),
                              rgb(0.204f, 0.188f, 0.325f),
                              rgb(0.463f, 0.427f, 0.945f),
                              rgb(0.325f, 0.29f, 0.741f),
                              rgb(1.0f, 1.0f, 1.0f),
                              rgb(0.463f, 0.427f, 0.945f),
                              rgb(0.922f, 0.918f, 0.957f),
                              rgb(0.525f, 0.51f, 0.647f),
                          },
                          0};

// The default palette (the SNES titles): slate with a lilac accent.
constexpr Palette kDefault = {{
                                  rgb(0.055f, 0.055f, 0.075f),
                                  rgb(0.09f, 0.09f, 0.125f),
                                  rgb(0.102f, 0.102f, 0.14f),
                                  rgb(0.15f, 0.15f, 0.205f),
                                  rgb(0.125f, 0.125f, 0.17f),
                                  rgb(0.17f, 0.17f, 0.23f),
                                  rgb(0.21f, 0.21f, 0.28f),
                                  rgb(0.62f, 0.5f, 0.92f),
                                  rgb(0.43f, 0.33f, 0.7f),
                                  rgb(1.0f, 1.0f, 1.0f),
                                  rgb(0.7f, 0.6f, 0.98f),
                                  rgb(0.93f, 0.93f, 0.95f),
                                  rgb(0.56f, 0.56f, 0.64f),
                              },
                              1};

// PlayStation: graphite with a blue accent.
constexpr Palette kPsx = {{
                              rgb(0.043f, 0.051f, 0.067f),
                              rgb(0.071f, 0.086f, 0.114f),
                              rgb(0.082f, 0.098f, 0.129f),
                              rgb(0.122f, 0.145f, 0.188f),
                              rgb(0.102f, 0.122f, 0.161f),
                              rgb(0.141f, 0.169f, 0.22f),
                              rgb(0.18f, 0.212f, 0.271f),
                              rgb(0.263f, 0.557f, 0.949f),
                              rgb(0.176f, 0.392f, 0.71f),
                              rgb(1.0f, 1.0f, 1.0f),
                              rgb(0.4f, 0.66f, 0.98f),
                              rgb(0.918f, 0.933f, 0.957f),
                              rgb(0.51f, 0.553f, 0.624f),
                          },
                          0};

// Game Boy Color: plum with a berry accent.
constexpr Palette kGbc = {{
                              rgb(0.063f, 0.043f, 0.071f),
                              rgb(0.106f, 0.071f, 0.118f),
                              rgb(0.122f, 0.082f, 0.137f),
                              rgb(0.18f, 0.122f, 0.2f),
                              rgb(0.149f, 0.102f, 0.165f),
                              rgb(0.2f, 0.137f, 0.22f),
                              rgb(0.251f, 0.173f, 0.275f),
                              rgb(0.878f, 0.333f, 0.6f),
                              rgb(0.667f, 0.224f, 0.439f),
                              rgb(1.0f, 1.0f, 1.0f),
                              rgb(0.929f, 0.467f, 0.69f),
                              rgb(0.949f, 0.922f, 0.945f),
                              rgb(0.62f, 0.541f, 0.612f),
                          },
                          0};

// Game Boy: olive with a pea-green accent.
constexpr Palette kGb = {{
                             rgb(0.047f, 0.059f, 0.043f),
                             rgb(0.078f, 0.098f, 0.071f),
                             rgb(0.09f, 0.114f, 0.082f),
                             rgb(0.133f, 0.165f, 0.118f),
                             rgb(0.11f, 0.137f, 0.098f),
                             rgb(0.149f, 0.184f, 0.133f),
                             rgb(0.192f, 0.235f, 0.169f),
                             rgb(0.545f, 0.737f, 0.271f),
                             rgb(0.388f, 0.541f, 0.184f),
                             rgb(0.047f, 0.063f, 0.039f),
                             rgb(0.62f, 0.8f, 0.38f),
                             rgb(0.922f, 0.945f, 0.902f),
                             rgb(0.545f, 0.6f, 0.502f),
                         },
                         0};

// Genesis: charcoal with a signal-red accent.
constexpr Palette kGenesis = {{
                                  rgb(0.051f, 0.047f, 0.047f),
                                  rgb(0.09f, 0.082f, 0.082f),
                                  rgb(0.106f, 0.094f, 0.094f),
                                  rgb(0.157f, 0.141f, 0.141f),
                                  rgb(0.129f, 0.114f, 0.114f),
                                  rgb(0.176f, 0.157f, 0.157f),
                                  rgb(0.224f, 0.2f, 0.2f),
                                  rgb(0.894f, 0.235f, 0.216f),
                                  rgb(0.663f, 0.149f, 0.137f),
                                  rgb(1.0f, 1.0f, 1.0f),
                                  rgb(0.98f, 0.4f, 0.376f),
                                  rgb(0.949f, 0.937f, 0.933f),
                                  rgb(0.6f, 0.565f, 0.561f),
                              },
                              1};

// Nintendo DS: cool grey with a teal accent.
constexpr Palette kNds = {{
                              rgb(0.047f, 0.063f, 0.067f),
                              rgb(0.075f, 0.102f, 0.11f),
                              rgb(0.086f, 0.118f, 0.125f),
                              rgb(0.125f, 0.173f, 0.184f),
                              rgb(0.106f, 0.145f, 0.153f),
                              rgb(0.145f, 0.196f, 0.208f),
                              rgb(0.184f, 0.247f, 0.263f),
                              rgb(0.2f, 0.741f, 0.741f),
                              rgb(0.133f, 0.537f, 0.537f),
                              rgb(0.031f, 0.071f, 0.075f),
                              rgb(0.337f, 0.843f, 0.843f),
                              rgb(0.914f, 0.945f, 0.949f),
                              rgb(0.51f, 0.596f, 0.604f),
                          },
                          0};

// Nintendo 64: deep green-black with a gold accent.
constexpr Palette kN64 = {{
                              rgb(0.039f, 0.055f, 0.047f),
                              rgb(0.063f, 0.094f, 0.078f),
                              rgb(0.075f, 0.11f, 0.09f),
                              rgb(0.11f, 0.161f, 0.133f),
                              rgb(0.094f, 0.137f, 0.114f),
                              rgb(0.129f, 0.188f, 0.157f),
                              rgb(0.165f, 0.239f, 0.2f),
                              rgb(0.961f, 0.757f, 0.2f),
                              rgb(0.757f, 0.565f, 0.102f),
                              rgb(0.078f, 0.059f, 0.016f),
                              rgb(0.988f, 0.827f, 0.384f),
                              rgb(0.937f, 0.949f, 0.929f),
                              rgb(0.561f, 0.624f, 0.588f),
                          },
                          0};

// NES: warm grey with a brick accent.
constexpr Palette kNes = {{
                              rgb(0.059f, 0.055f, 0.051f),
                              rgb(0.098f, 0.09f, 0.082f),
                              rgb(0.114f, 0.106f, 0.098f),
                              rgb(0.169f, 0.157f, 0.145f),
                              rgb(0.141f, 0.129f, 0.118f),
                              rgb(0.188f, 0.173f, 0.161f),
                              rgb(0.239f, 0.22f, 0.2f),
                              rgb(0.851f, 0.329f, 0.227f),
                              rgb(0.631f, 0.22f, 0.145f),
                              rgb(1.0f, 1.0f, 1.0f),
                              rgb(0.925f, 0.478f, 0.376f),
                              rgb(0.949f, 0.937f, 0.922f),
                              rgb(0.62f, 0.592f, 0.565f),
                          },
                          1};

// The cast to unsigned char is needed because toupper is defined only for EOF and values an
// unsigned char can hold, while a plain char may be negative for bytes above 127. The index is not
// checked here: the caller must know that id[i] is a character of the string or its terminator.
char upper_at(const char* id, int i) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(id[i])));
}

// The palette of a platform id by its first letters; letters after the
// ones compared are not looked at.
const Palette& palette_for(const char* id) {
    // The null test has to stand before the read of id[0]. Past this line the id has at least one
    // character, which the next reads rely on.
    if (id == nullptr || id[0] == '\0') return kDefault;
    const char a = upper_at(id, 0);
    // The first character is not the terminator, so index 1 is at worst the terminator itself.
    const char b = upper_at(id, 1);
    // For a one-letter id such as "g", b is the terminator and index 2 would lie beyond the
    // string, so c becomes '\0' without a read.
    const char c = b != '\0' ? upper_at(id, 2) : '\0';
    if (a == 'P' && b == 'S') return kPsx;
    // Once "GB" has matched, this line returns whatever follows: "gba" gives kGba, "gbc" gives
    // kGbc, and "gb", where c is '\0', gives kGb just as any other third letter does.
    if (a == 'G' && b == 'B') return c == 'A' ? kGba : c == 'C' ? kGbc : kGb;
    // Two letters are enough here, so "gen" and "genesis" choose the same palette.
    if (a == 'G' && b == 'E') return kGenesis;
    // The three ids that begin with N must match in all three places, so "ne" alone falls through
    // to the default. toupper leaves digits as they are, which lets "n64" be compared in the same
    // way.
    if (a == 'N' && b == 'D' && c == 'S') return kNds;
    if (a == 'N' && b == '6' && c == '4') return kN64;
    if (a == 'N' && b == 'E' && c == 'S') return kNes;
    // Matching starts at the first letter, so "snes" is not taken for "nes": its 'S' fits none of
    // the tests and it ends here.
    return kDefault;
}

}  // namespace

// Each field of *out is assigned, so the caller need not initialise the struct, and calling again
// with another id replaces the whole theme. Neither pointer is kept after the return.
extern "C" void launcher_theme_for_platform(const char* platform_id, LauncherTheme* out) {
    if (out == nullptr) return;
    // The reference is to a constant with static lifetime, so nothing is copied at this point. A
    // null platform_id is dealt with inside palette_for.
    const Palette& p = palette_for(platform_id);
    // Targets in palette order, entry i receiving p.colour[i]. For "gb", index 7 writes 0.545,
    // 0.737, 0.271 to accent. Swapping two entries would swap those colours on every platform
    // without a compile error. Taking each field's address also avoids stepping through separate
    // struct members as if they were an array.
    LauncherRgba* colours[13] = {&out->bg,         &out->bg_alt,        &out->panel,  &out->panel_alt,
                                 &out->control,    &out->control_hover, &out->border, &out->accent,
                                 &out->accent_dim, &out->on_accent,     &out->link,   &out->text,
                                 &out->text_dim};
    // The bound must equal the length of both arrays; a colour added to the palette needs all
    // three counts raised.
    for (int i = 0; i < 13; ++i) *colours[i] = p.colour[i];
    // From here to the sizes the values are the same for each platform, so these meanings keep one
    // colour whichever palette was chosen.
    out->ok = LauncherRgba{0.275f, 0.89f, 0.608f, 1.0f};
    out->warn = LauncherRgba{0.961f, 0.698f, 0.235f, 1.0f};
    out->focus = LauncherRgba{0.22f, 0.882f, 0.902f, 1.0f};
    // Set even when the palette turns scan lines off; the flag at the end carries that choice, not
    // this colour's alpha.
    out->scanline = LauncherRgba{0.0f, 0.0f, 0.0f, 0.18f};
    // No interface scale is multiplied in, so the theme does not have to be rebuilt when the scale
    // changes. At scale 1.5, for example, a row_height of 44 stands for 66 pixels.
    out->gap_small = 4.0f;
    out->item_gap = 8.0f;
    out->pad = 16.0f;
    out->window_pad = 24.0f;
    out->control_rounding = 6.0f;
    out->panel_rounding = 14.0f;
    out->row_height = 44.0f;
    out->font_px = 18.0f;
    out->button_height = 34.0f;
    out->small_font_px = 13.0f;
    out->focus_thickness = 2.5f;
    // The one value besides the colours that depends on the platform: "nes" gives 1 and "n64"
    // gives 0.
    out->scanlines = p.scanlines;
}
