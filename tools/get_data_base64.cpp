// Build-time tool: prints build/data.txt once more, encoded as a whole.

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>

#include "support/base64.h"

namespace fs = std::filesystem;

namespace {

// Reads all of build/data.txt in binary and prints it as one line, "data_base64 = " followed by
// the base64 of its bytes.
void get_data_base64() {
    const fs::path source = "build/data.txt";
    std::ifstream in(source, std::ios::binary);
    // The errno left by the failed open becomes the error code.
    if (!in) throw fs::filesystem_error("cannot read", source, std::error_code(errno, std::generic_category()));
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw fs::filesystem_error("cannot read", source, std::make_error_code(std::errc::io_error));
    std::cout << "data_base64 = " << vantrel::base64::encode(bytes) << '\n';
}

}  // namespace

// Any std::exception is printed to stderr and gives exit status 1.
int main() {
    try {
        get_data_base64();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "get_data_base64: " << e.what() << '\n';
        return 1;
    }
}
