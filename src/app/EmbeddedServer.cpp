#include "app/EmbeddedServer.h"

#include <spdlog/spdlog.h>

#include <asio.hpp>

#include "server/GameServer.h"
#include "server/ServerMatchEngine.h"
#include "server/ServerTables.h"

namespace App {

namespace {

RedzoneServer::ServerSettings EmbeddedSettings(const std::filesystem::path& database, uint16_t lookupPort,
                                               const RedzoneServer::MatchOptions& match) {
  RedzoneServer::ServerSettings settings;
  settings.match = match;
  settings.bind = "127.0.0.1";
  settings.lookupPort = lookupPort;
  settings.port = 0;
  settings.db = database;
  settings.ioThreads = 1;
  return settings;
}

}  // namespace

EmbeddedServer::EmbeddedServer(std::shared_ptr<const Data::DataGame> tables, const std::filesystem::path& database,
                               uint16_t preferredLookupPort, RedzoneServer::MatchOptions match) {
  std::error_code ec;
  std::filesystem::create_directories(database.parent_path(), ec);
  auto start = [&](uint16_t lookupPort) {
    // The server reads the client's tables: both come from the same folder.
    auto server = std::make_unique<RedzoneServer::GameServer>(
        EmbeddedSettings(database, lookupPort, match), RedzoneServer::MakeLobbyTables(tables),
        RedzoneMatch::MakeMatchEngine(match, *tables));
    server->Start();
    return server;
  };
  try {
    server_ = start(preferredLookupPort);
  } catch (const asio::system_error& e) {
    if (preferredLookupPort == 0) throw;
    // Someone else has the usual port (another server, say): any free one
    // will do, the client is told which.
    spdlog::info("embedded server: lookup port {} taken ({}), using a free one", preferredLookupPort, e.what());
    server_ = start(0);
  }
  spdlog::info("embedded server: lookup on {}, game port {}, database {}", LookupPort(), GamePort(),
               database.string());
}

EmbeddedServer::~EmbeddedServer() { Stop(); }

void EmbeddedServer::Stop() {
  if (server_) server_->Stop();
}

uint16_t EmbeddedServer::LookupPort() const { return server_ ? server_->LookupPort() : 0; }
uint16_t EmbeddedServer::GamePort() const { return server_ ? server_->GamePort() : 0; }

}  // namespace App
