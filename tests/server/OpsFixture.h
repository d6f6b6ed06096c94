#pragma once

// A running server with its HTTP port open and a database seeded with known
// results, for the operator's endpoints.

#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "HttpClient.h"
#include "ServerFixture.h"
#include "server/SqliteStorage.h"
#include "server/Text.h"

class OpsFixture : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    settings.httpPort = 0;
    settings.data = REDZONE_SOURCE_DIR "/assets/Data";
  }

  uint16_t Http() {
    if (!server) StartServer();
    return server->HttpPort();
  }

  // Survival: Alice 3 wins, Bob and the hostile name 2 wins (Bob more kills),
  // Dee none; Tokyo: only Bob; experience (levels of exp/100 + 1): Dee, Bob,
  // Alice, the hostile name.
  void Seed() {
    RedzoneServer::SqliteStorage db(settings.db);
    auto make = [&](const std::string& name) {
      return db.CreateAccount("h-" + name, name, RedzoneServer::NameKey(name))->id;
    };
    const int32_t alice = make("Alice"), bob = make("Bob"), hostile = make(kHostile), dee = make("Dee");
    using GameStruct::GameMode;
    auto result = [&](int32_t id, GameMode mode, bool win, int32_t kills, int32_t exp) {
      db.RecordMatch({{id, mode, win, kills, exp}});
    };
    for (int i = 0; i < 3; ++i) result(alice, GameMode::SURVIVAL, true, 1, 100);
    for (int i = 0; i < 2; ++i) result(bob, GameMode::SURVIVAL, true, 4, 100);
    for (int i = 0; i < 2; ++i) result(hostile, GameMode::SURVIVAL, true, 2, 10);
    result(dee, GameMode::SURVIVAL, false, 7, 900);
    result(bob, GameMode::TEAM, true, 1, 200);
  }
  static constexpr const char* kHostile = "<i>\"Bo\"&</i>";

  // One line's value of the exposition, or -1.
  static double Value(const std::string& metrics, const std::string& series) {
    std::istringstream in(metrics);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(series + " ", 0) == 0) return std::stod(line.substr(series.size() + 1));
    return -1;
  }

  std::string Metrics() { return HttpGet(Http(), "/metrics").body; }

  // Runs a statement on the database from a connection of its own.
  void Sql(const std::string& sql) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(settings.db.c_str(), &raw), SQLITE_OK);
    sqlite3_busy_timeout(raw, 2000);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(raw);
  }

  // The answer's status once it equals want, polling for a few seconds.
  int AwaitStatus(const std::string& target, int want) {
    int status = 0;
    for (int i = 0; i < 100 && status != want; ++i) {
      status = HttpGet(Http(), target).status;
      if (status != want) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return status;
  }
};
