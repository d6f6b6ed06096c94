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

// What moderation holds against an account. Times are Unix seconds; 0 is
// none, kForever has no end.
struct Sanction {
  static constexpr int64_t kForever = INT64_MAX;
  int32_t accountId = 0;
  int64_t mutedUntil = 0;
  std::string muteReason;
  int64_t bannedUntil = 0;
  std::string banReason;
  bool nameLocked = false;  // renamed by an operator: a login keeps this name

  bool MutedAt(int64_t now) const { return mutedUntil > now; }
  bool BannedAt(int64_t now) const { return bannedUntil > now; }
};

enum class ModerationKind { Mute, Unmute, Ban, Unban, Rename };

struct ModerationAction {
  ModerationKind kind = ModerationKind::Mute;
  int32_t accountId = 0;
  int64_t until = 0;       // mute and ban: the end, or Sanction::kForever
  std::string reason;
  std::string newName;     // rename
  std::string newNameKey;  // rename: the folded new name
  int64_t unixTime = 0;
};

// One line of the moderation log.
struct ModerationEntry {
  int64_t id = 0;
  int64_t unixTime = 0;
  std::string action;  // "mute", "unmute", "ban", "unban", "rename"
  int32_t accountId = 0;
  std::string name;    // the account's name when the action was taken
  int64_t until = 0;
  std::string reason;
  std::string detail;  // rename: the new name
};

struct ReportedAccount {
  std::string reportedKey;
  std::string name;              // as reported last
  std::optional<int32_t> accountId;
  int64_t count = 0;
  struct Report {
    std::string reporterName;
    int64_t unixTime = 0;
  };
  std::vector<Report> reports;   // newest first
};

// What a login reads: the account of an identifier and what moderation
// holds against it.
struct LoginRecord {
  Account account;
  std::optional<Sanction> sanction;
};

// One login's write to the accounts: a new account, or a new name for one.
struct AccountWrite {
  enum class Kind { Create, Rename };
  Kind kind = Kind::Create;
  int32_t accountId = 0;  // rename
  std::string guidHash;   // create
  std::string name;
  std::string nameKey;
};

struct AccountWriteResult {
  enum class Outcome { Stored, NameTaken, Failed };
  Outcome outcome = Outcome::Failed;
  Account account;    // create, stored: the new account
  std::string error;  // failed: what the database said

  static AccountWriteResult Failure(std::string error) {
    AccountWriteResult r;
    r.error = std::move(error);
    return r;
  }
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
  // FindAccountByGuidHash and SanctionOf in one read.
  virtual std::optional<LoginRecord> FindLogin(std::string_view guidHash) = 0;

  // nullopt when the name (its key) is taken.
  virtual std::optional<Account> CreateAccount(std::string_view guidHash, std::string_view name,
                                               std::string_view nameKey) = 0;
  // false when the name is taken by another account.
  virtual bool RenameAccount(int32_t id, std::string_view name, std::string_view nameKey) = 0;

  // Each write as CreateAccount or RenameAccount makes it, in this order, in
  // as few transactions as the database allows; one result per write. A write
  // that fails fails alone: the others are still stored. Returns once every
  // stored write is committed, so its answer may go out.
  virtual std::vector<AccountWriteResult> WriteAccounts(const std::vector<AccountWrite>& writes) = 0;

  // All records of a match in one transaction.
  virtual void RecordMatch(const std::vector<MatchRecord>& records) = 0;

  // Best first: wins, then kills, then the older account.
  virtual std::vector<ModeRankingRow> TopByMode(GameStruct::GameMode mode, int limit) = 0;
  // Best first: experience, then the older account.
  virtual std::vector<ExpRankingRow> TopByExp(int limit) = 0;

  // false when this reporter had already reported that name.
  virtual bool AddReport(const ChatReport& report) = 0;
  virtual int64_t CountReports(std::string_view reportedKey) = 0;
  // Names with the most reports first (then the latest report), each with
  // its reports.
  virtual std::vector<ReportedAccount> MostReported(int limit) = 0;

  // Applies the action and records it in the moderation log, in one
  // transaction. false (and nothing recorded) when a rename's name is taken.
  virtual bool Moderate(const ModerationAction& action) = 0;
  virtual std::optional<Sanction> SanctionOf(int32_t accountId) = 0;
  // Mutes and bans still running at now, and every locked name.
  virtual std::vector<Sanction> Sanctions(int64_t now) = 0;
  // Grows with every recorded action: nodes sharing the database poll it to
  // pick changes up.
  virtual int64_t ModerationVersion() = 0;
  // Newest first.
  virtual std::vector<ModerationEntry> ModerationLog(int limit) = 0;
};

}  // namespace RedzoneServer
