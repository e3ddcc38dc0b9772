# The open-book window, the book launch and the boxes they share.
target_sources(vantrel_app PRIVATE
  books/open_book.cpp
  books/book_launch.cpp
  support/qivextra.cpp
)
