#pragma once
// The two contents the rewrite helper swaps config.ini between. Large enough
// that a rewrite takes many writes, so the kills land inside them.

#include <string>

namespace vantrel::testing {

inline std::string rewrite_content(char which, int books = 4000) {
    std::string text = "# content " + std::string(1, which) + "\n";
    for (int i = 0; i < books; ++i)
        text += "Add>{" + std::string(1, which) + std::to_string(i) + "}~{/books/" + std::to_string(i) + "/run.sh}\n";
    text += "# end " + std::string(1, which);
    return text;
}

}  // namespace vantrel::testing
