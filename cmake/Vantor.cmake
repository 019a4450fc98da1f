# Helpers that give every library the same shape: a target, its tests labelled with its name,
# its fuzz targets and their corpus replay.

# vantor_add_tests(<library> [NAME <exe>] [LINK <target>] SOURCES ... [LIBS ...] [GUI|XVFB] [ENV VAR=VALUE ...])
# Builds <exe> (default <library>_tests) from SOURCES, linked with <target> (default <library>),
# and registers every GoogleTest case with CTest under the label <library>, so
# `ctest -L <library>` runs exactly that library's tests. GUI gives the tests a QGuiApplication on the
# offscreen platform, XVFB one on a private Xvfb server.
function(vantor_add_tests library)
  if(NOT VANTOR_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "GUI;XVFB" "NAME;LINK" "SOURCES;LIBS;ENV" ${ARGN})
  set(exe ${library}_tests)
  if(T_NAME)
    set(exe ${T_NAME})
  endif()
  set(link ${library})
  if(T_LINK)
    set(link ${T_LINK})
  endif()
  add_executable(${exe} ${T_SOURCES})
  if(T_XVFB)
    target_link_libraries(${exe} PRIVATE TestSupport::XvfbMain)
  elseif(T_GUI)
    target_link_libraries(${exe} PRIVATE TestSupport::GuiMain)
  else()
    target_link_libraries(${exe} PRIVATE TestSupport::CoreMain)
  endif()
  target_link_libraries(${exe} PRIVATE ${link} TestSupport GTest::gtest GTest::gmock ${T_LIBS})
  set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests
    PROPERTIES LABELS ${library}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VANTOR_SOURCE_DIR=${CMAKE_SOURCE_DIR};${T_ENV}"
               TIMEOUT 300)
endfunction()

# vantor_add_fuzzer(<name> LIBRARY <library> SOURCES ... CORPUS <dir> [LIBS ...])
# SOURCES define LLVMFuzzerTestOneInput. With VANTOR_FUZZ a libFuzzer binary is built; always,
# a replay program runs every file of CORPUS once through the target as a CTest test labelled
# with the library's name and "fuzz", so the corpus stays a regression check.
function(vantor_add_fuzzer name)
  cmake_parse_arguments(F "" "LIBRARY;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(VANTOR_FUZZ)
    add_executable(${name}_fuzzer ${F_SOURCES})
    target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name}_fuzzer PRIVATE ${F_LIBRARY} ${F_LIBS})
    set_target_properties(${name}_fuzzer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endif()
  if(VANTOR_TESTS)
    add_executable(${name}_replay ${F_SOURCES})
    target_link_libraries(${name}_replay PRIVATE TestSupport::FuzzReplayMain ${F_LIBRARY} ${F_LIBS})
    set_target_properties(${name}_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    get_filename_component(corpus ${F_CORPUS} ABSOLUTE)
    add_test(NAME fuzz.${name}.corpus COMMAND ${name}_replay ${corpus})
    set_tests_properties(fuzz.${name}.corpus PROPERTIES LABELS "${F_LIBRARY};fuzz"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  endif()
endfunction()

# vantor_add_benchmark(<name> SOURCES ... LIBS ...): a Google Benchmark program under bench/.
function(vantor_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark_main ${B_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# vantor_precompile_headers(): gives every C++ library and program of the build the precompiled
# Qt and standard headers (test programs GoogleTest as well). Called once, after every folder was
# added, so libraries need no line of their own.
function(vantor_precompile_headers)
  set(dirs ${CMAKE_SOURCE_DIR})
  set(targets)
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(sub DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${sub})
    get_property(here DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND targets ${here})
  endwhile()
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    set(has_cxx FALSE)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\.cpp$")
        set(has_cxx TRUE)
        break()
      endif()
    endforeach()
    if(NOT has_cxx)
      continue()
    endif()
    set(header ${CMAKE_SOURCE_DIR}/cmake/Precompiled.h)
    get_target_property(links ${target} LINK_LIBRARIES)
    if(links MATCHES "GTest::")
      set(header ${CMAKE_SOURCE_DIR}/cmake/PrecompiledTests.h)
    endif()
    target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
  endforeach()
endfunction()

# vantor_add_fuzzers_in(<library>): every fuzz/<name>/ folder of the calling library that holds
# <name>Fuzzer.cpp and a seed corpus becomes the fuzz target <name> (see vantor_add_fuzzer).
function(vantor_add_fuzzers_in library)
  file(GLOB dirs CONFIGURE_DEPENDS LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*)
  foreach(dir IN LISTS dirs)
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/corpus)
      get_filename_component(name ${dir} NAME)
      vantor_add_fuzzer(${name} LIBRARY ${library} SOURCES ${dir}/${name}Fuzzer.cpp CORPUS ${dir}/corpus)
    endif()
  endforeach()
endfunction()
