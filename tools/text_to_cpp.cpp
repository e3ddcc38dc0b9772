// Build-time tool: turns the asset table text into the C++ source that defines
// vantrel::base64_assets_data::data. One line feed is added, so the constant
// ends with an empty line.
// Usage: text_to_cpp <table text> <C++ source to write>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

constexpr std::size_t chunk_size = 1000;  // characters of the table per source line

void append_escaped(std::string& out, char c) {
    switch (c) {
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '?': out += "\\?"; return;
        default: break;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
        out += c;
    } else {
        char octal[5];
        std::snprintf(octal, sizeof octal, "\\%03o", byte);
        out += octal;
    }
}

std::string source_for(const std::string& text) {
    std::string out =
        "// Generated at build time from the assets folder; do not edit.\n"
        "#include \"support/base64_assets_data.h\"\n"
        "\n"
        "#include <string_view>\n"
        "\n"
        "using namespace std::string_view_literals;\n"
        "\n"
        "namespace vantrel::base64_assets_data {\n"
        "\n"
        "constinit const std::string_view data =\n";
    std::size_t start = 0;
    while (start < text.size()) {
        // A chunk ends after a line feed or at chunk_size, whichever comes first.
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        if (end - start > chunk_size) end = start + chunk_size;
        out += "    \"";
        for (std::size_t i = start; i < end; ++i) append_escaped(out, text[i]);
        out += "\"\n";
        start = end;
    }
    out += "    \"\"sv;\n\n}  // namespace vantrel::base64_assets_data\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: text_to_cpp <table text> <C++ source to write>\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "text_to_cpp: cannot read " << argv[1] << '\n';
        return 1;
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    text += '\n';
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << source_for(text);
    out.close();
    if (!out) {
        std::cerr << "text_to_cpp: cannot write " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
