#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "server/Storage.h"

struct sqlite3;
struct sqlite3_stmt;

namespace RedzoneServer {

// IStorage on one SQLite file in WAL mode. The schema carries a version
// (user_version) and is upgraded step by step when an older file is opened;
// a file newer than this program is refused. A name's key is unique among
// the accounts made since the key took its current form; older twins stay. Every statement is prepared once
// and bound; no text from outside is ever part of the SQL. One thread at a
// time.
class SqliteStorage final : public IStorage {
 public:
  static constexpr int kSchemaVersion = 3;

  // Creates the file (and its folder) when missing. Throws StorageError.
  explicit SqliteStorage(const std::filesystem::path& file);
  ~SqliteStorage() override;
  SqliteStorage(const SqliteStorage&) = delete;
  SqliteStorage& operator=(const SqliteStorage&) = delete;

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

 private:
  class Statement;
  void Exec(const char* sql);
  void Migrate();
  void RekeyNames();
  Statement& Prepare(const char* sql);
  AccountWriteResult WriteAccount(const AccountWrite& write);
  // All writes in one transaction; false (and nothing stored) when it had to
  // be rolled back.
  bool WriteAccountsTogether(const std::vector<AccountWrite>& writes, std::vector<AccountWriteResult>& results);
  // Whether the call that just failed found the database locked by another
  // process: trying again at once would only wait out the time-out again.
  bool LastFailureLocked() const;

  // The WAL is copied back into the database on a thread of its own, with
  // its own connection, so the syncs that come with it never hold up a
  // write; a commit that leaves the WAL long wakes it.
  static int OnWalCommit(void* self, sqlite3*, const char*, int pages);
  void StartCheckpoints(const std::filesystem::path& file);
  void StopCheckpoints();
  void RunCheckpoints();

  sqlite3* db_ = nullptr;
  std::unordered_map<const char*, std::unique_ptr<Statement>> statements_;
  sqlite3* checkpointDb_ = nullptr;
  std::thread checkpointer_;
  std::mutex checkpointMutex_;
  std::condition_variable checkpointWake_;
  bool checkpointDue_ = false;
  bool stopping_ = false;
};

}  // namespace RedzoneServer
