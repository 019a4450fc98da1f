# Arbitrary Track, ChangeLog and Pack rows, as a foreign drive's database may hold them, loaded and
# read back: every row gives a value, a code or a clean exception, never a crash.
vantor_add_fuzzer(librarian_rows
  LIBRARY Librarian
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RowsFuzzer.cpp
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus)
