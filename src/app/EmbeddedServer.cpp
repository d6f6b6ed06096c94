#include "app/EmbeddedServer.h"

#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <asio.hpp>

#include "data/PrivateFiles.h"
#include "server/GameServer.h"
#include "server/ServerMatchEngine.h"
#include "server/ServerTables.h"
#include "server/Storage.h"

namespace App {

namespace {

constexpr const char* kInMemory = ":memory:";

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

enum class FileState { Usable, Broken, Unusable };

bool MeansBroken(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Looks at an existing database before the server opens it: a file that is
// not a database, or a damaged one, is Broken; one that cannot be opened for
// writing (read-only folder, I/O errors) is Unusable.
FileState CheckDatabase(const std::filesystem::path& file, std::string* why) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return ec ? FileState::Unusable : FileState::Usable;
  sqlite3* db = nullptr;
  int code = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  FileState state = FileState::Usable;
  if (code == SQLITE_OK) {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_stmt* check = nullptr;
    code = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr);
    if (code == SQLITE_OK) code = sqlite3_step(check);
    if (code == SQLITE_ROW) {
      const auto* result = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
      if (!result || std::string_view(result) != "ok") {
        *why = result ? result : "integrity check failed";
        state = FileState::Broken;
      } else if (sqlite3_db_readonly(db, "main") == 1) {
        *why = "the file can only be read";
        state = FileState::Unusable;
      }
    } else {
      *why = sqlite3_errmsg(db);
      state = MeansBroken(code) ? FileState::Broken : FileState::Unusable;
    }
    sqlite3_finalize(check);
  } else {
    *why = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    state = MeansBroken(code) ? FileState::Broken : FileState::Unusable;
  }
  sqlite3_close_v2(db);
  return state;
}

// The database to run on: the file, a fresh one when it was broken, or
// memory when the folder cannot hold one.
std::filesystem::path ChooseDatabase(const std::filesystem::path& database) {
  if (database.empty()) return kInMemory;
  if (const auto ec = Data::CreatePrivateDirectories(database.parent_path())) {
    spdlog::error("embedded server: cannot create {}: {}", database.parent_path().string(), ec.message());
    return kInMemory;
  }
  std::string why;
  switch (CheckDatabase(database, &why)) {
    case FileState::Usable:
      return database;
    case FileState::Broken: {
      std::error_code ec;
      if (const auto aside = Data::MoveAsideBroken(database, &ec)) {
        spdlog::warn("embedded server: {} is not a usable database ({}); moved it to {} and started a fresh one",
                     database.string(), why, aside->string());
        return database;
      }
      spdlog::error("embedded server: {} is not a usable database ({}) and could not be moved aside: {}",
                    database.string(), why, ec.message());
      return kInMemory;
    }
    case FileState::Unusable:
      spdlog::error("embedded server: cannot use {}: {}", database.string(), why);
      return kInMemory;
  }
  return kInMemory;
}

}  // namespace

EmbeddedServer::EmbeddedServer(std::shared_ptr<const Data::DataGame> tables, const std::filesystem::path& database,
                               uint16_t preferredLookupPort, RedzoneServer::MatchOptions match) {
  auto start = [&](const std::filesystem::path& db, uint16_t lookupPort) {
    // The server reads the client's tables: both come from the same folder.
    auto server = std::make_unique<RedzoneServer::GameServer>(
        EmbeddedSettings(db, lookupPort, match), RedzoneServer::MakeLobbyTables(tables),
        RedzoneMatch::MakeMatchEngine(match, *tables));
    server->Start();
    return server;
  };
  auto startOnAnyPort = [&](const std::filesystem::path& db) {
    try {
      return start(db, preferredLookupPort);
    } catch (const asio::system_error& e) {
      if (preferredLookupPort == 0) throw;
      // Someone else has the usual port (another server, say): any free one
      // will do, the client is told which.
      spdlog::info("embedded server: lookup port {} taken ({}), using a free one", preferredLookupPort, e.what());
      return start(db, 0);
    }
  };
  std::filesystem::path db = ChooseDatabase(database);
  try {
    server_ = startOnAnyPort(db);
  } catch (const RedzoneServer::StorageError& e) {
    if (db == kInMemory) throw;
    // A full disk or a file the check could not see through: offline play
    // goes on with accounts kept for this run only.
    spdlog::error("embedded server: cannot use {}: {}", db.string(), e.what());
    db = kInMemory;
    server_ = startOnAnyPort(db);
  }
  inMemory_ = db == kInMemory;
  if (inMemory_)
    spdlog::error("embedded server: keeping accounts in memory only; they will not survive this run");
  spdlog::info("embedded server: lookup on {}, game port {}, database {}", LookupPort(), GamePort(), db.string());
}

EmbeddedServer::~EmbeddedServer() { Stop(); }

void EmbeddedServer::Stop() {
  if (server_) server_->Stop();
}

uint16_t EmbeddedServer::LookupPort() const { return server_ ? server_->LookupPort() : 0; }
uint16_t EmbeddedServer::GamePort() const { return server_ ? server_->GamePort() : 0; }

}  // namespace App
