# Readers of outside input: every decoder over an in-memory file, the tag reader under every
# extension, and the ADTS header parser. Seeds were cut from tests/data by fuzz/make_corpus.sh.
foreach(name ffmpeg_reader flac_reader ogg_reader metadata_reader adts_header)
  vantor_add_fuzzer(fileformats_${name}
    LIBRARY FileFormats
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}/fuzz.cpp
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/${name}/corpus)
endforeach()
