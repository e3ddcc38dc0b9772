#pragma once
// An X server of the test's own: tests that force the keyboard focus would
// otherwise take it from each other when run side by side.

#include <cstdlib>

#include "app_runner.h"

namespace vantrel::testing {

struct PrivateDisplay {
    e2e::XServer server;
    PrivateDisplay() { ::setenv("DISPLAY", server.display().c_str(), 1); }
};

}  // namespace vantrel::testing
