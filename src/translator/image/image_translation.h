#pragma once
// From the bytes of a cartridge or BIOS image alone (no symbols) to the
// routine plan of the translator: the function finder is seeded the way the
// hardware enters the image (the cartridge at its entry word; the BIOS at
// its eight exception vectors), follows the control flow, and learns from
// the program's own stores the cartridge's interrupt handler (the word it
// stores at the BIOS's handler pointer) and where the processor resumes
// after a halt (the instruction after a write of the halt control), and
// seeds those too; its results become the code source the planner reads.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "translator/finder/function_finder.h"
#include "translator/image/finder_code_source.h"
#include "translator/routine_plan.h"
#include "translator/table_emitter.h"

namespace halvex {

enum class ImageKind : std::uint8_t { Cartridge, Bios };

inline constexpr std::uint32_t kCartridgeBase = 0x08000000;
inline constexpr std::uint32_t kBiosBase = 0x00000000;
inline constexpr std::uint64_t kBiosBytes = 0x4000;
// Where the BIOS's interrupt dispatch reads the cartridge's handler (the top
// of internal work RAM), and the mirror of it some programs write.
inline constexpr std::uint32_t kIrqHandlerPointer = 0x03007FFC;
inline constexpr std::uint32_t kIrqHandlerPointerMirror = 0x03FFFFFC;
// The halt control (HALTCNT): a write stops the processor until an
// interrupt; it resumes at the next instruction.
inline constexpr std::uint32_t kHaltControl = 0x04000301;

struct ImageSeed {
    std::uint32_t address = 0;
    CpuMode mode = CpuMode::Arm;
    std::string name;
    // For an entry in a code copy: the cartridge address of its bytes, which
    // names the copy it ran in where copies share work RAM; 0: whichever
    // copy holds the address first.
    std::uint32_t source = 0;
};

struct ImageOptions {
    // Further entries the user knows of.
    std::vector<ImageSeed> seeds;
    // Code the program copies out of the image to run elsewhere, and bytes
    // that are never code.
    std::vector<CodeCopy> code_copies;
    std::vector<DataRange> data_ranges;
    // Handed to the finder: its progress while it runs (may be null).
    FunctionFinder::ProgressFn progress = nullptr;
    void* progress_context = nullptr;
};

// The code of copies that share work RAM with an earlier copy (a program that
// puts other code where it put code before, such as the overlays of its
// levels), found by a finder of its own over the same image: its routines go
// into the plan beside those of the first copy, and the guards of work-RAM
// routines hand over from one version to the next.
struct CopyVersion {
    std::vector<CodeCopy> copies;
    std::unique_ptr<FunctionFinder> finder;
    std::unique_ptr<FinderCodeSource> source;
    std::size_t routines = 0;  // routines it added to the plan
};

// The image, the finder's results over it and the plan made from them.
struct ImageTranslation {
    ImageKind kind = ImageKind::Cartridge;
    std::vector<std::uint8_t> bytes;
    std::unique_ptr<FunctionFinder> finder;
    std::unique_ptr<FinderCodeSource> source;
    RoutinePlan plan;
    // Further versions of work-RAM code (cartridges only).
    std::vector<std::unique_ptr<CopyVersion>> versions;
    // What the user should know: seeds refused and why, the interrupt
    // handler found and whether it could be translated.
    std::vector<std::string> notes;
    std::uint32_t irq_handler = 0;  // 0: none found; bit 0 set for Thumb
    double find_seconds = 0;
    double plan_seconds = 0;
};

// The name of the image kind in messages: "cartridge" or "BIOS".
const char* image_kind_name(ImageKind kind);

// Checks the image (a cartridge of 192 bytes to 32 MiB, a BIOS of exactly
// 16 KiB), finds its functions and plans its routines. False with a message
// when the image is unusable or not one function could be found from its
// entry; a user seed that cannot be walked (outside the image, inside a data
// range, cut by the image end) is only reported in `notes`.
bool translate_image(ImageKind kind, std::vector<std::uint8_t> bytes, const ImageOptions& options,
                     ImageTranslation* out, std::string* error);

// Reads an image file whole. False with a message when it cannot be opened
// or read, or holds more than `max_bytes` (nothing larger is read).
bool load_image_file(const std::string& path, std::uint64_t max_bytes, std::vector<std::uint8_t>* bytes,
                     std::string* error);

// The identity of the images: the cartridge header's title and game code,
// the ROM's SHA-1, CRC-32 and size, and the BIOS's SHA-1 (empty when `bios`
// is null).
TitleIdentity make_title_identity(const std::vector<std::uint8_t>& rom,
                                  const std::vector<std::uint8_t>* bios);

}  // namespace halvex
