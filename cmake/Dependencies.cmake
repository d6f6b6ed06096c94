# Every dependency comes from Debian's packages (scripts/setup.sh installs them).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(pugixml CONFIG REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(fmt CONFIG REQUIRED)
find_package(spdlog CONFIG REQUIRED)
find_package(nlohmann_json CONFIG REQUIRED)
find_package(tomlplusplus CONFIG REQUIRED)
pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET ncursesw)

# Standalone asio ships no CMake config.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(redzone_asio INTERFACE)
target_include_directories(redzone_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(redzone_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
# asio decides whether to use aligned_alloc from a libstdc++ macro that is
# only defined once some standard header came first, so translation units
# disagreed on how its handler memory is freed: decide it once for all.
target_compile_definitions(redzone_asio INTERFACE ASIO_HAS_STD_ALIGNED_ALLOC=1)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_definitions(redzone_asio INTERFACE ASIO_HAS_CO_AWAIT=1)
endif()
target_link_libraries(redzone_asio INTERFACE Threads::Threads)
add_library(asio::asio ALIAS redzone_asio)

if(REDZONE_TESTS)
  find_package(GTest CONFIG REQUIRED)
  include(GoogleTest)
endif()
if(REDZONE_BENCH)
  find_package(benchmark CONFIG REQUIRED)
endif()
