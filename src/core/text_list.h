#pragma once
// A list of strings held as views into text that never changes once
// written: the bytes a list was read from, shared with whoever else views
// them, and blocks of its own for the strings that are not found there as
// they are. A million books cost a million views, not two million heap strings.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/memory.h"

namespace vantrel {

// Text kept alive by `owner`; nothing writes to it any more.
struct SharedText {
    std::shared_ptr<const void> owner;
    std::string_view text;

    // Whether `s` lies inside this text.
    bool holds(std::string_view s) const {
        const std::less_equal<const char*> le;
        return le(text.data(), s.data()) && le(s.data() + s.size(), text.data() + text.size());
    }
    // The text of `bytes`, which it takes over.
    static SharedText of(std::string bytes) {
        auto owned = std::make_shared<const std::string>(std::move(bytes));
        std::string_view text(*owned);
        return {std::move(owned), text};
    }
};

// Adds `text` to `texts` unless one there is kept alive by the same owner.
inline void keep_once(std::vector<SharedText>& texts, SharedText text) {
    if (std::none_of(texts.begin(), texts.end(), [&](const SharedText& t) { return t.owner == text.owner; }))
        texts.push_back(std::move(text));
}

class TextList {
public:
    using value_type = std::string_view;
    using const_iterator = std::vector<std::string_view>::const_iterator;
    using iterator = const_iterator;

    TextList() = default;
    TextList(std::initializer_list<std::string_view> items) {
        for (std::string_view s : items) push_copy(s);
    }
    // A copy shares the text; it writes into blocks of its own.
    TextList(const TextList& other) : items_(other.items_), texts_(other.texts_) {}
    TextList& operator=(const TextList& other) {
        if (this != &other) {
            items_ = other.items_;
            texts_ = other.texts_;
            room_ = nullptr;
            room_left_ = 0;
        }
        return *this;
    }
    TextList(TextList&& other) noexcept { swap(other); }
    TextList& operator=(TextList&& other) noexcept {
        TextList gone(std::move(other));
        swap(gone);
        return *this;
    }
    void swap(TextList& other) noexcept {
        items_.swap(other.items_);
        texts_.swap(other.texts_);
        std::swap(room_, other.room_);
        std::swap(room_left_, other.room_left_);
        std::swap(block_bytes_, other.block_bytes_);
    }

    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    size_t capacity() const { return items_.capacity(); }
    std::string_view operator[](size_t i) const { return items_[i]; }
    std::string_view at(size_t i) const {
        if (i >= items_.size()) throw std::out_of_range("TextList::at");
        return items_[i];
    }
    std::string_view front() const { return items_.front(); }
    std::string_view back() const { return items_.back(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    // The texts the items lie in.
    const std::vector<SharedText>& texts() const { return texts_; }

    // No items and no text; the room for items stays.
    void clear() {
        items_.clear();
        texts_.clear();
        room_ = nullptr;
        room_left_ = 0;
        block_bytes_ = 0;
    }
    void reserve(size_t n) {
        items_.reserve(n);
        platform::prefer_huge_pages_for(items_);
    }
    // Fewer items, or more empty ones.
    void resize(size_t n) { items_.resize(n); }
    // Makes `text` one of the list's texts, for push_view.
    void keep(SharedText text) { texts_.push_back(std::move(text)); }
    // `s` must lie in a text the list keeps.
    void push_view(std::string_view s) { items_.push_back(s); }
    void push_copy(std::string_view s) {
        if (s.size() > room_left_) {
            // Blocks double from a small first one, so a few strings take little.
            const size_t size = std::max(s.size(), std::clamp(block_bytes_, kFirstBlock, kBlock));
            std::shared_ptr<char[]> block(new char[size]);
            block_bytes_ += size;
            room_ = block.get();
            room_left_ = size;
            texts_.push_back({std::move(block), std::string_view(room_, size)});
        }
        char* at = room_;
        if (!s.empty()) std::memcpy(at, s.data(), s.size());
        room_ += s.size();
        room_left_ -= s.size();
        items_.emplace_back(at, s.size());
    }

    // Takes over `other`'s items, after this list's own, with the texts they
    // lie in; `other` is left empty.
    void append(TextList&& other) {
        items_.insert(items_.end(), other.items_.begin(), other.items_.end());
        for (SharedText& t : other.texts_) keep_once(texts_, std::move(t));
        other.clear();
    }

    friend bool operator==(const TextList& a, const TextList& b) { return a.items_ == b.items_; }
    friend bool operator==(const TextList& a, const std::vector<std::string>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    static constexpr size_t kFirstBlock = 256, kBlock = size_t{1} << 20;

    std::vector<std::string_view> items_;
    std::vector<SharedText> texts_;
    // The unwritten end of the newest own block.
    char* room_ = nullptr;
    size_t room_left_ = 0;
    size_t block_bytes_ = 0;
};

}  // namespace vantrel
