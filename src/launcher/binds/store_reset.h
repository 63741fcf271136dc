#pragma once
// Every binding store's file-level state back to program start: defaults in
// memory, nothing loaded, no pad-store slot taken. Test fixtures call it so
// each test starts from the state a fresh launcher process has.

namespace halvex::launcher::binds {

void reset_binding_stores();

}  // namespace halvex::launcher::binds
