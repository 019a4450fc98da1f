# Arbitrary bytes opened as a library database: whatever a drive holds must give an error code,
# never a crash, and the corrupted-database report at most once per open.
vantor_add_fuzzer(librarian_open
  LIBRARY Librarian
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/OpenDatabaseFuzzer.cpp
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus)
