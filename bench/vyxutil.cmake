# The logging chain: what one logged line costs from Qt's handler to the file or the console.
vantor_add_benchmark(vyxutil_bench
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/vyxutil/LoggerBench.cpp
  LIBS vyxUtil)
