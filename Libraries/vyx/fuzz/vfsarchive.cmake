# The content archive reader takes archives from drives and user folders: fuzz its index reading
# and the proxies' reads. The seeds are made by vfsarchive/make_seeds.py.
vantor_add_fuzzer(vfsarchive LIBRARY vyxVfs
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/vfsarchive/vfsarchiveFuzzer.cpp
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/vfsarchive/corpus)
