# The book cache copy and the compact book list.
target_sources(vantrel_app PRIVATE
  books/cache_copy.cpp
  books/file_copy.cpp
  books/folder_listing.cpp
  books/compact_list.cpp
  platform/locale_text_iconv.cpp
)
