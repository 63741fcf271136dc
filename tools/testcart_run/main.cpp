// halvex-testcart: plays the project's own test cartridge on the whole
// machine through the runtime, headless, and reports what each of its
// programs found.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "fixtures/harness/testcart_mailbox.h"
#include "fixtures/harness/testcart_session.h"
#include "machine/ppu/gba_ppu.h"
#include "translator/overlay/overlay_loader.h"

namespace {

using namespace halvex::runtime::testing;

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: halvex-testcart [--interpret | --bridge] [--heal] [--hle] [--cache DIR] [--request "
                 "N] [--rounds N] [--png FILE]\n"
                 "  Runs the test cartridge (and the test BIOS) on the whole machine through the\n"
                 "  runtime and prints each program's result.\n"
                 "  --interpret  every instruction in the interpreter (forced interpretation)\n"
                 "  --bridge     empty dispatch tables: everything through the interpreter bridge\n"
                 "  --heal       functions the tables miss heal into run-time overlays (switched\n"
                 "               on here unless HALVEX_SELFHEAL_RECOMPILE says otherwise); with\n"
                 "               --bridge the tables are empty and everything heals\n"
                 "  --cache DIR  base folder of the overlay cache (default vantry_cache)\n"
                 "  --request N  runs the programs of bit mask N only (bit n: program n)\n"
                 "  --rounds N   rounds of the CPU workload program\n"
                 "  --hle        the high-level BIOS serves the software interrupts it implements\n"
                 "  --png FILE   writes the last picture (240 x 160) as a PNG image\n");
}

}  // namespace

int main(int argc, char** argv) {
    SessionConfig config;
    const char* png = nullptr;
    for (int i = 1; i < argc; ++i) {
        // Options are read in order, so when both --interpret and --bridge are given the later one
        // decides the mode.
        if (std::strcmp(argv[i], "--interpret") == 0) {
            config.mode = ExecMode::ForcedInterpretation;
        } else if (std::strcmp(argv[i], "--bridge") == 0) {
            config.mode = ExecMode::AllBridge;
        } else if (std::strcmp(argv[i], "--heal") == 0) {
            config.heal = true;
        } else if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) {
            config.overlay_cache = argv[++i];
        } else if (std::strcmp(argv[i], "--request") == 0 && i + 1 < argc) {
            // Base 0 accepts decimal, octal and hexadecimal: 0x5 sets bits 0 and 2 and so asks for
            // programs 0 and 2.
            config.request = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 0));
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            config.workload_rounds = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 0));
        } else if (std::strcmp(argv[i], "--hle") == 0) {
            config.hle = true;
        } else if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) {
            png = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage(stdout);
            return 0;
        } else {
            // An option that needs a value but stands last also ends up here, because its own
            // branch requires a following argument.
            std::fprintf(stderr, "[testcart] unknown option: %s\n", argv[i]);
            usage(stderr);
            return 2;
        }
    }

    // Like the game's start-up: self-heal compilation is asked for by the
    // option, an explicit setting of the switch wins.
    if (config.heal && config.mode == ExecMode::AllBridge) config.mode = ExecMode::Overlays;
    // The last argument 0 keeps a value that is already in the environment. The variable is set
    // before the session starts, so code that reads it from then on sees it.
    if (config.heal) setenv("HALVEX_SELFHEAL_RECOMPILE", "1", 0);

    TestcartSession session;
    std::string error;
    if (!session.start(config, &error)) {
        std::fprintf(stderr, "[testcart] cannot start: %s\n", error.c_str());
        return 1;
    }
    // The clock starts after session.start, so the host time covers the run alone and not the
    // setting up.
    const auto t0 = std::chrono::steady_clock::now();
    const RunRecord r = session.run();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    int failed = 0;
    for (std::uint32_t p = 0; p < TC_PROGRAM_COUNT; ++p) {
        // A request of 0 means no selection and reports every program. Otherwise programs whose
        // bit is clear are left out, so they count neither as passed nor as failed.
        if (config.request != 0 && (config.request & (1u << p)) == 0) continue;
        // An empty text means that the program passed; otherwise it holds the reason printed after
        // FAIL.
        const std::string why = program_failure(r.mailbox, p);
        if (why.empty()) {
            std::printf("  %-10s PASS  %3u checks  digest %08x\n", testcart_program_name(p),
                        r.mailbox.result[p].checks, r.mailbox.result[p].digest);
        } else {
            std::printf("  %-10s FAIL  %s\n", testcart_program_name(p), why.c_str());
            ++failed;
        }
    }
    // The counters are cast to unsigned long long because %llu expects exactly that type, whatever
    // type the record uses.
    std::printf("mode=%s bios=%s finished=%d frames=%llu cycles=%llu interpreted=%llu frame_sha1=%s\n",
                exec_mode_name(config.mode), config.hle ? "hle" : "test", r.finished ? 1 : 0,
                static_cast<unsigned long long>(r.frames), static_cast<unsigned long long>(r.cycles),
                static_cast<unsigned long long>(r.interpreted), r.frame_sha1.c_str());
    if (config.heal) {
        // Requests still compiling finish and install first.
        halvex::overlay_finish_queue();
        // The order matters: the queue is finished first, then the loader is shut down, and the
        // counters are read last so that they include the work done until then.
        halvex::overlay_loader_shutdown();
        // This failed counts overlays and hides the outer count of failed programs inside the
        // block, so overlay failures are printed but do not change the exit status.
        std::uint64_t healed = 0, calls = 0, in_flight = 0, failed = 0;
        halvex::overlay_counters(&healed, &calls, &in_flight, &failed);
        std::printf("overlays: healed=%llu native_calls=%llu in_flight=%llu failed=%llu\n",
                    static_cast<unsigned long long>(healed), static_cast<unsigned long long>(calls),
                    static_cast<unsigned long long>(in_flight), static_cast<unsigned long long>(failed));
    }
    // The speed is the frame rate divided by the guest's 59.7275 frames per second: 597.275 frames
    // per second print as 10.0x. A measured time of zero prints zeros instead of dividing by it.
    std::printf("host time %.3f s, %.0f guest frames per second (%.1fx real time)\n", seconds,
                seconds > 0 ? r.frames / seconds : 0.0, seconds > 0 ? r.frames / seconds / 59.7275 : 0.0);

    if (png != nullptr) {
        // The frame is used in place, so the session must still exist here. The writer reads 3
        // bytes per pixel in rows of 720 bytes, 115200 bytes in all, and returns 0 on failure.
        const std::vector<std::uint8_t>& f = session.ppu().latched_frame;
        if (!stbi_write_png(png, 240, 160, 3, f.data(), 240 * 3)) {
            std::fprintf(stderr, "[testcart] could not write %s\n", png);
            return 1;
        }
        std::printf("picture written to %s\n", png);
    }
    // This test comes after the report and the picture, so both are still produced for a run that
    // did not finish. Such a run ends with 1 even when no program is counted as failed.
    if (!r.finished) {
        std::fprintf(stderr, "[testcart] the cartridge did not finish its programs\n");
        return 1;
    }
    return failed == 0 ? 0 : 1;
}
