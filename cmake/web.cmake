# The browser build (emscripten): the header-only libraries from Debian's headers through a folder of
# symlinks (never all of /usr/include), SQLite from its amalgamation, and the link settings the page needs.
set(HUSHVALE_SQLITE_SOURCE "" CACHE PATH "Folder holding SQLite's amalgamation (sqlite3.c, sqlite3.h)")
set(web_include ${CMAKE_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${web_include})
foreach(dir fmt nlohmann CLI stb)
  file(CREATE_LINK /usr/include/${dir} ${web_include}/${dir} SYMBOLIC)
endforeach()

add_library(web_fmt INTERFACE)
target_include_directories(web_fmt SYSTEM INTERFACE ${web_include})
target_compile_definitions(web_fmt INTERFACE FMT_HEADER_ONLY)
add_library(fmt::fmt ALIAS web_fmt)
add_library(web_headers INTERFACE)
target_include_directories(web_headers SYSTEM INTERFACE ${web_include})
add_library(nlohmann_json::nlohmann_json ALIAS web_headers)
add_library(CLI11::CLI11 ALIAS web_headers)

if(NOT EXISTS ${HUSHVALE_SQLITE_SOURCE}/sqlite3.c)
  message(FATAL_ERROR "No SQLite amalgamation in '${HUSHVALE_SQLITE_SOURCE}': run scripts/setup")
endif()
add_library(web_sqlite STATIC ${HUSHVALE_SQLITE_SOURCE}/sqlite3.c)
set_source_files_properties(${HUSHVALE_SQLITE_SOURCE}/sqlite3.c PROPERTIES LANGUAGE C)
target_include_directories(web_sqlite SYSTEM PUBLIC ${HUSHVALE_SQLITE_SOURCE})
# No shared memory for a write-ahead log in the browser: the store keeps a rollback journal there.
target_compile_definitions(web_sqlite PRIVATE SQLITE_THREADSAFE=0 SQLITE_OMIT_LOAD_EXTENSION SQLITE_OMIT_WAL)
target_compile_options(web_sqlite PRIVATE -w)
add_library(SQLite::SQLite3 ALIAS web_sqlite)
add_library(Threads::Threads INTERFACE IMPORTED)

# What this libc++ lacks of C++20 that the game uses: <coroutine> under its own name, std::bit_cast and
# the floating-point forms of to_chars and from_chars.
file(COPY ${CMAKE_CURRENT_LIST_DIR}/web/coroutine DESTINATION ${web_include})
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-isystem ${web_include}>"
  "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/web/libcxx_gaps.hpp>")
# EM_ASM's JavaScript names its arguments $0, $1...; the compiler takes std::experimental's coroutines
# for std's with a warning about a later version.
target_compile_options(hushvale_warnings INTERFACE -Wno-dollar-in-identifier-extension
  -Wno-deprecated-experimental-coroutine)

# Exceptions are part of the game's error handling; without this flag a throw aborts.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# The preference store's tests built for the browser's runtime and run by node on its real files
# (NODERAWFS): the same SQLite store the page keeps in IndexedDB. GoogleTest from Debian's source.
option(HUSHVALE_WEB_TESTS "Build the preference tests for node" ON)
function(hushvale_add_web_tests)
  if(NOT HUSHVALE_WEB_TESTS)
    return()
  endif()
  set(gtest /usr/src/googletest/googletest)
  add_library(web_gtest STATIC ${gtest}/src/gtest-all.cc ${gtest}/src/gtest_main.cc)
  target_include_directories(web_gtest SYSTEM PUBLIC ${gtest}/include PRIVATE ${gtest})
  target_compile_definitions(web_gtest PUBLIC GTEST_HAS_PTHREAD=0)
  target_compile_options(web_gtest PRIVATE -w)
  add_executable(preferences_web_tests ${PROJECT_SOURCE_DIR}/tests/engine/preferences_test.cpp)
  target_link_libraries(preferences_web_tests PRIVATE hushvale::engine web_gtest hushvale_warnings)
  target_link_options(preferences_web_tests PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH=1
    -sEXIT_RUNTIME=1)
  set_target_properties(preferences_web_tests PROPERTIES SUFFIX .js)
endfunction()
