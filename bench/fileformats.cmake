# Decoding speed of every reader against a plain decode loop of its codec library, and random
# jumps. The 300 s files are made by fileformats/make_bench_media.sh on the first run.
if(TARGET FileFormats)
  vantor_pkg(FFMPEG libavformat libavcodec libavutil libswresample)
  vantor_add_benchmark(fileformats_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fileformats/DecodeBench.cpp
    LIBS FileFormats PkgConfig::FFMPEG)
  target_compile_definitions(fileformats_bench PRIVATE
    FILEFORMATS_BENCH_DIR="${CMAKE_CURRENT_LIST_DIR}/fileformats")
endif()
