#pragma once
// The finder's environment switches (src/platform/env_catalogue.cpp), read
// once per process:
//   HALVEX_NO_JT      present (any value): the walk never recovers jump tables.
//   HALVEX_JT_REPORT  present (any value, also empty): one "[jt]" line on
//                     standard error per examined jump table.

namespace halvex {

bool jump_table_detection_enabled();
bool jt_report_enabled();

}  // namespace halvex
