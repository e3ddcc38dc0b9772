#pragma once
// A regular file's bytes, read through the page cache's own pages instead of
// copied into fresh memory: a big file then costs no new pages of its own.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::platform {

class MappedFile {
public:
    // The file at `path` mapped whole, or nothing when it cannot be (missing,
    // not a regular file, empty, or the mapping fails): the caller then reads
    // it the ordinary way, which also reports why.
    static std::optional<MappedFile> open(const std::string& path);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::string_view bytes() const { return {data_, size_}; }

private:
    MappedFile(const char* data, size_t size) : data_(data), size_(size) {}
    const char* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace vantrel::platform
