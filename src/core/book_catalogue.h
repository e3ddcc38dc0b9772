#pragma once
// The book catalogue: book name to record, in the order names first appeared.
// A repeated name replaces its record in place.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel {

struct BookInfo {
    std::string exec_path;
    bool operator==(const BookInfo&) const = default;
};

// The records sit in one vector in catalogue order; an open-addressing table
// of (hash, position) pairs finds them. A whole reload touches a few flat
// arrays instead of one heap node per name.
class BooksDict {
public:
    using Entry = std::pair<std::string, BookInfo>;

    void set(std::string_view name, BookInfo info) {
        uint64_t h = hash(name);
        Slot& slot = slots_[probe(name, h)];
        if (slot.pos != kEmpty) {
            entries_[slot.pos].second = std::move(info);
            return;
        }
        entries_.emplace_back(std::string(name), std::move(info));
        slot = {tag(h), static_cast<uint32_t>(entries_.size() - 1)};
        grow_if_full();
    }
    // set(names[i], BookInfo{paths[i]}) for each i in order, reusing the
    // records' storage. The first `stored` pairs are known to equal the first
    // records already.
    void set_paths(const std::vector<std::string>& names, const std::vector<std::string>& paths, size_t stored = 0) {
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
        // The rest start with a new name, and new names mostly follow: each
        // slot is fetched a few names ahead of its use, so the misses overlap.
        if (entries_.empty()) reserve(n);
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
            if (slot.pos != kEmpty) {
                assign(slot.pos, paths[i]);
                continue;
            }
            entries_.emplace_back(names[i], BookInfo{paths[i]});
            slot = {tag(h), static_cast<uint32_t>(entries_.size() - 1)};
            grow_if_full();
        }
    }
    const BookInfo* find(std::string_view name) const {
        const Slot& slot = slots_[probe(name, hash(name))];
        return slot.pos == kEmpty ? nullptr : &entries_[slot.pos].second;
    }
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    bool erase(std::string_view name) {
        const Slot& slot = slots_[probe(name, hash(name))];
        if (slot.pos == kEmpty) return false;
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(slot.pos));
        rebuild(slots_.size());
        return true;
    }
    void clear() {
        entries_.clear();
        rebuild(kMinSlots);
    }
    // Room for `n` records in all, without moving records or rebuilding the table.
    void reserve(size_t n) {
        entries_.reserve(n);
        if (slots_for(n) > slots_.size()) rebuild(slots_for(n));
    }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    bool operator==(const BooksDict& other) const { return entries_ == other.entries_; }

private:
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
    // tag: high bits of the hash, so most misses compare no names.
    struct Slot {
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

    void assign(size_t pos, const std::string& path) {
        std::string& to = entries_[pos].second.exec_path;
        if (to != path) to.assign(path);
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
        slots_.assign(n, Slot{});
        const size_t mask = n - 1;
        for (uint32_t p = 0; p < entries_.size(); ++p) {
            uint64_t h = hash(entries_[p].first);
            size_t i = h & mask;
            while (slots_[i].pos != kEmpty) i = (i + 1) & mask;
            slots_[i] = {tag(h), p};
        }
    }

    std::vector<Entry> entries_;
    std::vector<Slot> slots_ = std::vector<Slot>(kMinSlots);
};

}  // namespace vantrel
