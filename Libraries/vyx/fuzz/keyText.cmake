# Key texts come from tags of files on drives and from imports.
vantor_add_fuzzer(keyText LIBRARY vyxData
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/keyText/keyTextFuzzer.cpp
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/keyText/corpus)
