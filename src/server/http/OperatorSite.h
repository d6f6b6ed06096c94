#pragma once

// What the node serves on its HTTP port: /healthz, /metrics, the public
// rankings page (/rankings, per mode and overall, in five languages) and
// the same figures as JSON under /api/rankings.

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/Enums.h"
#include "server/Storage.h"
#include "server/http/HttpServer.h"

namespace RedzoneServer::Http {

// The page's texts from the game's localization table, in the five
// languages.
class PageTexts {
 public:
  // Reads localization.xml in the tables' folder. Throws std::runtime_error
  // when the file cannot be read.
  explicit PageTexts(const std::filesystem::path& dataDir);
  // The text of key; the English one when the language has none, the key
  // itself when the table has none.
  std::string Get(const std::string& key, GameStruct::Language lang) const;

 private:
  std::map<std::string, std::array<std::string, 5>> texts_;
};

// The page's languages: Accept-Language (with its weights), overridden by a
// ?lang= of ko, en, ja, zh-Hant or zh-Hans. English when nothing matches.
GameStruct::Language ChooseLanguage(const std::string& acceptLanguage, const std::string& langParam);
const char* LanguageTag(GameStruct::Language lang);

std::string HtmlEscape(std::string_view text);

struct TotalRankingRow {
  std::string name;
  int32_t level = 0;
};

// One read of every ranking, as the client's ranking page shows them.
struct RankingSnapshot {
  std::array<std::vector<ModeRankingRow>, 3> modes;  // SURVIVAL, TEAM, ZOMBIE
  std::vector<TotalRankingRow> total;
};

struct SiteSources {
  // 200 on /healthz while true.
  std::function<bool()> healthy;
  std::function<std::string()> metrics;
  // Reads the rankings (on whichever thread owns the storage) and calls back
  // with them, or with nullopt when the database failed.
  std::function<void(std::function<void(std::optional<RankingSnapshot>)>)> readRankings;
};

class OperatorSite {
 public:
  OperatorSite(SiteSources sources, PageTexts texts, std::chrono::milliseconds cacheFor);
  void Handle(const Request& request, Reply reply);

 private:
  void WithRankings(std::function<void(const std::optional<RankingSnapshot>&)> then);
  Response RankingPage(const Request& request, const std::optional<RankingSnapshot>& snapshot,
                       const std::string& view) const;

  SiteSources sources_;
  PageTexts texts_;
  std::chrono::milliseconds cacheFor_;
  std::mutex mutex_;
  std::optional<RankingSnapshot> cached_;
  std::chrono::steady_clock::time_point cachedAt_;
};

}  // namespace RedzoneServer::Http
