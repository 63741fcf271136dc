#pragma once
// A private X server for the window tests: Xvfb is started once per test
// process on a free display (it reports the number through -displayfd), the
// SDL drivers are pointed at it (video) and at the dummy device (audio), and
// everything is torn down when the test program ends.

struct _XDisplay;

namespace halvex::testing {

// Starts the server on first use and returns the test's own connection to it (the window under
// test has its own). Fails the calling test (returns null) when Xvfb cannot be started.
_XDisplay* xvfb_display();

// Opens a window through HostWindow and needs SDL video: call first in every window test.
bool ensure_xvfb();

}  // namespace halvex::testing
