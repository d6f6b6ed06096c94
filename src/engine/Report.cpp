/*
 * Logs a miss only when its kind and name are new to one process-wide set, guarded by a mutex.
 */
#include "engine/Report.h"

#include <spdlog/spdlog.h>

#include <mutex>
#include <set>
#include <string>

namespace engine {

namespace {

std::mutex& ReportMutex() {
  static std::mutex m;
  return m;
}

std::set<std::string>& Reported() {
  static std::set<std::string> names;
  return names;
}

}  // namespace

void ReportMissing(std::string_view kind, std::string_view name) {
  std::string key;
  key.reserve(kind.size() + 1 + name.size());
  // The zero byte keeps the two parts apart: without it "ab" with "c" and "a" with "bc" would
  // share a key.
  key.append(kind).append(1, '\0').append(name);
  {
    std::lock_guard lock(ReportMutex());
    if (!Reported().insert(std::move(key)).second) return;
  }
  spdlog::error("{}{} \"{}\"", kMissingPrefix, kind, name);
}

void ForgetMissingReports() {
  std::lock_guard lock(ReportMutex());
  Reported().clear();
}

}  // namespace engine
