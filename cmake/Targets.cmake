# Project-wide compile options, applied to every target through these helpers.
add_library(redzone_options INTERFACE)
target_include_directories(redzone_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_compile_options(redzone_options INTERFACE -Wall -Wextra -Wpedantic)
if(REDZONE_WERROR)
  target_compile_options(redzone_options INTERFACE -Werror)
  # GCC 12 reports std::string concatenation in optimised builds as an
  # overlapping memcpy (a known false positive); it stays a warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(redzone_options INTERFACE -Wno-error=restrict)
  endif()
endif()
target_compile_definitions(redzone_options INTERFACE
  REDZONE_VERSION="${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
# Debug information is most of a debug build's size (every test binary
# carries its own copy of the libraries it links): store it compressed.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  target_compile_options(redzone_options INTERFACE -gz)
  target_link_options(redzone_options INTERFACE -gz)
endif()
# Shipped programs never carry the build machine's paths.
target_compile_options(redzone_options INTERFACE
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)

# Tests, benchmarks and fuzz targets read the source tree's tables and fixtures.
add_library(redzone_source_tree INTERFACE)
target_compile_definitions(redzone_source_tree INTERFACE REDZONE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
if(REDZONE_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    list(APPEND _san -fno-sanitize=function)
  endif()
  target_compile_options(redzone_options INTERFACE ${_san})
  target_link_options(redzone_options INTERFACE ${_san})
  # The sanitizers' per-check data makes every binary large, and as a
  # position-independent executable all of it needs load-time relocations
  # too: these test builds are not PIE.
  target_compile_options(redzone_options INTERFACE -fno-pie)
  target_link_options(redzone_options INTERFACE -no-pie)
endif()
# The fuzz build instruments all of our code for coverage and the
# sanitizers, so a target can link whole libraries (Debian's stay as they are).
if(REDZONE_FUZZ)
  target_compile_options(redzone_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  target_link_options(redzone_options INTERFACE -fsanitize=address,undefined)
endif()

# redzone_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...]) -> target redzone_<name>
# DEPS are public (a header of the library includes theirs); PRIVATE_DEPS are
# used by its sources only. docs/layers.md says which folders it may link.
function(redzone_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(redzone_${name} STATIC ${ARG_SOURCES})
  target_link_libraries(redzone_${name} PUBLIC redzone_options ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# redzone_executable(<name> SOURCES ... [DEPS ...])
function(redzone_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE redzone_options ${ARG_DEPS})
endfunction()

# redzone_test(<name> SOURCES ... [DEPS ...] [LABELS ...]): a GoogleTest
# binary whose cases CTest lists one by one; its main (tests/support/TestMain.cpp)
# fails a test that logged a missing template, sprite or node path. Tests run
# from the source tree root so fixtures resolve as tests/fixtures/...
# LABELS (default unit): unit, terminal (the real binary under tmux), match
# (whole matches and end-to-end runs), slow (seconds each: outside servers,
# long waits). `ctest --preset fast` runs all but terminal and match.
function(redzone_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE redzone_options redzone_source_tree ${ARG_DEPS} GTest::gmock redzone_test_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    REDZONE_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT 300)
  # The discovered cases are known only when CTest runs: a script included
  # after the discovery labels them (PROPERTIES cannot carry a list).
  set(_labels ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${_labels} "if(${name}_TESTS)\n"
                        "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\n"
                        "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_labels})
endfunction()

# redzone_bench(<name> SOURCES ... [DEPS ...])
function(redzone_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE redzone_options redzone_source_tree ${ARG_DEPS} benchmark::benchmark_main)
endfunction()

# redzone_fuzz(<name> SOURCES ... [DEPS ...]): a libFuzzer binary; the code
# under test is either compiled in or linked as our (instrumented) libraries.
function(redzone_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize=function
                         -fno-sanitize-recover=undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE redzone_options redzone_source_tree ${ARG_DEPS})
endfunction()

# Adds every listed subfolder that has a CMakeLists.txt, in order.
macro(redzone_subdirs)
  foreach(_dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_dir}/CMakeLists.txt)
      add_subdirectory(${_dir})
    endif()
  endforeach()
endmacro()

# Writes every target defined under <dir> (and its subfolders) to <file>, one a
# line: folder, name, sources and link libraries, the folder and sources
# relative to <dir>. The layer test checks the links against docs/layers.md.
function(redzone_write_links dir file)
  set(_lines "")
  set(_dirs ${dir})
  while(_dirs)
    list(POP_FRONT _dirs _d)
    get_property(_subs DIRECTORY ${_d} PROPERTY SUBDIRECTORIES)
    list(APPEND _dirs ${_subs})
    get_property(_targets DIRECTORY ${_d} PROPERTY BUILDSYSTEM_TARGETS)
    file(RELATIVE_PATH _folder ${dir} ${_d})
    foreach(_t ${_targets})
      get_target_property(_type ${_t} TYPE)
      if(_type STREQUAL "INTERFACE_LIBRARY")
        continue()
      endif()
      get_target_property(_sources ${_t} SOURCES)
      set(_rel "")
      foreach(_s ${_sources})
        get_filename_component(_abs ${_s} ABSOLUTE BASE_DIR ${_d})
        file(RELATIVE_PATH _r ${dir} ${_abs})
        list(APPEND _rel ${_r})
      endforeach()
      get_target_property(_links ${_t} LINK_LIBRARIES)
      if(NOT _links)
        set(_links "")
      endif()
      string(APPEND _lines "${_folder}\t${_t}\t${_rel}\t${_links}\n")
    endforeach()
  endwhile()
  file(WRITE ${file} "${_lines}")
endfunction()
