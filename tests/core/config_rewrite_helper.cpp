// Rewrites config.ini between two contents until it is killed. Writes one
// byte to standard output once the first rewrite has begun.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "config_rewrite_contents.h"
#include "core/config_file.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CONFIG\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const std::string contents[] = {vantrel::testing::rewrite_content('A'), vantrel::testing::rewrite_content('B')};
    bool told = false;
    for (unsigned i = 0;; ++i) {
        if (!told) {
            told = ::write(1, "r", 1) == 1;
        }
        vantrel::write_config_text(path, contents[i % 2]);
    }
}
