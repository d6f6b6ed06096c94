#pragma once
// Match analytics: named events with string parameters, appended as JSON
// lines to a file in the data directory. Nothing is sent anywhere.
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "model/Enums.h"

namespace Platform {

struct AnalyticsEvent {
  static constexpr const char* GAME_START = "game_start";
  static constexpr const char* GAME_START_MODE = "gamemode";
  static constexpr const char* GAME_START_LANG = "language";
  static constexpr const char* GAME_WIN = "game_win";
  static constexpr const char* GAME_DEATH = "game_death";
};

using AnalyticsParams = std::vector<std::pair<std::string, std::string>>;

// The service of the running scene. Writes are best effort: the app reads
// no result, a failure is logged once and later events are still tried.
class AnalyticsService : public engine::Component {
 public:
  using Clock = std::function<std::string()>;  // the event's time stamp

  // $XDG_DATA_HOME/redzone/analytics.jsonl (next to the save store).
  static std::filesystem::path DefaultPath();

  explicit AnalyticsService(std::filesystem::path file = DefaultPath(), Clock clock = UtcNow);
  ~AnalyticsService() override;

  // Forwards to the running scene's service; nothing without one.
  static void Log(const std::string& name, const AnalyticsParams& params = {});

  // The start-up check: the folder exists (created if needed) and the file
  // can be opened for appending.
  bool CheckDependencies();
  bool available() const { return available_; }

  void LogEvent(const std::string& name);
  void LogEvent(const std::string& name, const AnalyticsParams& params);

  // "game_start" with the mode's and the language's names.
  static AnalyticsParams GameStartParams(GameStruct::GameMode mode, GameStruct::Language lang);

  const std::filesystem::path& path() const { return path_; }

  // ISO 8601 UTC with milliseconds.
  static std::string UtcNow();

 private:
  std::filesystem::path path_;
  Clock clock_;
  bool available_ = false;
  bool warned_ = false;
};

}  // namespace Platform
