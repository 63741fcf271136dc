// The one translation unit of the launcher library that compiles stb_image's
// decoder; everything else includes <stb/stb_image.h> for the declarations.
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
