/*
 * Ties a node's HTTP port and its moderation polling to the storage and the lobby. Start gives the
 * site its callbacks: health and metrics are answered from the counters, while a rankings read is
 * posted to the lobby's thread and returns through a callback. Poll hands the sanctions in force
 * to the lobby when the stored version moves. Health needs both SetAccepting(true) and a database
 * counted as up.
 */
#include "server/ServerOps.h"

#include <spdlog/spdlog.h>

#include "data/DataGame.h"
#include "server/http/HttpServer.h"
#include "server/http/OperatorSite.h"

namespace RedzoneServer {

namespace {

int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

ServerOps::ServerOps(const ServerSettings& settings, IStorage& storage, std::function<int32_t(int32_t)> levelOf,
                     std::function<void(std::function<void(Lobby&)>)> post)
    : settings_(settings), storage_(storage), levelOf_(std::move(levelOf)), post_(std::move(post)) {
  if (!levelOf_) levelOf_ = [](int32_t) { return 0; };
}

// Defined here because the header only forward-declares the two types held by unique_ptr.
ServerOps::~ServerOps() = default;

void ServerOps::Start(asio::io_context& io) {
  if (!settings_.httpPort) return;
  std::optional<std::filesystem::path> setting;
  if (!settings_.data.empty()) setting = settings_.data;
  Http::PageTexts texts(Data::FindDataDir(setting, Data::ExecutableDir()));

  Http::SiteSources sources;
  sources.healthy = [this] { return accepting_.load() && metrics_.DatabaseUp(); };
  sources.metrics = [this] { return metrics_.Render(); };
  // done is called on failure too, with an empty snapshot, so a waiting request still gets its
  // answer.
  sources.readRankings = [this](std::function<void(std::optional<Http::RankingSnapshot>)> done) {
    post_([this, done = std::move(done)](Lobby&) {
      std::optional<Http::RankingSnapshot> snapshot;
      try {
        Http::RankingSnapshot s;
        for (std::size_t m = 0; m < s.modes.size(); ++m)
          s.modes[m] = storage_.TopByMode(static_cast<GameStruct::GameMode>(m), Lobby::kRankingSize);
        for (auto& row : storage_.TopByExp(Lobby::kRankingSize)) s.total.push_back({row.name, levelOf_(row.exp)});
        snapshot = std::move(s);
      } catch (const StorageError& e) {
        spdlog::error("rankings page: {}", e.what());
        metrics_.DatabaseError();
      }
      done(std::move(snapshot));
    });
  };
  site_ = std::make_unique<Http::OperatorSite>(std::move(sources), std::move(texts), kRankingCache);
  Http::Limits limits;
  limits.onLimitHit = [this](const char* limit) { metrics_.LimitHit(limit); };
  // The handler holds a bare pointer to the site. site_ is declared before http_, so the server is
  // destroyed first.
  http_ = std::make_unique<Http::Server>(io, settings_.httpBind, *settings_.httpPort,
                                         [site = site_.get()](const Http::Request& r, Http::Reply reply) {
                                           site->Handle(r, std::move(reply));
                                         },
                                         limits);
  http_->Start();
  spdlog::info("http on {} port {}: /healthz, /metrics, /rankings", settings_.httpBind, http_->Port());
}

void ServerOps::StopHttp() {
  accepting_ = false;
  if (http_) http_->Stop();
}

uint16_t ServerOps::HttpPort() const { return http_ ? http_->Port() : 0; }

void ServerOps::Poll(Lobby& lobby, Clock::time_point now) {
  if (now < nextPoll_) return;
  // Set before the database is read, so a failing check also waits a full second.
  nextPoll_ = now + kModerationPoll;
  try {
    const int64_t version = storage_.ModerationVersion();
    // An empty optional differs from any number, so the first poll applies the sanctions even at
    // version 0.
    if (moderationVersion_ != version) {
      const auto sanctions = storage_.Sanctions(UnixNow());
      lobby.ApplySanctions(sanctions, UnixNow());
      if (moderationVersion_) {
        spdlog::info("moderation: change {} applied ({} sanctions in force)", version, sanctions.size());
        metrics_.ModerationApplied();
      }
      // Stored only after the sanctions are applied; if a read throws, the next poll tries again.
      moderationVersion_ = version;
    }
    metrics_.DatabaseOk();
  } catch (const StorageError& e) {
    // Logs the change from up to down, not each failed poll after it.
    if (metrics_.DatabaseUp()) spdlog::error("database check failed: {}", e.what());
    metrics_.DatabaseError();
  }
}

}  // namespace RedzoneServer
