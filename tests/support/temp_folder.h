#pragma once
// A fresh folder of a test's own, made by mkdtemp and removed with all it
// holds when the object ends.

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace vantrel::testing {

class TempFolder {
public:
    // `prefix` names the folder ("vantrel-config" gives vantrel-config-XXXXXX)
    // under `under`, the system's temporary folder unless given.
    explicit TempFolder(const std::string& prefix = "vantrel-test",
                        const std::filesystem::path& under = std::filesystem::temp_directory_path())
        : started_in_(std::filesystem::current_path()) {
        std::string pattern = (under / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        path_ = pattern;
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        // A process left in the removed folder has no working folder: the next
        // thing that starts in it (a chooser, a child) fails or waits forever.
        // So whoever entered it, by enter() or by Tcl's cd, is taken back out.
        std::error_code ec;
        if (inside(std::filesystem::current_path(ec))) std::filesystem::current_path(started_in_, ec);
        std::filesystem::remove_all(path_, ec);
    }

    // Makes the folder the process's working folder until the object ends.
    void enter() const { std::filesystem::current_path(path_); }

    const std::filesystem::path& path() const { return path_; }
    operator const std::filesystem::path&() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }
    std::string string() const { return path_.string(); }
    const char* c_str() const { return path_.c_str(); }

private:
    bool inside(const std::filesystem::path& folder) const {
        if (folder.empty()) return false;
        std::error_code ec;
        const std::filesystem::path own = std::filesystem::canonical(path_, ec);
        if (ec) return false;
        return std::mismatch(own.begin(), own.end(), folder.begin(), folder.end()).first == own.end();
    }

    std::filesystem::path started_in_;
    std::filesystem::path path_;
};

}  // namespace vantrel::testing
