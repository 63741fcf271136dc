/*
 * Answers two yes-or-no questions from environment switches; the first is negated, so detection
 * defaults to on.
 */
#include "translator/finder/finder_switches.h"

#include "platform/env_catalogue.h"

namespace halvex {

bool jump_table_detection_enabled() {
    return !platform::env_on(platform::Env::kNoJumpTables);
}

bool jt_report_enabled() {
    return platform::env_on(platform::Env::kJumpTableReport);
}

}  // namespace halvex
