#pragma once
// The book catalogue: book name to record, in the order names first appeared.
// A repeated name replaces its record in place.

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vantrel {

struct BookInfo {
    std::string exec_path;
    bool operator==(const BookInfo&) const = default;
};

class BooksDict {
public:
    using Entry = std::pair<std::string, BookInfo>;

    void set(const std::string& name, BookInfo info) {
        auto [it, inserted] = index_.try_emplace(name, entries_.size());
        if (inserted)
            entries_.emplace_back(name, std::move(info));
        else
            entries_[it->second].second = std::move(info);
    }
    const BookInfo* find(const std::string& name) const {
        auto it = index_.find(name);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }
    bool contains(const std::string& name) const { return index_.count(name) != 0; }
    bool erase(const std::string& name) {
        auto it = index_.find(name);
        if (it == index_.end()) return false;
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(it->second));
        index_.clear();
        for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
        return true;
    }
    void clear() {
        entries_.clear();
        index_.clear();
    }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    bool operator==(const BooksDict& other) const { return entries_ == other.entries_; }

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, size_t> index_;
};

}  // namespace vantrel
