#include <CLI/CLI.hpp>

#include <cstdio>

int main(int argc, char** argv) {
  CLI::App app{"redzone: a text-driven battle royale for the terminal", "redzone"};
  app.set_version_flag("--version", std::string{REDZONE_VERSION});
  CLI11_PARSE(app, argc, argv);
  std::puts("redzone " REDZONE_VERSION);
  return 0;
}
