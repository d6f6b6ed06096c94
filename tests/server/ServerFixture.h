/*
 * Runs a game server on loopback, on ports the system picks and with a database file in a
 * temporary directory, and makes scripted clients for it. The server is built from the settings as
 * they stand at the first Connect, or at an explicit StartServer, so a test changes settings
 * before that. Player joins Connect and SendLogin and returns a client whose login has already
 * been answered.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "ScriptedClient.h"
#include "support/TempDir.h"
#include "HoldingMatchEngine.h"
#include "server/GameServer.h"

struct Login {
  std::string name;
  int32_t id = 0;
  std::string version;
  int32_t channel = 0;
  std::string guid;
  int32_t exp = 0;
};

// A running server on loopback with its own database, and clients for it.
class ServerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.bind = "127.0.0.1";
    settings.port = 0;
    settings.lookupPort = 0;
    settings.db = dir.path() / "redzone.db";
    settings.heartbeatSeconds = 5;
    settings.lobby.chatHistory = 3;
    settings.lobby.chatMaxLength = 20;
    settings.lobby.matchSizeSurvival = 2;
    settings.lobby.matchWaitSeconds = 1;
    settings.lobby.roomStartSeconds = 1;
  }
  // The server ends here, before the temporary directory that holds its database is destroyed.
  void TearDown() override { server.reset(); }

  static RedzoneServer::LobbyTables Tables() {
    RedzoneServer::LobbyTables t;
    // Levels start at 1 and rise with each 100 exp: 99 gives 1, 250 gives 3.
    t.levelOf = [](int32_t exp) { return exp / 100 + 1; };
    t.filterChat = [](const std::string& s) {
      std::string out = s;
      // The search restarts from the front after an erasure, so a word the erasure itself forms
      // goes too: "badbadwordword" becomes "badword", then nothing.
      for (std::size_t at; (at = out.find("badword")) != std::string::npos;) out.erase(at, 7);
      return out;
    };
    return t;
  }

  void StartServer() {
    server = std::make_unique<RedzoneServer::GameServer>(
        settings, Tables(), std::make_unique<RedzoneServer::HoldingMatchEngine>(settings.lobby.matchMinPlayers));
    server->Start();
  }

  std::unique_ptr<ScriptedClient> Connect() {
    if (!server) StartServer();
    return std::make_unique<ScriptedClient>(server->GamePort());
  }

  static Login SendLogin(ScriptedClient& c, const std::string& name, const std::string& guid = "") {
    c.Send(Messages::ConnectReq{.name = name, .guid = guid, .language = GameStruct::Language::ENGLISH});
    const auto r = c.Expect<Messages::ConnectRes>();
    return {r.name, r.id, r.version, r.chatChannel, r.guid, r.exp};
  }

  // A connected client logged in under a fresh name.
  std::unique_ptr<ScriptedClient> Player(const std::string& name, Login* out = nullptr) {
    auto c = Connect();
    const auto l = SendLogin(*c, name);
    EXPECT_GT(l.id, 0) << name;
    if (out) *out = l;
    return c;
  }

  TempDir dir;
  RedzoneServer::ServerSettings settings;
  std::unique_ptr<RedzoneServer::GameServer> server;
};
