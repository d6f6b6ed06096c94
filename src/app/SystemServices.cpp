/*
 * Reads a battery's charge from small text files and hands web addresses to the desktop's opener.
 * OpenWithSystem checks the address and looks for the program on PATH before it starts a process,
 * then leaves a detached thread to collect the child's exit. No state is kept between calls, and
 * -1 or false tells the caller to do without.
 */
#include "app/SystemServices.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <spdlog/spdlog.h>

extern char** environ;

namespace App {

namespace {

// A file that cannot be read gives an empty string, just like an empty file, so callers test the
// text alone. getline drops the trailing newline.
std::string ReadLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && ::access((std::filesystem::path(dir) / program).c_str(), X_OK) == 0) return true;
  return false;
}

}  // namespace

float BatteryLevel(const std::filesystem::path& powerSupply) {
  std::error_code ec;
  // With `ec` a missing directory yields the end iterator, so the loop is skipped and the result
  // is -1.
  for (const auto& entry : std::filesystem::directory_iterator(powerSupply, ec)) {
    if (ReadLine(entry.path() / "type") != "Battery") continue;
    const std::string capacity = ReadLine(entry.path() / "capacity");
    char* end = nullptr;
    const long value = std::strtol(capacity.c_str(), &end, 10);
    // `*end` refuses trailing text such as "57x"; "57" becomes 0.57. A battery with an unusable
    // capacity is passed over for the next entry.
    if (capacity.empty() || *end != '\0' || value < 0 || value > 100) continue;
    return static_cast<float>(value) / 100.f;
  }
  return -1.f;
}

bool IsWebAddress(const std::string& address) {
  if (address.rfind("https://", 0) != 0 && address.rfind("http://", 0) != 0) return false;
  // As unsigned char, bytes from 0x80 up stay above 0x21; as negative chars they would be refused.
  // A space (0x20) is refused too.
  for (unsigned char c : address)
    if (c < 0x21 || c == 0x7f) return false;
  return true;
}

bool OpenWithSystem(const std::string& address) {
  if (!IsWebAddress(address) || !OnPath("xdg-open")) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The terminal belongs to the game: the opener gets no part of it.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char program[] = "xdg-open";
  // argv takes writable char pointers, hence the copies of both strings.
  std::string arg = address;
  char* argv[] = {program, arg.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself and does not report through errno.
  if (rc != 0) {
    spdlog::warn("cannot run xdg-open: {}", rc);
    return false;
  }
  // Reap it without holding up the frame loop.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return true;
}

}  // namespace App
