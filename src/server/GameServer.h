#pragma once

// redzone-server put together: the lookup service, the game server's
// listener and sessions, and the lobby on its own thread, fed by the
// sessions' logic queue. Usable in-process (the client embeds it) or alone.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "server/Lobby.h"
#include "server/LookupService.h"
#include "server/MatchEngine.h"
#include "server/ServerOps.h"
#include "server/ServerSettings.h"
#include "server/Storage.h"
#include "transport/CNetworkService.h"

namespace RedzoneServer {

class GameServer {
 public:
  // engine may be null: the match engine is built over the tables found by
  // settings.data. The match options also set the lobby's wait and sizes.
  // Throws StorageError for a database that cannot be opened, Data::DataError
  // for tables that cannot be read.
  GameServer(ServerSettings settings, LobbyTables tables, std::unique_ptr<IMatchEngine> engine = nullptr);
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Binds both ports and starts the threads; throws asio::system_error when a
  // port cannot be bound.
  void Start();
  void Stop();

  uint16_t GamePort() const { return gamePort_; }
  uint16_t LookupPort() const { return lookup_ ? lookup_->Port() : 0; }

  // Runs work on the lobby's thread.
  void Post(std::function<void(Lobby&)> work);
  // Runs work on the lobby's thread and waits for it.
  void Call(std::function<void(Lobby&)> work);
  // The lobby side for an engine that runs on other threads.
  IMatchHost& Host();
  std::size_t SessionCount() const { return network_ ? network_->usermanager.count() : 0; }
  // The HTTP port (health, metrics, rankings); 0 when it is off.
  uint16_t HttpPort() const { return ops_->HttpPort(); }
  Metrics& metrics() { return ops_->metrics(); }

 private:
  class Link;
  class PostingHost;
  void Run();
  void RunTasks();
  // Closes sessions that have not logged in by the deadline; on the lobby's thread.
  void CloseLateLogins();

  ServerSettings settings_;
  std::unique_ptr<IStorage> storage_;
  std::unique_ptr<IMatchEngine> engine_;
  std::unique_ptr<Link> link_;
  std::unique_ptr<PostingHost> host_;
  std::unique_ptr<ServerOps> ops_;
  std::unique_ptr<Lobby> lobby_;

  std::shared_ptr<asio::io_context> io_;  // outlives the lookup service's sockets
  std::unique_ptr<Kestrel::CNetworkService> network_;
  std::unique_ptr<LookupService> lookup_;
  uint16_t gamePort_ = 0;

  std::thread logic_;
  std::atomic<bool> running_{false};
  std::mutex tasksMutex_;
  std::vector<std::function<void(Lobby&)>> tasks_;
  std::size_t lateLogins_ = 0;  // closed in the current episode
};

}  // namespace RedzoneServer
