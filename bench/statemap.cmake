# The property tree: cross-thread value traffic and the cost of one notified change.
vantor_add_benchmark(statemap_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/statemap/StateMapBench.cpp LIBS StateMap)
