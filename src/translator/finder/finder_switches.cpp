#include "translator/finder/finder_switches.h"

#include <atomic>
#include <cstdlib>

namespace halvex {
namespace {

struct Switches {
    std::atomic<bool> no_jt{false};
    std::atomic<bool> jt_report{false};

    void read() {
        no_jt.store(std::getenv("HALVEX_NO_JT") != nullptr, std::memory_order_relaxed);
        jt_report.store(std::getenv("HALVEX_JT_REPORT") != nullptr, std::memory_order_relaxed);
    }
};

Switches& switches() {
    // Function-local static: the first read happens once, thread-safely.
    static Switches* s = [] {
        static Switches value;
        value.read();
        return &value;
    }();
    return *s;
}

}  // namespace

bool jump_table_detection_enabled() {
    return !switches().no_jt.load(std::memory_order_relaxed);
}

bool jt_report_enabled() {
    return switches().jt_report.load(std::memory_order_relaxed);
}

void reload_finder_switches() {
    switches().read();
}

}  // namespace halvex
