#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/Storage.h"

namespace RedzoneServer {

struct PgConnection;

struct PgOptions {
  std::string url;                                // postgresql://user@host:port/db
  int poolSize = 4;                               // connections kept open
  std::chrono::milliseconds rankingCache{2000};   // 0: every ranking read from SQL
  std::chrono::milliseconds reconnectEvery{500};  // a lost connection is retried this often
};

// IStorage on a PostgreSQL database shared by every node of a fleet. The
// schema carries a version (table redzone_schema) and is upgraded step by
// step under an advisory lock, so nodes starting together upgrade it once; a
// database newer than this program is refused. Parameters are always bound.
// A pool of connections serves any thread; a connection that breaks is
// replaced by a background thread while calls fail at once with StorageError
// instead of waiting for the database. Rankings are kept here for a short
// time so a busy lobby does not sort the tables on every request.
class PgStorage final : public IStorage {
 public:
  static constexpr int kSchemaVersion = 2;

  // Connects every pooled connection and upgrades the schema. Throws
  // StorageError when the database cannot be reached or is too new.
  explicit PgStorage(PgOptions options);
  ~PgStorage() override;
  PgStorage(const PgStorage&) = delete;
  PgStorage& operator=(const PgStorage&) = delete;

  std::optional<Account> FindAccountByGuidHash(std::string_view guidHash) override;
  std::optional<Account> FindAccountById(int32_t id) override;
  std::optional<int32_t> FindAccountIdByNameKey(std::string_view nameKey) override;
  std::optional<LoginRecord> FindLogin(std::string_view guidHash) override;
  std::optional<Account> CreateAccount(std::string_view guidHash, std::string_view name,
                                       std::string_view nameKey) override;
  bool RenameAccount(int32_t id, std::string_view name, std::string_view nameKey) override;
  std::vector<AccountWriteResult> WriteAccounts(const std::vector<AccountWrite>& writes) override;
  void RecordMatch(const std::vector<MatchRecord>& records) override;
  std::vector<ModeRankingRow> TopByMode(GameStruct::GameMode mode, int limit) override;
  std::vector<ExpRankingRow> TopByExp(int limit) override;
  bool AddReport(const ChatReport& report) override;
  int64_t CountReports(std::string_view reportedKey) override;
  std::vector<ReportedAccount> MostReported(int limit) override;
  bool Moderate(const ModerationAction& action) override;
  std::optional<Sanction> SanctionOf(int32_t accountId) override;
  std::vector<Sanction> Sanctions(int64_t now) override;
  int64_t ModerationVersion() override;
  std::vector<ModerationEntry> ModerationLog(int limit) override;

  // Connections open and usable right now.
  int HealthyConnections() const;

 private:
  class Lease;
  template <class F>
  auto Run(F&& work);
  std::unique_ptr<PgConnection> Connect() const;
  void Migrate(PgConnection& c);
  void Reconnect();
  void ForgetRankings();

  PgOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<PgConnection>> idle_;
  int broken_ = 0;  // slots waiting for the background thread
  bool stopping_ = false;
  std::thread reconnector_;

  template <class Row>
  struct Cached {
    std::chrono::steady_clock::time_point at;
    int limit = 0;
    std::vector<Row> rows;
  };
  std::mutex cacheMutex_;
  std::map<int, Cached<ModeRankingRow>> byMode_;
  // Not std::optional: clang 14 crashes on it here in the instrumented build.
  std::unique_ptr<Cached<ExpRankingRow>> byExp_;
};

// True when db names a PostgreSQL database rather than a file.
bool IsPostgresAddress(const std::string& db);

}  // namespace RedzoneServer
