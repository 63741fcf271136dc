# Helpers shared by every subsystem folder.

function(halvex_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(HALVEX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # g++ 12 (12.2 on Debian 12) at -O3 raises a false -Wrestrict inside
  # libstdc++'s std::string when it inlines operator+ of a string literal and
  # a temporary string (the literal is inserted at the front; the warning
  # claims an overlap of about 2^63 bytes), and likewise false
  # -Wstringop-overflow/-Wstringop-overread/-Warray-bounds on std::vector's
  # resize and insert of bytes (a bound of about 2^64). Which call sites it
  # hits changes with every inlining decision, so rewriting them does not
  # hold. Only the Release build (-O3) of that compiler leaves these warnings
  # out; the -O2 build the tests and CI use keeps them.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE
      "$<$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:CXX>>:-Wno-restrict;-Wno-stringop-overflow;-Wno-stringop-overread;-Wno-array-bounds>")
  endif()
endfunction()

# halvex_translated_code(<target>)
# How translated C (generated/ and the translations of the test programs)
# compiles: always optimised, so a Debug build still plays; position-
# independent for executables only (-fPIE after CMake's -fPIC), so the
# routines read the runtime's globals directly instead of through the
# global offset table; and with line tables only (-g1, after the build
# type's -g): the symbols and lines a profile or a backtrace shows, without
# the variable tracking that costs as much compile time as the code itself
# in routines this large.
function(halvex_translated_code target)
  target_compile_options(${target} PRIVATE -O2 -fPIE -g1)
endfunction()

# halvex_subsystem_library(<subsystem> [EXCLUDE <regex>] [DEPS <targets>...])
# One static library per subsystem folder, named halvex_<subsystem>, built
# from every .cpp/.c below the folder (minus those whose path below the
# folder matches EXCLUDE). Headers are included as "<subsystem>/path.h"
# from src/.
function(halvex_subsystem_library sub)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DEPS" ${ARGN})
  # Matched against the path below the folder, never the checkout's own
  # path, which may hold any folder name.
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  list(TRANSFORM srcs PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  if(NOT srcs)
    # An empty folder still yields a linkable target.
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(halvex_${sub} STATIC ${srcs})
  target_include_directories(halvex_${sub} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(halvex_${sub} PUBLIC ${ARG_DEPS})
  halvex_warnings(halvex_${sub})
endfunction()

# halvex_labelled_test_program(<exe> SOURCES <files> DEPS <targets> LABELS <labels>
#                              [PROPERTIES <test properties>...] [SLOW_TESTS <names>...])
# A GoogleTest executable of a subsystem's tests whose tests carry several
# labels (and further properties). A list cannot pass through
# gtest_discover_tests' PROPERTIES, so they are set by a script that ctest
# runs after the discovered tests. The tests SLOW_TESTS names (minutes each)
# are labelled slow as well, with a time limit of 25 minutes, and start
# first in a parallel run (without timings of an earlier run, ctest starts
# tests in their order, and a walk of minutes started last holds up the
# whole run).
function(halvex_labelled_test_program exe)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS;PROPERTIES;SLOW_TESTS" ${ARGN})
  add_executable(${exe} ${ARG_SOURCES})
  target_link_libraries(${exe} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${exe} PRIVATE
    HALVEX_TESTROMS_DIR="${HALVEX_TESTROMS_DIR}"
    HALVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    HALVEX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  halvex_warnings(${exe})
  gtest_discover_tests(${exe} TEST_LIST ${exe}_TESTS DISCOVERY_TIMEOUT 60)
  string(REPLACE ";" " " properties "${ARG_PROPERTIES}")
  set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${exe}_labels.cmake)
  file(WRITE ${label_script}
    "set(slow \"${ARG_SLOW_TESTS}\")\n"
    "foreach(t IN LISTS ${exe}_TESTS)\n"
    "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${ARG_LABELS}\" ${properties})\n"
    "  list(FIND slow \"\${t}\" at)\n"
    "  if(NOT at EQUAL -1)\n"
    "    set_tests_properties(\"\${t}\" PROPERTIES LABELS \"slow;${ARG_LABELS}\" TIMEOUT 1500 COST 1000)\n"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
endfunction()

# halvex_subsystem_tests(<subsystem> DEPS <targets>...)
# tests/<subsystem>/*.cpp (not below testrom/ or slow/) become
# test_<subsystem>, labelled <subsystem>; tests/<subsystem>/testrom/*.cpp
# become testrom_<subsystem>, labelled testrom and <subsystem>;
# tests/<subsystem>/slow/*.cpp (walks that build the game from a scratch
# copy of the project, minutes each) become slow_<subsystem>, labelled slow
# and <subsystem>, with a time limit of 25 minutes (ctest -LE slow leaves them out).
# SLOW_TESTROM_TESTS names public test-ROM runs labelled slow the same way.
function(halvex_subsystem_tests sub)
  cmake_parse_arguments(ARG "" "" "DEPS;TESTROM_DEPS;SLOW_TESTROM_TESTS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "(^|/)testrom/")
  list(FILTER srcs EXCLUDE REGEX "(^|/)slow/")
  list(FILTER srcs EXCLUDE REGEX "(^|/)fixtures/")
  list(TRANSFORM srcs PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  if(srcs)
    add_executable(test_${sub} ${srcs})
    target_link_libraries(test_${sub} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_include_directories(test_${sub} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_definitions(test_${sub} PRIVATE
      HALVEX_TESTROMS_DIR="${HALVEX_TESTROMS_DIR}"
      HALVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      HALVEX_BINARY_DIR="${CMAKE_BINARY_DIR}")
    halvex_warnings(test_${sub})
    gtest_discover_tests(test_${sub} PROPERTIES LABELS "${sub}" DISCOVERY_TIMEOUT 60)
  endif()
  file(GLOB_RECURSE romsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/testrom/*.cpp)
  if(romsrcs)
    halvex_labelled_test_program(testrom_${sub} SOURCES ${romsrcs} DEPS ${ARG_DEPS} ${ARG_TESTROM_DEPS}
                                 LABELS testrom ${sub} SLOW_TESTS ${ARG_SLOW_TESTROM_TESTS})
  endif()
  file(GLOB_RECURSE slowsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/slow/*.cpp)
  if(slowsrcs)
    halvex_labelled_test_program(slow_${sub} SOURCES ${slowsrcs} DEPS ${ARG_DEPS} LABELS slow ${sub}
                                 PROPERTIES TIMEOUT 1500 COST 1000)
    if(HALVEX_SANITIZE OR HALVEX_TSAN)
      target_compile_definitions(slow_${sub} PRIVATE HALVEX_SANITIZED_BUILD=1)
    endif()
  endif()
endfunction()

# halvex_benchmark(<name> SOURCES <files> DEPS <targets>)
# A Google Benchmark executable bench_<name>, registered with ctest under the
# label "bench" with a short run so the figures are printed in CI logs.
function(halvex_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR}/bench ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(bench_${name} PRIVATE
    HALVEX_TESTROMS_DIR="${HALVEX_TESTROMS_DIR}"
    HALVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    HALVEX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  halvex_warnings(bench_${name})
  add_test(NAME bench_${name} COMMAND bench_${name} --benchmark_min_time=0.05)
  set_tests_properties(bench_${name} PROPERTIES LABELS "bench")
endfunction()

# halvex_launcher_assets(<target>)
# After <target> is built, writes the launcher's pictures into
# "assets/img" beside it, where the launcher looks for them.
function(halvex_launcher_assets target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND halvex-launcher-art $<TARGET_FILE_DIR:${target}>/assets/img
    COMMENT "Launcher pictures beside ${target}"
    VERBATIM)
  add_dependencies(${target} halvex-launcher-art)
endfunction()
