#pragma once
// A network namespace of this test process's own, with only a loopback
// interface: the copies of the program a test starts listen on the fixed
// control port there and never meet a copy that runs elsewhere, nor another
// test's. Programs started later inherit it.

#include <string>

namespace vantrel::e2e {

// Enters the namespace on the first call, which must come before the process
// starts a thread or a child (a fixture's first member does it). Empty when
// the process is in one, otherwise why it cannot be.
const std::string& private_network_failure();

// Whether this process entered one (without entering it).
bool in_private_network();

// The first member of a fixture that starts the program; its SetUp calls
// skip_without() so the test is skipped, saying why, without a namespace.
struct PrivateNetwork {
    PrivateNetwork() { private_network_failure(); }
};

}  // namespace vantrel::e2e

// For a fixture's SetUp.
#define VANTREL_REQUIRE_PRIVATE_NETWORK()                                                                 \
    do {                                                                                                  \
        if (!::vantrel::e2e::private_network_failure().empty())                                           \
            GTEST_SKIP() << "no private network namespace for the program's fixed control port: "         \
                         << ::vantrel::e2e::private_network_failure();                                    \
    } while (0)
