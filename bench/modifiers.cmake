# Time-stretched reading: the deck's stretched path against the stretching library alone.
vantor_add_benchmark(modifiers_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/modifiers/StretchBench.cpp
  LIBS QuorinDazuza)
target_include_directories(modifiers_bench PRIVATE ${CMAKE_SOURCE_DIR}/App/src/QuorinDazuza/src
                                                   ${CMAKE_SOURCE_DIR}/App/src/QuorinDazuza/tests/Modifiers)
