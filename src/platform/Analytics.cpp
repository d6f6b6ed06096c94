#include "platform/Analytics.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "data/KeyValueStore.h"
#include "data/PrivateFiles.h"
#include "session/Session.h"

namespace Platform {

std::filesystem::path AnalyticsService::DefaultPath() {
  return Data::KeyValueStore::DefaultPath().parent_path() / "analytics.jsonl";
}

AnalyticsService::AnalyticsService(std::filesystem::path file, Clock clock)
    : path_(std::move(file)), clock_(std::move(clock)) {}

AnalyticsService::~AnalyticsService() = default;

void AnalyticsService::Log(const std::string& name, const AnalyticsParams& params) {
  if (auto* analytics = Redzone::Find(&Redzone::Session::analytics)) analytics->LogEvent(name, params);
}

bool AnalyticsService::CheckDependencies() {
  // The events name the players reported: owner-only.
  Data::CreatePrivateFile(path_);
  std::ofstream out(path_, std::ios::app | std::ios::binary);
  available_ = static_cast<bool>(out);
  if (!available_ && !warned_) {
    warned_ = true;
    spdlog::warn("analytics: cannot write {}", path_.string());
  }
  return available_;
}

void AnalyticsService::LogEvent(const std::string& name) { LogEvent(name, {}); }

void AnalyticsService::LogEvent(const std::string& name, const AnalyticsParams& params) {
  nlohmann::json line;
  line["time"] = clock_ ? clock_() : UtcNow();
  line["event"] = name;
  nlohmann::json p = nlohmann::json::object();
  for (const auto& [key, value] : params) p[key] = value;
  line["params"] = std::move(p);
  // Invalid UTF-8 in a parameter is replaced, never a thrown error.
  std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  text += '\n';
  Data::CreatePrivateFile(path_);
  std::ofstream out(path_, std::ios::app | std::ios::binary);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (out) out.flush();
  available_ = static_cast<bool>(out);
  if (!available_ && !warned_) {
    warned_ = true;
    spdlog::warn("analytics: cannot write {}", path_.string());
  }
}

AnalyticsParams AnalyticsService::GameStartParams(GameStruct::GameMode mode, GameStruct::Language lang) {
  return {{AnalyticsEvent::GAME_START_MODE, std::string(GameStruct::EnumName(mode))},
          {AnalyticsEvent::GAME_START_LANG, std::string(GameStruct::EnumName(lang))}};
}

std::string AnalyticsService::UtcNow() {
  using namespace std::chrono;
  auto now = system_clock::now();
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

}  // namespace Platform
