# Arbitrary crate, playlist and entry rows, as a damaged or foreign drive may hold them, through the
# list walks, lookups and edits: every operation ends with a result or an error code, never a hang
# or a crash.
vantor_add_fuzzer(librarian_lists
  LIBRARY Librarian
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ListsFuzzer.cpp
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus)
