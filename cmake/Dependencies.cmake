# Libraries the program calls. scripts/setup installs all of them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
if(TEROA_BENCH)
  find_package(benchmark REQUIRED)
endif()

pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET libcrypto)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(POPPLER REQUIRED IMPORTED_TARGET poppler-cpp)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xrandr xext xres)
if(TEROA_WITH_GTK)
  pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 dbusmenu-glib-0.4)
  # XInput 2 reports every pointer move to the widget windows' pointer watch; XTest moves the
  # pointer in the benchmarks.
  pkg_check_modules(XI REQUIRED IMPORTED_TARGET xi)
  pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
endif()

# SQLite comes as the pinned amalgamation fetched by scripts/fetch-sqlite, never from Debian.
set(TEROA_DEPS_CACHE "$ENV{TEROA_DEPS_CACHE}")
if(NOT TEROA_DEPS_CACHE)
  set(TEROA_DEPS_CACHE "/var/cache/teroa-deps")
endif()
set(TEROA_SQLITE_DIR "${TEROA_DEPS_CACHE}/sqlite-3.53.2")
if(NOT EXISTS "${TEROA_SQLITE_DIR}/.verified")
  execute_process(COMMAND "${CMAKE_SOURCE_DIR}/scripts/fetch-sqlite" RESULT_VARIABLE fetch_result)
  if(NOT fetch_result EQUAL 0)
    message(FATAL_ERROR "SQLite amalgamation missing: run scripts/setup")
  endif()
endif()
add_library(sqlite3 STATIC "${TEROA_SQLITE_DIR}/sqlite3.c")
target_include_directories(sqlite3 SYSTEM PUBLIC "${TEROA_SQLITE_DIR}")
target_compile_definitions(sqlite3 PUBLIC SQLITE_THREADSAFE=1 SQLITE_ENABLE_FTS5 SQLITE_OMIT_LOAD_EXTENSION)
# Every file SQLite creates (databases, logs, backups made by VACUUM INTO) is for the user alone.
target_compile_definitions(sqlite3 PRIVATE SQLITE_DEFAULT_FILE_PERMISSIONS=0600)
# No count of the library's memory in use: keeping it takes one process-wide mutex on every
# allocation, which serialised the search's reader threads (nothing here reads the count).
target_compile_definitions(sqlite3 PRIVATE SQLITE_DEFAULT_MEMSTATUS=0)
# The local store maps its whole file (see open_local_db_connection); a full index of a large
# folder is several GiB, past the library's default cap of 2 GiB.
target_compile_definitions(sqlite3 PRIVATE SQLITE_MAX_MMAP_SIZE=68719476736)
target_compile_options(sqlite3 PRIVATE -w)
set_target_properties(sqlite3 PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(sqlite3 PUBLIC Threads::Threads ${CMAKE_DL_LIBS} m)

# The WHATWG index data from which tools/ generates the legacy decoder tables; fetched by
# scripts/fetch-encoding-indexes, never committed.
set(TEROA_WHATWG_INDEXES_FILE "${TEROA_DEPS_CACHE}/whatwg-indexes-text-encoding-0.7.0/encoding-indexes.js")
if(NOT EXISTS "${TEROA_DEPS_CACHE}/whatwg-indexes-text-encoding-0.7.0/.verified")
  execute_process(COMMAND "${CMAKE_SOURCE_DIR}/scripts/fetch-encoding-indexes" RESULT_VARIABLE fetch_result)
  if(NOT fetch_result EQUAL 0)
    message(FATAL_ERROR "WHATWG encoding index data missing: run scripts/setup")
  endif()
endif()
