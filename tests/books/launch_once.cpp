// Starts its first argument as a book and ends at once, so a test can see the
// book outlive its launcher.

#include <cstdio>
#include <exception>

#include "platform/process.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    try {
        vantrel::platform::start_detached(argv[1], {argv[1]});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
