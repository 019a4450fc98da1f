# The foundation's data structures and kernels: ring buffer, page-cache hits and misses, tempo filter bank.
vantor_add_benchmark(vyxdata_bench
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/vyxdata/RingBufferBench.cpp
    ${CMAKE_CURRENT_LIST_DIR}/vyxdata/PageCacheBench.cpp
    ${CMAKE_CURRENT_LIST_DIR}/vyxdata/TempoFilterBankBench.cpp
  LIBS vyxData vyxAlgorithms)
