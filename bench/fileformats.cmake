# Decoding speed of every reader, in frames per second of 32-bit float output.
# For comparison with the command-line decoders (same files):
#   for f in Libraries/FileFormats/tests/data/tone_44k_stereo.{mp3,m4a,ogg}; do ffmpeg -hide_banner -benchmark -i $f -f null - ; done
#   flac -d -f -o /dev/null Libraries/FileFormats/tests/data/ramp_44k_stereo.flac
if(TARGET FileFormats)
  vantor_add_benchmark(fileformats_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fileformats/DecodeBench.cpp
    LIBS FileFormats)
  target_compile_definitions(fileformats_bench PRIVATE
    FILEFORMATS_MEDIA_DIR="${CMAKE_SOURCE_DIR}/Libraries/FileFormats/tests/data")
endif()
