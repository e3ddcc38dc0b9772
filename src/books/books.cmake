# The open-book window, its catalogue edits, the book launch, the book list
# editor and the boxes they share.
target_sources(vantrel_app PRIVATE
  books/open_book.cpp
  books/catalogue_edits.cpp
  books/book_editor.cpp
  books/book_launch.cpp
  support/qivextra.cpp
)
