#pragma once
// A private X server for the window tests of the host layer and the
// launcher: Xvfb is started once per test
// process on a free display (it reports the number through -displayfd), the
// SDL drivers are pointed at it (video) and at the dummy device (audio), and
// everything is torn down when the test program ends.

struct _XDisplay;

namespace halvex::testing {

// Starts the server on first use and returns the test's own connection to it (the window under
// test has its own). Fails the calling test (returns null) when Xvfb cannot be started.
_XDisplay* xvfb_display();

// Starts the server (on first use) and points SDL at it: call first in every window test.
bool ensure_xvfb();

// True when an Xvfb program is on PATH; tests that may skip without a display check this first.
bool xvfb_installed();

}  // namespace halvex::testing
