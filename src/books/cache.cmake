# The book cache copy and the compact book list.
target_sources(vantrel_app PRIVATE
  books/cache_copy.cpp
  books/folder_listing.cpp
  books/compact_list.cpp
)
