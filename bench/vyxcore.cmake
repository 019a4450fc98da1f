# Reference counting: what every thread pays to share, drop and weakly look up an object.
vantor_add_benchmark(vyxcore_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/vyxcore/RefcountBench.cpp
  LIBS vyxCore)
