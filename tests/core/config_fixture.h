#pragma once
// A private working folder holding config.ini (and a link to the source
// tree's assets, which the application object checks for).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "support/temp_folder.h"

namespace vantrel::testing {

namespace fs = std::filesystem;

class ConfigFolder : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory_symlink(VANTREL_ASSETS_DIR, dir_ / "assets");
        globals::root_dir = dir_.string();
        globals::config = (dir_ / "config.ini").string();
    }

    static void put(const fs::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    void put(const std::string& bytes) { put(globals::config, bytes); }
    static std::optional<std::string> bytes_of(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::optional<std::string> bytes() const { return bytes_of(globals::config); }
    // Everything in the folder but the assets link: a left temporary shows here.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            if (entry.path().filename() != "assets") names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder dir_{"vantrel-config"};
};

}  // namespace vantrel::testing
