/* The title's data of a build that knows no title (neither a translated title
 * in generated/ nor the project's own test images): empty digests, so the
 * pre-run validation refuses every dump. */

#include <stdint.h>

const char kTitleRomSha1[] = "";
const uint32_t kTitleRomCrc32 = 0u;
const char kTitleBiosSha1[] = "";
