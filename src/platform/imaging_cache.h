#pragma once
// Decoded pictures kept by file and scale while the file stays the same, so
// redrawing at a new size does not decode it again.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/imaging_decoded.h"

namespace vantrel::imaging::detail {

// What tells one version of a file from the next.
struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtime_sec = 0;
    long mtime_nsec = 0;
    bool operator==(const Stamp&) const = default;
};

// Throws vantrel::FileNotFoundError when nothing is at path, ImageError for a
// folder or a file that cannot be examined.
Stamp stamp_of(const std::string& path);

// Decoded pictures by file and scale, most recently used first. Pictures of
// more than kLargePicture pixels are backgrounds and photos: only the newest
// of them is kept, and one asked for at such a size lets the others go before
// it is decoded. Pictures that we read ourselves (Decoded::kept_while_held)
// are kept only while someone holds them: once a button has its own copy at
// its size, the decoded file need not stay. Safe to use from any thread.
class Cache {
public:
    using Decoder = std::function<Decoded(const std::string& path, int min_width, int min_height, const WhileDecoding*)>;
    static constexpr long long kLargePicture = 512 * 512;
    static constexpr std::size_t kBudget = 256u << 20;
    static constexpr std::size_t kMaxEntries = 32;

    explicit Cache(Decoder decode = detail::decode) : decode_(std::move(decode)) {}

    // The picture of path decoded for at least min_width x min_height (see
    // decode()). `also` runs on the picture while it is decoded; not when it
    // was kept already.
    Picture open(const std::string& path, int min_width, int min_height, const WhileDecoding* also = nullptr);
    // open() with this decoder in place of the cache's own, for a picture not kept yet.
    Picture open_with(const Decoder& decode, const std::string& path, int min_width, int min_height,
                      const WhileDecoding* also = nullptr);

    void forget(const std::string& path);
    void clear();

private:
    struct Entry {
        std::string path;
        Stamp stamp;
        int shrink;
        Shrinking kind;
        int full_width, full_height;
        std::shared_ptr<const Picture::Impl> kept;  // empty for one kept while held
        std::weak_ptr<const Picture::Impl> held;
        std::size_t bytes;
        bool large;
        // The picture, unless nobody held it any longer.
        std::optional<Picture> picture() const;
    };

    // An entry of path at that shrink (any shrink for -1), moved to the front.
    Entry* find(const std::string& path, int shrink);
    // Keeps the newest entry whatever its size.
    void trim();

    Decoder decode_;
    std::mutex mutex_;
    std::list<Entry> entries_;
};

// The one cache of the process.
Cache& cache();

}  // namespace vantrel::imaging::detail
