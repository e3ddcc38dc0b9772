#pragma once
// An X server of the test process's own: tests that force the keyboard focus
// would otherwise take it from each other when run side by side.

#include <cstdlib>

#include "app_runner.h"

namespace vantrel::testing {

struct PrivateDisplay {
    PrivateDisplay() {
        // One for the whole process: the toolkit keeps its connection to a
        // display until the process ends, so a later test must not meet a
        // new server under the old name.
        static e2e::XServer server;
        ::setenv("DISPLAY", server.display().c_str(), 1);
    }
};

}  // namespace vantrel::testing
