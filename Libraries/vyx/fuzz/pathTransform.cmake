# File and folder names come from drives and from library databases written elsewhere: the name
# substitution and the path cutting must take any bytes.
vantor_add_fuzzer(pathTransform LIBRARY vyxUtil
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/pathTransform/pathTransformFuzzer.cpp
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/pathTransform/corpus)
