#pragma once

// The operator's side of a node: its counters, the HTTP port with health,
// metrics and the public rankings, and the moderation changes picked up from
// the database once a second (so every node sharing it applies them).

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "server/Lobby.h"
#include "server/Metrics.h"
#include "server/ServerSettings.h"
#include "server/Storage.h"

namespace RedzoneServer {

namespace Http {
class Server;
class OperatorSite;
}  // namespace Http

class ServerOps {
 public:
  static constexpr auto kModerationPoll = std::chrono::seconds(1);
  static constexpr auto kRankingCache = std::chrono::seconds(5);

  // post runs work on the lobby's thread, where the storage is used.
  ServerOps(const ServerSettings& settings, IStorage& storage, std::function<int32_t(int32_t)> levelOf,
            std::function<void(std::function<void(Lobby&)>)> post);
  ~ServerOps();

  Metrics& metrics() { return metrics_; }

  // Opens the HTTP port when the settings ask for one; throws when it cannot
  // be bound or the page's texts cannot be read.
  void Start(asio::io_context& io);
  // On a thread of the io_context, or while it does not run.
  void StopHttp();
  void SetAccepting(bool accepting) { accepting_ = accepting; }
  uint16_t HttpPort() const;

  // On the lobby's thread, as often as it likes: reads the moderation state
  // when it changed and applies it to the lobby.
  void Poll(Lobby& lobby, Clock::time_point now);

 private:
  const ServerSettings& settings_;
  IStorage& storage_;
  std::function<int32_t(int32_t)> levelOf_;
  std::function<void(std::function<void(Lobby&)>)> post_;
  Metrics metrics_;
  std::atomic<bool> accepting_{false};
  std::unique_ptr<Http::OperatorSite> site_;
  std::unique_ptr<Http::Server> http_;
  Clock::time_point nextPoll_{};
  std::optional<int64_t> moderationVersion_;
};

}  // namespace RedzoneServer
