// Recall of the finder on the project's own guest programs: seeded only
// with what a translator knows of any cartridge (its entry at 0x08000000 and
// its interrupt handler) or of a BIOS (its vectors), the finder must find,
// from the image bytes alone, every function that direct calls reach from
// those seeds, and no function may start outside code. The ELF files serve
// as the reference only.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "armv4t/instr.h"
#include "translate_elf/elf_code_source.h"
#include "translate_elf/elf_file.h"
#include "translator/finder/function_finder.h"
#include "translator/image/image_translation.h"

namespace halvex {
namespace {

using halvex::GuestFunction;
using tools::CodeKind;
using GuestProgram = tools::ElfCodeSource;

// Without the test programs (no ARM toolchain) only the skips are built.

[[maybe_unused]] std::vector<std::uint8_t> read_bytes(const char* path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<std::uint8_t> bytes(in ? static_cast<std::size_t>(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

[[maybe_unused]] bool load_program(const char* path, tools::elf::ElfFile* elf, GuestProgram* program) {
    std::string error;
    if (!elf->load(path, &error) || !program->build(*elf, &error)) {
        ADD_FAILURE() << path << ": " << error;
        return false;
    }
    return true;
}

[[maybe_unused]] std::uint32_t symbol_value(const tools::elf::ElfFile& elf, const std::string& name) {
    for (const auto& s : elf.symbols()) {
        if (s.name == name) return s.value;
    }
    ADD_FAILURE() << "no symbol " << name;
    return 0;
}

using Key = std::pair<std::uint32_t, bool>;  // start, thumb

// The function symbols that direct branches and calls (B, BL, the Thumb
// long branch pair) reach from the roots, following the instruction set of
// each address as the ELF's mapping symbols give it. A branch into a
// function's middle reaches that function.
std::set<Key> reachable_by_direct_calls(const GuestProgram& program, const std::vector<Key>& roots) {
    std::set<Key> seen;
    std::vector<Key> work = roots;
    while (!work.empty()) {
        const Key key = work.back();
        work.pop_back();
        const GuestFunction* f = program.function_containing(key.first, key.second);
        if (f == nullptr) continue;
        const Key fkey{f->start, f->thumb};
        if (!seen.insert(fkey).second) continue;
        for (std::uint32_t pc = f->start; pc < f->end;) {
            const CodeKind kind = program.kind_at(pc);
            if (kind == CodeKind::Data) {
                pc += 2;
                continue;
            }
            const bool thumb = kind == CodeKind::Thumb;
            const auto in = program.decode(pc, thumb);
            const std::uint32_t size = thumb ? 2 : 4;
            if (!in) {
                pc += size;
                continue;
            }
            if (in->op == armv4t::IrOp::BL_HI) {
                const auto low = program.decode(pc + 2, true);
                if (low && low->op == armv4t::IrOp::BL_LO) {
                    work.push_back({(in->target + low->swi_comment) & ~1u, true});
                }
            } else if (in->is_branch && !in->is_indirect && in->target != 0 &&
                       in->op != armv4t::IrOp::BL_LO) {
                work.push_back({in->target, thumb});
            }
            pc += size;
        }
    }
    return seen;
}

std::string describe(const GuestProgram& program, const Key& key) {
    const GuestFunction* f = program.function_containing(key.first, key.second);
    char text[96];
    std::snprintf(text, sizeof text, "%s 0x%08X (%s)", f != nullptr ? f->name.c_str() : "?", key.first,
                  key.second ? "Thumb" : "ARM");
    return text;
}

// Every reachable function found, every found start in code of its set.
[[maybe_unused]] void check_recall(const FunctionFinder& finder, const GuestProgram& program,
                                   const std::vector<Key>& roots, std::size_t* reachable_count) {
    const std::set<Key> reachable = reachable_by_direct_calls(program, roots);
    *reachable_count = reachable.size();
    std::set<Key> found;
    for (const Function& f : finder.functions) found.insert({f.start, f.mode == CpuMode::Thumb});
    for (const Key& key : reachable) {
        EXPECT_TRUE(found.count(key) != 0) << "not found: " << describe(program, key);
    }
    for (const Function& f : finder.functions) {
        const CodeKind want = f.mode == CpuMode::Thumb ? CodeKind::Thumb : CodeKind::Arm;
        EXPECT_EQ(program.kind_at(f.start), want) << f.name << " starts outside code of its set";
    }
}

TEST(FinderRecall, TestCartridgeFromItsImage) {
#if !HALVEX_TESTCART_AVAILABLE
    GTEST_SKIP() << "the test cartridge was not built";
#else
    const std::vector<std::uint8_t> rom = read_bytes(HALVEX_TESTCART_ROM);
    ASSERT_FALSE(rom.empty()) << HALVEX_TESTCART_ROM;
    tools::elf::ElfFile elf;
    GuestProgram program;
    ASSERT_TRUE(load_program(HALVEX_TESTCART_ELF, &elf, &program));

    constexpr std::uint32_t kRomBase = 0x08000000;
    const std::uint32_t irq = symbol_value(elf, "irq_handler");
    const std::uint32_t iwram = symbol_value(elf, "__iwram_start");

    FunctionFinder finder(rom.data(), rom.size(), kRomBase);
    // Internal work RAM code runs from a copy of ROM bytes.
    finder.add_code_copy(iwram, symbol_value(elf, "__iwram_lma"), symbol_value(elf, "__iwram_end") - iwram,
                         "iwram");
    finder.pointer_table_lo = kRomBase;
    finder.pointer_table_hi = static_cast<std::uint32_t>(kRomBase + rom.size());
    finder.add_seed({kRomBase, CpuMode::Arm, "entry"});
    finder.add_seed({irq, CpuMode::Arm, "irq"});
    finder.run(1u << 20);

    std::size_t reachable = 0;
    check_recall(finder, program, {{kRomBase, false}, {irq, false}}, &reachable);
    EXPECT_GE(reachable, 5u);

    // Beyond direct calls: the programs run through a table of function
    // pointers, and the start-up code reaches the main loop through a
    // literal; report how much of the cartridge that reaches.
    std::size_t symbols_found = 0;
    std::vector<std::string> missing;
    for (const GuestFunction& g : program.functions()) {
        bool hit = false;
        for (const Function& f : finder.functions) {
            hit = hit || (f.start == g.start && (f.mode == CpuMode::Thumb) == g.thumb);
        }
        if (hit) {
            ++symbols_found;
        } else {
            missing.push_back(g.name);
        }
    }
    std::string missing_text;
    for (const std::string& m : missing) missing_text += " " + m;
    std::printf(
        "testcart: %zu functions found; %zu reachable by direct calls; %zu of %zu function symbols found; "
        "jump tables %zu; not found:%s\n",
        finder.functions.size(), reachable, symbols_found, program.functions().size(),
        finder.jump_tables.size(), missing_text.c_str());
#endif
}

// The finder as halvex-translate configures it (guesses that read as no
// compiled code dropped, the interrupt handler and halt resumes learnt from
// the program's stores) keeps the recall from the cartridge entry, and the
// routines it plans all start in code of their set.
TEST(FinderRecall, TheTranslatorsFinderOnTheTestCartridge) {
#if !HALVEX_TESTCART_AVAILABLE
    GTEST_SKIP() << "the test cartridge was not built";
#else
    tools::elf::ElfFile elf;
    GuestProgram program;
    ASSERT_TRUE(load_program(HALVEX_TESTCART_ELF, &elf, &program));
    ImageTranslation t;
    std::string error;
    ASSERT_TRUE(translate_image(ImageKind::Cartridge, read_bytes(HALVEX_TESTCART_ROM), {}, &t, &error))
        << error;
    std::size_t reachable = 0;
    check_recall(*t.finder, program, {{kCartridgeBase, false}}, &reachable);
    EXPECT_GE(reachable, 4u);
    // The interrupt handler runs from internal work RAM: the image does not
    // say where its bytes are, so it is found but not translated.
    EXPECT_EQ(t.irq_handler, symbol_value(elf, "irq_handler"));
    for (const PlannedRoutine& r : t.plan.routines) {
        EXPECT_EQ(program.kind_at(r.entry), r.thumb ? CodeKind::Thumb : CodeKind::Arm) << r.name;
    }

    // The same for the test BIOS from its vectors.
    tools::elf::ElfFile bios_elf;
    GuestProgram bios;
    ASSERT_TRUE(load_program(HALVEX_TESTBIOS_ELF, &bios_elf, &bios));
    ImageTranslation b;
    ASSERT_TRUE(translate_image(ImageKind::Bios, read_bytes(HALVEX_TESTBIOS_IMAGE), {}, &b, &error)) << error;
    std::vector<Key> vectors;
    for (std::uint32_t v = 0; v < 0x20; v += 4) vectors.push_back({v, false});
    check_recall(*b.finder, bios, vectors, &reachable);
    for (const PlannedRoutine& r : b.plan.routines) {
        EXPECT_EQ(bios.kind_at(r.entry), r.thumb ? CodeKind::Thumb : CodeKind::Arm) << r.name;
    }
#endif
}

TEST(FinderRecall, TestBiosFromItsImage) {
#if !HALVEX_TESTCART_AVAILABLE
    GTEST_SKIP() << "the test BIOS was not built";
#else
    const std::vector<std::uint8_t> bios = read_bytes(HALVEX_TESTBIOS_IMAGE);
    ASSERT_EQ(bios.size(), 0x4000u);
    tools::elf::ElfFile elf;
    GuestProgram program;
    ASSERT_TRUE(load_program(HALVEX_TESTBIOS_ELF, &elf, &program));

    FunctionFinder finder(bios.data(), bios.size(), 0);
    std::vector<Key> roots;
    for (std::uint32_t vector = 0; vector < 0x20; vector += 4) {
        finder.add_seed({vector, CpuMode::Arm});
        roots.push_back({vector, false});
    }
    finder.run(1u << 20);

    std::size_t reachable = 0;
    check_recall(finder, program, roots, &reachable);
    // The software-interrupt handler dispatches through a table of handler
    // addresses: every handler is found through the recovered table.
    ASSERT_EQ(finder.jump_tables.size(), 1u);
    EXPECT_EQ(finder.jump_tables[0].base, symbol_value(elf, "swi_table"));
    EXPECT_EQ(finder.jump_tables[0].count, 32u);
    for (const char* handler : {"swi_halt", "swi_intr_wait", "swi_vblank_intr_wait", "swi_div", "swi_div_arm",
                                "swi_sqrt", "swi_cpu_set", "swi_cpu_fast_set", "swi_unknown"}) {
        const std::uint32_t at = symbol_value(elf, handler);
        bool hit = false;
        for (const Function& f : finder.functions) hit = hit || (f.start == at && f.mode == CpuMode::Arm);
        EXPECT_TRUE(hit) << handler;
    }
    std::printf("testbios: %zu functions found; %zu reachable by direct calls; %zu function symbols\n",
                finder.functions.size(), reachable, program.functions().size());
#endif
}

}  // namespace
}  // namespace halvex
