// The picture cache.

#include "platform/imaging_cache.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/errors.h"
#include "platform/imaging_picture.h"

namespace vantrel::imaging::detail {

// Device, inode, size and modification time to the nanosecond, so a file replaced under its name
// or rewritten in place gets a new stamp. ENOENT and ENOTDIR become FileNotFoundError, any other
// stat failure ImageError.
Stamp stamp_of(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        int err = errno;
        std::string what = std::string(std::strerror(err)) + ": '" + path + "'";
        if (err == ENOENT || err == ENOTDIR) throw FileNotFoundError(what);
        throw ImageError(what);
    }
    if (S_ISDIR(st.st_mode)) throw ImageError("Is a directory, not a picture: '" + path + "'");
    // Opening a FIFO would wait for a writer for good.
    if (!S_ISREG(st.st_mode)) throw ImageError("Not a regular file, not a picture: '" + path + "'");
    return Stamp{st.st_dev, st.st_ino, st.st_size, static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
}

// An entry kept outright always gives its picture; one kept while held gives it only while some
// Picture still shares it.
std::optional<Picture> Cache::Entry::picture() const {
    if (kept) return Picture(kept);
    if (std::shared_ptr<const Picture::Impl> still = held.lock()) return Picture(std::move(still));
    return std::nullopt;
}

Picture Cache::open(const std::string& path, int min_width, int min_height, const WhileDecoding* also) {
    return open_with(decode_, path, min_width, min_height, also);
}

Picture Cache::open_with(const Decoder& decode, const std::string& path, int min_width, int min_height,
                         const WhileDecoding* also) {
    Stamp stamp;
    try {
        stamp = stamp_of(path);
    } catch (...) {
        // A file that cannot be examined loses all its entries before the error goes on.
        forget(path);
        throw;
    }
    {
        std::lock_guard lock(mutex_);
        // Drop what an earlier version of the file left.
        entries_.remove_if([&](const Entry& e) { return e.path == path && !(e.stamp == stamp); });
        // The shrink this request would get is worked out from a known entry's sizes, so a hit
        // needs no new look at the file. find moves each match to the front, which is why
        // pop_front drops exactly the hit whose picture is gone.
        if (Entry* known = find(path, -1)) {
            int shrink = shrink_for(known->kind, known->full_width, known->full_height, min_width, min_height);
            if (Entry* hit = find(path, shrink)) {
                if (std::optional<Picture> picture = hit->picture()) return *picture;
                entries_.pop_front();
            }
        }
        // For example 1024 x 768 = 786432 > 262144: kept large pictures are let go before
        // decoding, so the cache does not hold two at once.
        if (1LL * min_width * min_height > kLargePicture)
            entries_.remove_if([](const Entry& e) { return e.large; });
    }
    // Decoded outside the lock: another thread's redraw need not wait for this file.
    Decoded decoded;
    try {
        decoded = decode(path, min_width, min_height, also);
    } catch (...) {
        forget(path);
        throw;
    }
    // A picture kept while held gets only the weak pointer, so its entry lapses once every holder
    // lets go.
    Entry entry{path,
                stamp,
                decoded.shrink,
                decoded.kind,
                decoded.full_width,
                decoded.full_height,
                decoded.kept_while_held ? nullptr : PictureParts::share(decoded.picture),
                PictureParts::share(decoded.picture),
                decoded.bytes,
                1LL * decoded.picture.width() * decoded.picture.height() > kLargePicture};
    std::lock_guard lock(mutex_);
    // Checked again under the lock: while this thread decoded, another may have added the same
    // path and shrink, or a large picture.
    entries_.remove_if([&](const Entry& e) {
        return (e.path == path && (e.shrink == entry.shrink || !(e.stamp == stamp))) || (entry.large && e.large);
    });
    entries_.push_front(entry);
    trim();
    return decoded.picture;
}

void Cache::forget(const std::string& path) {
    std::lock_guard lock(mutex_);
    entries_.remove_if([&](const Entry& e) { return e.path == path; });
}

void Cache::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

Cache::Entry* Cache::find(const std::string& path, int shrink) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        // A shrink of -1 matches any entry of path. The match is spliced to the front, keeping the
        // list in order of last use.
        if (it->path == path && (shrink < 0 || it->shrink == shrink)) {
            entries_.splice(entries_.begin(), entries_, it);
            return &entries_.front();
        }
    }
    return nullptr;
}

void Cache::trim() {
    std::size_t total = 0, count = 0;
    for (auto it = entries_.begin(); it != entries_.end();) {
        // Walks newest first, summing bytes. The first living entry stays whatever its size. After
        // it, an entry that would pass kBudget or kMaxEntries, or whose picture nobody holds, is
        // erased. A smaller entry past a dropped large one can still fit.
        if ((count > 0 && (total + it->bytes > kBudget || count + 1 > kMaxEntries)) || !it->picture()) {
            it = entries_.erase(it);
            continue;
        }
        total += it->bytes;
        ++count;
        ++it;
    }
}

Cache& cache() {
    static Cache instance;
    return instance;
}

}  // namespace vantrel::imaging::detail
