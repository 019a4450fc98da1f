# The record-mapping templates against plain SQLite calls: 100,000 rows inserted and read back.
vantor_add_benchmark(librarian_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/librarian/MappingBenchmark.cpp
  LIBS Librarian)
target_include_directories(librarian_bench PRIVATE ${CMAKE_SOURCE_DIR}/Libraries/private/Quorin/Librarian/tests/support)

# A 10,000-entry list emptied by the list operations beside the plain deletes, read, inserted into
# and thinned.
vantor_add_benchmark(librarian_list_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/librarian/ListBenchmark.cpp
  LIBS Librarian)
target_include_directories(librarian_list_bench PRIVATE ${CMAKE_SOURCE_DIR}/Libraries/private/Quorin/Librarian/tests/support)
