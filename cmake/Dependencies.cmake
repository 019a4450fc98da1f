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

# SQLite as the unit builds it: up to 62 attached databases (queries across every drive), recursive
# triggers on by default, temporary storage in memory, column metadata, serialized threading, no
# write-ahead logging and no progress callbacks. scripts/setup.sh keeps the amalgamation, generated
# from Debian's own source package, in /var/cache/vantor/sqlite. Everything that talks to SQLite
# (SQLiteCpp included) links Vantor::SQLite so that one SQLite with these options is in the program.
set(VANTOR_SQLITE_DIR /var/cache/vantor/sqlite CACHE PATH "Folder holding sqlite3.c and sqlite3.h")
if(NOT EXISTS ${VANTOR_SQLITE_DIR}/sqlite3.c)
  message(FATAL_ERROR "No SQLite amalgamation in ${VANTOR_SQLITE_DIR}: run scripts/setup.sh")
endif()
if(NOT TARGET VantorSQLite)
  add_library(VantorSQLite STATIC ${VANTOR_SQLITE_DIR}/sqlite3.c)
  target_include_directories(VantorSQLite BEFORE PUBLIC ${VANTOR_SQLITE_DIR})
  target_compile_definitions(VantorSQLite
    PUBLIC
      SQLITE_THREADSAFE=1
    PRIVATE
      SQLITE_MAX_ATTACHED=62
      SQLITE_DEFAULT_RECURSIVE_TRIGGERS=1
      SQLITE_TEMP_STORE=3
      SQLITE_ENABLE_COLUMN_METADATA
      SQLITE_OMIT_WAL
      SQLITE_OMIT_PROGRESS_CALLBACK)
  # The amalgamation is third-party code: optimise it even in debug builds and keep its warnings out.
  target_compile_options(VantorSQLite PRIVATE -O2 -w)
  target_link_libraries(VantorSQLite PUBLIC Threads::Threads ${CMAKE_DL_LIBS} m)
  add_library(Vantor::SQLite ALIAS VantorSQLite)
endif()

# pkg-config imports, created on first use so that a library only pays for what it links.
macro(vantor_pkg name)
  if(NOT TARGET PkgConfig::${name})
    pkg_check_modules(${name} REQUIRED IMPORTED_TARGET ${ARGN})
  endif()
endmacro()
