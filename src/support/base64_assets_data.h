#pragma once
// The program carries its icons and pictures inside itself as a text table,
// one line per file: <name>_<extension> = "<base64 of the file's bytes>".
// Extraction writes them back into the `assets` folder of the working directory.

#include <string_view>

namespace vantrel::base64_assets_data {

// The table built from the source tree's assets folder; it ends with an empty line.
extern const std::string_view data;

// Writes every file of `data` into ./assets, created when missing, reporting
// each line on standard output. Nothing is caught: the first failure ends the
// extraction and reaches the caller, and the files written before it stay.
void auto_extract();
// The same for any table text.
void auto_extract(std::string_view table);

}  // namespace vantrel::base64_assets_data
