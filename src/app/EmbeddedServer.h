#pragma once
// The game server inside the client's process, on loopback: the lookup on
// 16000 (or a free port when 16000 is taken), the game port free, the
// database under the client's save folder. The client reaches it only
// through the lookup and the sockets, as it would a remote one.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "server/ServerSettings.h"

namespace Data {
class DataGame;
}
namespace RedzoneServer {
class GameServer;
}

namespace App {

class EmbeddedServer {
 public:
  static constexpr uint16_t kLookupPort = 16000;

  // Starts at once. A database file that is broken is moved aside
  // ("<name>.broken-<time>") and a fresh one starts; when the folder cannot
  // hold one (read-only, full) the accounts live in memory for this run.
  // An empty path means memory from the start. Throws when no port can be
  // bound.
  EmbeddedServer(std::shared_ptr<const Data::DataGame> tables, const std::filesystem::path& database,
                 uint16_t preferredLookupPort = kLookupPort, RedzoneServer::MatchOptions match = {});
  ~EmbeddedServer();
  EmbeddedServer(const EmbeddedServer&) = delete;
  EmbeddedServer& operator=(const EmbeddedServer&) = delete;

  uint16_t LookupPort() const;
  uint16_t GamePort() const;
  // True when nothing of this run is kept on disk.
  bool InMemory() const { return inMemory_; }
  void Stop();

 private:
  std::unique_ptr<RedzoneServer::GameServer> server_;
  bool inMemory_ = false;
};

}  // namespace App
