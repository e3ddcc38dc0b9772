#pragma once
// The book catalogue: book name to record, in the order names first appeared.
// A repeated name replaces its record in place.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <type_traits>
#include <vector>

#include "core/text_list.h"
#include "platform/in_parts.h"
#include "platform/memory.h"

namespace vantrel {

struct BookInfo {
    std::string exec_path;
    bool operator==(const BookInfo&) const = default;
};

// A record as the catalogue holds it, valid until the catalogue next changes.
struct BookView {
    std::string_view exec_path;
    bool operator==(const BookView&) const = default;
    bool operator==(const BookInfo& other) const { return exec_path == other.exec_path; }
};

// The records sit in one vector in catalogue order, their names and paths in
// a few big blocks of text (after a first load from book lists, in the
// lists' own text); an open-addressing table of (hash, position)
// pairs finds them. A whole load touches a few flat arrays instead of two
// heap strings per book.
class BooksDict {
public:
    // One record by value.
    using Entry = std::pair<std::string, BookInfo>;
    // One record in place: its name and path stay in the catalogue's text.
    struct Record {
        std::string_view first;
        BookView second;
        operator Entry() const { return {std::string(first), BookInfo{std::string(second.exec_path)}}; }
        bool operator==(const Record&) const = default;
    };

    // A first load of this many books or more fills the catalogue on a few threads.
    static constexpr size_t kFilledInPartsFrom = size_t{1} << 15;

    BooksDict() = default;
    // The blocks stay where they are, so a moved catalogue's records still
    // point into them; the one moved from is left empty.
    BooksDict(BooksDict&& other) noexcept { swap(other); }
    BooksDict& operator=(BooksDict&& other) noexcept {
        BooksDict gone(std::move(other));
        swap(gone);
        return *this;
    }
    // A copy holds its own text.
    BooksDict(const BooksDict& other) : entries_(other.entries_), slots_(other.slots_) {
        for (Record& r : entries_) r = store_text(r.first, r.second.exec_path);
    }
    BooksDict& operator=(const BooksDict& other) {
        if (this != &other) {
            BooksDict copy(other);
            swap(copy);
        }
        return *this;
    }

    void set(std::string_view name, BookInfo info) {
        uint64_t h = hash(name);
        Slot& slot = slots_[probe(name, h)];
        if (slot.pos != kEmpty) {
            assign(slot.pos, info.exec_path);
            return;
        }
        entries_.push_back(store_text(name, info.exec_path));
        slot = {tag(h), static_cast<uint32_t>(entries_.size() - 1)};
        grow_if_full();
    }
    // set(names[i], BookInfo{paths[i]}) for each i in order, reusing the
    // records' storage. The first `stored` pairs are known to equal the first
    // records already.
    void set_paths(const std::vector<std::string>& names, const std::vector<std::string>& paths, size_t stored = 0) {
        set_all(names, paths, stored, false);
    }
    // The same from lists whose text never changes: into an empty catalogue
    // the records view the lists' text, kept alive with it, instead of
    // copying it.
    void set_paths(const TextList& names, const TextList& paths, size_t stored = 0) {
        set_all(names, paths, stored, true);
    }
    // How many leading records are (names[i], paths[i]), in order.
    size_t leading_records_of(const TextList& names, const TextList& paths) const {
        const size_t common = std::min({entries_.size(), names.size(), paths.size()});
        // Mostly the records view the lists' own bytes.
        auto same = [](std::string_view a, std::string_view b) {
            return (a.data() == b.data() && a.size() == b.size()) || a == b;
        };
        size_t i = 0;
        while (i < common && same(entries_[i].first, names[i]) && same(entries_[i].second.exec_path, paths[i])) ++i;
        return i;
    }
    const BookView* find(std::string_view name) const {
        const Slot& slot = slots_[probe(name, hash(name))];
        return slot.pos == kEmpty ? nullptr : &entries_[slot.pos].second;
    }
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    bool erase(std::string_view name) {
        const Slot& slot = slots_[probe(name, hash(name))];
        if (slot.pos == kEmpty) return false;
        const Record& gone = entries_[slot.pos];
        dropped(gone.first.size() + gone.second.exec_path.size());
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(slot.pos));
        rebuild(slots_.size());
        compact_if_sparse();
        return true;
    }
    void clear() {
        entries_.clear();
        blocks_.clear();
        kept_.clear();
        room_ = nullptr;
        room_left_ = 0;
        block_bytes_ = live_ = dead_ = 0;
        rebuild(kMinSlots);
    }
    // Room for `n` records in all, without moving records or rebuilding the table.
    void reserve(size_t n) {
        if (n > entries_.capacity()) {
            entries_.reserve(n);
            platform::prefer_huge_pages_for(entries_);
        }
        if (slots_for(n) > slots_.size()) rebuild(slots_for(n));
    }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    bool operator==(const BooksDict& other) const { return entries_ == other.entries_; }
    void swap(BooksDict& other) noexcept {
        entries_.swap(other.entries_);
        slots_.swap(other.slots_);
        blocks_.swap(other.blocks_);
        kept_.swap(other.kept_);
        std::swap(room_, other.room_);
        std::swap(room_left_, other.room_left_);
        std::swap(block_bytes_, other.block_bytes_);
        std::swap(live_, other.live_);
        std::swap(dead_, other.dead_);
    }

private:
    template <typename List>
    void set_all(const List& names, const List& paths, size_t stored, bool may_view) {
        const size_t n = std::min(names.size(), paths.size());
        size_t i = std::min(stored, n);
        // A reload meets the names in the order they are stored: the record
        // after the last one set is tried before the table.
        size_t next = i;
        for (; i < n && next < entries_.size(); ++i) {
            if (entries_[next].first == names[i]) {
                assign(next++, paths[i]);
                continue;
            }
            const Slot& slot = slots_[probe(names[i], hash(names[i]))];
            if (slot.pos == kEmpty) break;
            assign(slot.pos, paths[i]);
            next = slot.pos + 1;
        }
        if (i == n) return;
        // Only a first load views the lists: a later one would keep all of a
        // new file's text alive for a few new books.
        bool view = false;
        if (entries_.empty()) {
            reserve(n);
            if constexpr (std::is_same_v<List, TextList>) {
                view = may_view;
                if (view) {
                    keep(names.texts());
                    keep(paths.texts());
                }
            }
        }
        if constexpr (std::is_same_v<List, TextList>) {
            if (view && i == 0 && n >= kFilledInPartsFrom && fill_distinct(names, paths, n)) return;
        }
        // The rest start with a new name, and new names mostly follow: each
        // slot is fetched a few names ahead of its use, so the misses overlap.
        constexpr size_t kAhead = 8;
        uint64_t ahead[kAhead];
        const size_t start = i;
        auto fetch = [&](size_t k) {
            uint64_t h = hash(names[k]);
            ahead[(k - start) % kAhead] = h;
            __builtin_prefetch(&slots_[h & (slots_.size() - 1)]);
        };
        for (size_t k = i; k < n && k < i + kAhead; ++k) fetch(k);
        for (; i < n; ++i) {
            const uint64_t h = ahead[(i - start) % kAhead];
            if (i + kAhead < n) fetch(i + kAhead);
            Slot& slot = slots_[probe(names[i], h)];
            const std::string_view name = names[i], path = paths[i];
            if (slot.pos != kEmpty) {
                if (view) {
                    Record& r = entries_[slot.pos];
                    dropped(r.second.exec_path.size());
                    r.second.exec_path = path;
                    live_ += path.size();
                } else {
                    assign(slot.pos, path);
                }
                continue;
            }
            if (view) {
                entries_.push_back({name, BookView{path}});
                live_ += name.size() + path.size();
            } else {
                entries_.push_back(store_text(name, path));
            }
            slot = {tag(h), static_cast<uint32_t>(entries_.size() - 1)};
            grow_if_full();
        }
    }
    // A first load where no name repeats: records in list order, viewing the
    // lists, put in by a few threads at once, each taking its empty slots by
    // compare-and-swap. False, with no record and every slot empty again,
    // when a name repeats: the load in order then says which record keeps
    // which path.
    bool fill_distinct(const TextList& names, const TextList& paths, size_t n) {
        entries_.resize(n);
        const size_t parts = platform::part_count(), mask = slots_.size() - 1;
        std::atomic<bool> repeated{false};
        std::vector<size_t> bytes(parts, 0);
        platform::in_parts(parts, [&](size_t part) {
            const std::pair<size_t, size_t> range = platform::part_range(n, parts, part);
            const size_t first = range.first, last = range.second;
            // Each slot is fetched a few names ahead of its use, so the misses overlap.
            constexpr size_t kAhead = 8;
            uint64_t ahead[kAhead];
            auto fetch = [&](size_t k) {
                const uint64_t h = hash(names[k]);
                ahead[(k - first) % kAhead] = h;
                __builtin_prefetch(&slots_[h & mask], 1);
            };
            for (size_t k = first; k < last && k < first + kAhead; ++k) fetch(k);
            for (size_t i = first; i < last && !repeated.load(std::memory_order_relaxed); ++i) {
                const uint64_t h = ahead[(i - first) % kAhead];
                if (i + kAhead < last) fetch(i + kAhead);
                entries_[i] = {names[i], BookView{paths[i]}};
                bytes[part] += names[i].size() + paths[i].size();
                const Slot mine{tag(h), static_cast<uint32_t>(i)};
                for (size_t at = h & mask;; at = (at + 1) & mask) {
                    std::atomic_ref<Slot> slot(slots_[at]);
                    // A failed swap leaves in `seen` what another thread put there first.
                    Slot seen = slot.load(std::memory_order_relaxed);
                    bool taken = false;
                    while (!taken && seen.pos == kEmpty)
                        taken = slot.compare_exchange_weak(seen, mine, std::memory_order_relaxed);
                    if (taken) break;
                    // Another thread may still be writing the record: the name is read from the list.
                    if (seen.tag == mine.tag && names[seen.pos] == names[i]) {
                        repeated = true;
                        break;
                    }
                }
            }
        });
        if (repeated) {
            entries_.clear();
            std::fill(slots_.begin(), slots_.end(), Slot{});
            return false;
        }
        for (size_t b : bytes) live_ += b;
        return true;
    }

    void keep(const std::vector<SharedText>& texts) {
        for (const SharedText& t : texts) keep_once(kept_, t);
    }
    // Whether `s` lies in text the catalogue views but did not write.
    bool viewed(std::string_view s) const {
        return std::any_of(kept_.begin(), kept_.end(), [s](const SharedText& k) { return k.holds(s); });
    }

    static uint64_t hash(std::string_view s) {
        // Eight bytes at a time (the last word overlapping when the length is
        // not a multiple of eight), then a full avalanche: the low bits pick the slot.
        const char* p = s.data();
        const size_t n = s.size();
        uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xBF58476D1CE4E5B9ull);
        auto mix = [&h](uint64_t w) {
            h = (h ^ w) * 0x94D049BB133111EBull;
            h ^= h >> 29;
        };
        if (n >= 8) {
            for (size_t i = 0; i + 8 < n; i += 8) mix(load<uint64_t>(p + i));
            mix(load<uint64_t>(p + n - 8));
        } else if (n >= 4) {
            mix(load<uint32_t>(p) | uint64_t{load<uint32_t>(p + n - 4)} << 32);
        } else if (n > 0) {
            auto byte = [p](size_t i) { return uint64_t{static_cast<unsigned char>(p[i])}; };
            mix(byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16);
        }
        h ^= h >> 32;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        return h;
    }

    static constexpr uint32_t kEmpty = UINT32_MAX;
    static constexpr size_t kMinSlots = 16;
    // tag: high bits of the hash, so most misses compare no names. One
    // eight-byte word, so a slot is taken in one compare-and-swap.
    struct alignas(8) Slot {
        uint32_t tag = 0;
        uint32_t pos = kEmpty;
    };

    template <typename T>
    static T load(const char* p) {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static uint32_t tag(uint64_t h) { return static_cast<uint32_t>(h >> 32); }
    // At most half the slots in use: probes stay short.
    static size_t slots_for(size_t n) { return std::max(kMinSlots, std::bit_ceil(2 * n + 2)); }

    // A changed path that fits takes the old one's place; a longer one, or
    // one in viewed text, moves the record's text to fresh room.
    void assign(size_t pos, std::string_view path) {
        Record& r = entries_[pos];
        if (r.second.exec_path == path) return;
        if (path.size() <= r.second.exec_path.size() && !viewed(r.second.exec_path)) {
            char* at = const_cast<char*>(r.second.exec_path.data());
            if (!path.empty()) std::memmove(at, path.data(), path.size());
            dropped(r.second.exec_path.size() - path.size());
            r.second.exec_path = std::string_view(at, path.size());
            return;
        }
        const std::string_view name = r.first;
        dropped(name.size() + r.second.exec_path.size());
        r = store_text(name, path);
        compact_if_sparse();
    }
    // The name and the path copied next to each other into the blocks.
    Record store_text(std::string_view name, std::string_view path) {
        const size_t n = name.size() + path.size();
        if (n > room_left_) {
            // Blocks double from a small first one, so a few books take little.
            const size_t size = std::max(n, std::clamp(block_bytes_, kFirstBlock, kBlock));
            block_bytes_ += size;
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
            room_ = blocks_.back().get();
            room_left_ = size;
        }
        char* at = room_;
        if (!name.empty()) std::memcpy(at, name.data(), name.size());
        if (!path.empty()) std::memcpy(at + name.size(), path.data(), path.size());
        room_ += n;
        room_left_ -= n;
        live_ += n;
        return {std::string_view(at, name.size()), BookView{std::string_view(at + name.size(), path.size())}};
    }
    void dropped(size_t bytes) {
        live_ -= bytes;
        dead_ += bytes;
    }
    // Once most of the text is of records gone or changed, the live records
    // move to fresh blocks and the old ones go.
    void compact_if_sparse() {
        if (dead_ < kBlock || dead_ < live_) return;
        std::vector<std::unique_ptr<char[]>> old = std::move(blocks_);
        blocks_.clear();
        room_ = nullptr;
        room_left_ = 0;
        block_bytes_ = live_ = dead_ = 0;
        for (Record& r : entries_) r = store_text(r.first, r.second.exec_path);
        kept_.clear();
    }
    // The slot that holds `name`, or the empty slot where it would go.
    size_t probe(std::string_view name, uint64_t h) const {
        const size_t mask = slots_.size() - 1;
        const uint32_t t = tag(h);
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.pos == kEmpty || (s.tag == t && entries_[s.pos].first == name)) return i;
        }
    }
    void grow_if_full() {
        if (slots_for(entries_.size()) > slots_.size()) rebuild(slots_for(entries_.size()));
    }
    void rebuild(size_t n) {
        if (n != slots_.size()) {
            std::vector<Slot> fresh;
            fresh.reserve(n);
            platform::prefer_huge_pages_for(fresh);
            slots_.swap(fresh);
        }
        slots_.assign(n, Slot{});
        const size_t mask = n - 1;
        for (uint32_t p = 0; p < entries_.size(); ++p) {
            uint64_t h = hash(entries_[p].first);
            size_t i = h & mask;
            while (slots_[i].pos != kEmpty) i = (i + 1) & mask;
            slots_[i] = {tag(h), p};
        }
    }

    static constexpr size_t kFirstBlock = 4096, kBlock = size_t{1} << 20;

    std::vector<Record> entries_;
    std::vector<Slot> slots_ = std::vector<Slot>(kMinSlots);
    // The records' text: blocks that never move, filled front to back.
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* room_ = nullptr;
    size_t room_left_ = 0;
    size_t block_bytes_ = 0;
    size_t live_ = 0, dead_ = 0;
    // Text of lists that records view (see set_paths).
    std::vector<SharedText> kept_;
};

}  // namespace vantrel
