# Every outside library the system calls, found once here so that libraries only link targets.

find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Qml Quick Network Xml DBus Concurrent Test)
find_package(Threads REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS system thread chrono date_time atomic filesystem locale)
find_package(PkgConfig REQUIRED)

if(VANTOR_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(VANTOR_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Qt Core's private file-engine interface (the virtual file system plugs into it).
if(NOT TARGET Vantor::QtCorePrivate)
  add_library(Vantor::QtCorePrivate INTERFACE IMPORTED)
  target_include_directories(Vantor::QtCorePrivate INTERFACE ${Qt5Core_PRIVATE_INCLUDE_DIRS})
  target_link_libraries(Vantor::QtCorePrivate INTERFACE Qt5::Core)
endif()

# pkg-config imports, created on first use so that a library only pays for what it links.
macro(vantor_pkg name)
  if(NOT TARGET PkgConfig::${name})
    pkg_check_modules(${name} REQUIRED IMPORTED_TARGET ${ARGN})
  endif()
endmacro()
