#pragma once
// The open-book window: made once at start-up and kept hidden; it owns the
// book catalogue.

#include "core/book_catalogue.h"

namespace vantrel {

class Tessary;

class OpenBook {
public:
    explicit OpenBook(Tessary& app) : app_(app) {}

    void open_book_main_window();

    BooksDict books_dict;

private:
    [[maybe_unused]] Tessary& app_;
};

}  // namespace vantrel
