#pragma once

// What the server keeps between runs: accounts with their names and
// experience, the per-mode results behind the rankings, and chat reports.
// Behind an interface so a shared database can replace the local file.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/Enums.h"

namespace RedzoneServer {

struct Account {
  int32_t id = 0;
  std::string name;
  int32_t exp = 0;
};

struct ModeRankingRow {
  std::string name;
  int32_t wins = 0;
  int32_t kills = 0;
};

struct ExpRankingRow {
  std::string name;
  int32_t exp = 0;
};

// One player's outcome of one match.
struct MatchRecord {
  int32_t accountId = 0;
  GameStruct::GameMode mode = GameStruct::GameMode::SURVIVAL;
  bool win = false;
  int32_t kills = 0;
  int32_t exp = 0;  // experience earned, added to the account
};

struct ChatReport {
  int32_t reporterId = 0;
  std::string reportedName;
  std::string reportedKey;  // the folded name
  int64_t unixTime = 0;
};

// The database failed (disk full, file locked, corrupt). Callers answer the
// request with a failure result.
class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IStorage {
 public:
  virtual ~IStorage() = default;

  // guidHash is the digest of the identifier; nameKey the folded name.
  virtual std::optional<Account> FindAccountByGuidHash(std::string_view guidHash) = 0;
  virtual std::optional<Account> FindAccountById(int32_t id) = 0;
  virtual std::optional<int32_t> FindAccountIdByNameKey(std::string_view nameKey) = 0;

  // nullopt when the name (its key) is taken.
  virtual std::optional<Account> CreateAccount(std::string_view guidHash, std::string_view name,
                                               std::string_view nameKey) = 0;
  // false when the name is taken by another account.
  virtual bool RenameAccount(int32_t id, std::string_view name, std::string_view nameKey) = 0;

  // All records of a match in one transaction.
  virtual void RecordMatch(const std::vector<MatchRecord>& records) = 0;

  // Best first: wins, then kills, then the older account.
  virtual std::vector<ModeRankingRow> TopByMode(GameStruct::GameMode mode, int limit) = 0;
  // Best first: experience, then the older account.
  virtual std::vector<ExpRankingRow> TopByExp(int limit) = 0;

  // false when this reporter had already reported that name.
  virtual bool AddReport(const ChatReport& report) = 0;
  virtual int64_t CountReports(std::string_view reportedKey) = 0;
};

}  // namespace RedzoneServer
