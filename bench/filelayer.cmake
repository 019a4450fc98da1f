# The file layer under a decoder's access pattern: 4 KiB reads, each with end-of-file tests around
# it, against the same reads straight through Qt's file device (the floor).
if(TARGET FileFormats)
  vantor_add_benchmark(filelayer_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/filelayer/FileLayerBench.cpp
    LIBS FileFormats)
endif()
