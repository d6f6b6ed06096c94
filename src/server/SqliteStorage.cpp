/*
 * Keeps accounts, match results, chat reports and moderation in one SQLite file. Opening it
 * creates or migrates the schema and then starts a thread that checkpoints the write-ahead log
 * over a second connection. The queries share db_ and a cache of prepared statements, so they
 * belong on one thread at a time; only the checkpoint flags are shared under a mutex. Writes that
 * belong together run in a transaction that is rolled back on failure. Moderation also appends to
 * a log, whose highest id tells pollers that something changed.
 */
#include "server/SqliteStorage.h"

#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <chrono>
#include <limits>
#include <system_error>

#include "data/PrivateFiles.h"
#include "server/Text.h"

namespace RedzoneServer {

// Owns one prepared statement. The cycle is Start, Bind for each parameter in order, then Step or
// Run. A statement left on a row keeps its read open, so callers that stop early call Start again
// once they have copied the columns.
class SqliteStorage::Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    // The persistent flag tells SQLite that the statement will be kept and reused, as the cache in
    // Prepare does.
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK)
      throw StorageError(std::string("prepare: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  // A copy would finalize the same handle twice.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Bind parameters from 1 in order, then reset for reuse.
  Statement& Start() {
    // The result is ignored because reset only repeats the error of the last step, which Step has
    // already thrown.
    sqlite3_reset(stmt_);
    // A reset alone keeps the old values, and a parameter left unbound would silently reuse one.
    sqlite3_clear_bindings(stmt_);
    next_ = 1;
    return *this;
  }
  Statement& Bind(std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as the result of NameKey
    // may be gone before the statement runs.
    Check(sqlite3_bind_text(stmt_, next_++, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  Statement& Bind(int64_t value) {
    Check(sqlite3_bind_int64(stmt_, next_++, value));
    return *this;
  }
  // true while a row is available.
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Code and message are fetched before the reset, while they still describe the failed step.
    const int ext = sqlite3_extended_errcode(db_);
    std::string message = sqlite3_errmsg(db_);
    sqlite3_reset(stmt_);
    // The low byte of an extended code is its primary code: 2067, a unique violation, & 0xFF gives
    // 19, SQLITE_CONSTRAINT.
    if ((ext & 0xFF) == SQLITE_CONSTRAINT) throw ConstraintError(message);
    throw StorageError(message);
  }
  // Steps until SQLite reports the end, so the statement finishes and, outside a transaction,
  // commits.
  void Run() {
    while (Step()) {
    }
  }
  // NULL reads as 0 here; where the difference matters, FindLogin asks for the column type through
  // Raw.
  int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  sqlite3_stmt* Raw() const { return stmt_; }
  // NULL becomes an empty string. The length is asked for after the text, since fetching the text
  // may convert the value; using it keeps embedded zero bytes.
  std::string Text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string();
  }

  // Derives from StorageError so general handlers still catch it. WriteAccountsTogether catches it
  // apart, because a violated constraint undoes one statement and leaves the transaction open.
  class ConstraintError : public StorageError {
   public:
    using StorageError::StorageError;
  };

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) throw StorageError(std::string("bind: ") + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  // SQLite numbers parameters from 1, and the order of the Bind calls must follow the question
  // marks in the SQL.
  int next_ = 1;
};

namespace {

int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Stored integers are 64-bit while ids and scores are int32_t in the program: 3000000000 is
// returned as 2147483647 instead of wrapping to a negative number.
int32_t ClampInt32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Each step lifts the schema by one version: its SQL, then, where a step
// needs them, the name keys computed again by this program.
struct Migration {
  const char* sql;
  // Set where the SQL alone cannot finish the step because the keys come from NameKey.
  bool rekeyNames;
};

// The index is the version a step starts from, so the order is fixed and a new step goes at the
// end. A file runs only the steps from its own version on, so changing an old entry would not
// reach files that are already past it.
const Migration kMigrations[] = {
    // 0 -> 1
    {"CREATE TABLE accounts("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  guid_hash TEXT NOT NULL UNIQUE,"
    "  name TEXT NOT NULL,"
    "  name_key TEXT NOT NULL UNIQUE,"
    "  exp INTEGER NOT NULL DEFAULT 0,"
    "  created INTEGER NOT NULL);"
    "CREATE INDEX accounts_by_exp ON accounts(exp DESC, id);"
    "CREATE TABLE mode_results("
    "  account_id INTEGER NOT NULL REFERENCES accounts(id),"
    "  mode INTEGER NOT NULL,"
    "  plays INTEGER NOT NULL DEFAULT 0,"
    "  wins INTEGER NOT NULL DEFAULT 0,"
    "  kills INTEGER NOT NULL DEFAULT 0,"
    "  PRIMARY KEY(account_id, mode));"
    "CREATE INDEX mode_results_by_rank ON mode_results(mode, wins DESC, kills DESC, account_id);"
    "CREATE TABLE chat_reports("
    "  id INTEGER PRIMARY KEY,"
    "  reporter_id INTEGER NOT NULL REFERENCES accounts(id),"
    "  reported_name TEXT NOT NULL,"
    "  reported_key TEXT NOT NULL,"
    "  created INTEGER NOT NULL,"
    "  UNIQUE(reporter_id, reported_key));",
     false},
    // 1 -> 2: names are compared in a new folded form. Older files may hold
    // names that are twins in that form; both stay, so the key is no longer
    // unique in the table and the writes refuse a taken key themselves.
    {"CREATE TABLE accounts_new("
     "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
     "  guid_hash TEXT NOT NULL UNIQUE,"
     "  name TEXT NOT NULL,"
     "  name_key TEXT NOT NULL,"
     "  exp INTEGER NOT NULL DEFAULT 0,"
     "  created INTEGER NOT NULL);"
     "INSERT INTO accounts_new(id, guid_hash, name, name_key, exp, created)"
     "  SELECT id, guid_hash, name, name_key, exp, created FROM accounts;"
     // Ids of removed accounts are never handed out again.
     "DELETE FROM sqlite_sequence WHERE name = 'accounts_new';"
     "INSERT INTO sqlite_sequence(name, seq)"
     "  SELECT 'accounts_new', seq FROM sqlite_sequence WHERE name = 'accounts';"
     "DROP TABLE accounts;"
     "ALTER TABLE accounts_new RENAME TO accounts;"
     "CREATE INDEX accounts_by_exp ON accounts(exp DESC, id);"
     "CREATE INDEX accounts_by_name_key ON accounts(name_key, id);",
     true},
    // 2 -> 3: moderation. What holds now per account, and every action taken.
    {"CREATE TABLE sanctions("
     "  account_id INTEGER PRIMARY KEY REFERENCES accounts(id),"
     "  muted_until INTEGER NOT NULL DEFAULT 0,"
     "  mute_reason TEXT NOT NULL DEFAULT '',"
     "  banned_until INTEGER NOT NULL DEFAULT 0,"
     "  ban_reason TEXT NOT NULL DEFAULT '',"
     "  name_locked INTEGER NOT NULL DEFAULT 0);"
     "CREATE TABLE moderation_log("
     "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
     "  created INTEGER NOT NULL,"
     "  action TEXT NOT NULL,"
     "  account_id INTEGER NOT NULL,"
     "  name TEXT NOT NULL,"
     "  until INTEGER NOT NULL DEFAULT 0,"
     "  reason TEXT NOT NULL DEFAULT '',"
     "  detail TEXT NOT NULL DEFAULT '');"
     "CREATE INDEX chat_reports_by_key ON chat_reports(reported_key, created);",
     false},
};
// Adding a step without raising kSchemaVersion, or the other way round, does not compile.
static_assert(std::size(kMigrations) == SqliteStorage::kSchemaVersion);

}  // namespace

// Opens the file, brings its schema up to date and starts the checkpoints, in that order. When a
// constructor throws, the destructor does not run, so each failure path here releases what was
// opened.
SqliteStorage::SqliteStorage(const std::filesystem::path& file) {
  if (file.has_parent_path()) {
    const std::error_code ec = Data::CreatePrivateDirectories(file.parent_path());
    if (ec) throw StorageError("cannot create " + file.parent_path().string() + ": " + ec.message());
  }
  // A database made now holds nothing yet: its schema is written without
  // waiting for the disk, so a first start does not sit on half a dozen
  // syncs. A power cut in those milliseconds can at worst leave a file that
  // is not a database, which opening then reports; no stored data can be
  // lost, and everything written after the schema has the usual guarantees.
  std::error_code sizeError;
  // Must be read before CreatePrivateDatabase is called. A missing file gives an error and so
  // counts as fresh, as does \":memory:\" when no file has that name.
  const bool fresh = std::filesystem::file_size(file, sizeError) == 0 || sizeError;
  // Accounts and reports (who reported whom): owner-only, whatever the umask.
  if (file != ":memory:") Data::CreatePrivateDatabase(file);
  // NOMUTEX leaves out SQLite's own lock on the connection, so two threads must not use db_ at
  // once; the checkpoint thread has its own connection for that reason.
  const int rc = sqlite3_open_v2(file.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    // A failed open normally still returns a handle, which carries the message and has to be
    // closed; it is null only when memory ran out.
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw StorageError("cannot open " + file.string() + ": " + message);
  }
  try {
    sqlite3_busy_timeout(db_, 2000);
    if (fresh) Exec("PRAGMA synchronous=OFF");
    Exec("PRAGMA journal_mode=WAL");
    // An existing file holds data, so its migration already runs with NORMAL.
    if (!fresh) Exec("PRAGMA synchronous=NORMAL");
    Migrate();
    if (fresh) Exec("PRAGMA synchronous=NORMAL");
    Exec("PRAGMA foreign_keys=ON");
    // A second connection to \":memory:\" would open another, empty database.
    if (file != ":memory:") StartCheckpoints(file);
  } catch (...) {
    StopCheckpoints();
    // Statements go before the connection, since sqlite3_close refuses to close while any are
    // left.
    statements_.clear();
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

SqliteStorage::~SqliteStorage() {
  StopCheckpoints();
  statements_.clear();
  if (db_) sqlite3_close(db_);
}

namespace {
// As SQLite's own automatic checkpoint.
constexpr int kCheckpointPages = 1000;
}  // namespace

// Moves checkpoints off the writing thread. Both failure paths return before the automatic
// checkpoint is turned off, so the log is still copied back without the thread.
void SqliteStorage::StartCheckpoints(const std::filesystem::path& file) {
  if (sqlite3_open_v2(file.c_str(), &checkpointDb_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    // Without it the writes checkpoint as SQLite does by itself.
    spdlog::warn("database: no connection for checkpoints ({}); writes make them",
                 checkpointDb_ ? sqlite3_errmsg(checkpointDb_) : "out of memory");
    sqlite3_close(checkpointDb_);
    checkpointDb_ = nullptr;
    return;
  }
  // A connection knows the file is in WAL mode only once it has read it.
  if (sqlite3_exec(checkpointDb_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
    spdlog::warn("database: no connection for checkpoints ({}); writes make them", sqlite3_errmsg(checkpointDb_));
    sqlite3_close(checkpointDb_);
    checkpointDb_ = nullptr;
    return;
  }
  // The order matters: SQLite's automatic checkpoint is itself a commit hook, so calling this
  // after sqlite3_wal_hook would remove the hook just installed.
  sqlite3_wal_autocheckpoint(db_, 0);
  sqlite3_wal_hook(db_, &SqliteStorage::OnWalCommit, this);
  checkpointer_ = std::thread([this] { RunCheckpoints(); });
}

// Works whether or not the thread was started, and a second call finds nothing left to do.
// stopping_ is never cleared, so checkpoints cannot be started again on this object.
void SqliteStorage::StopCheckpoints() {
  if (checkpointer_.joinable()) {
    {
      std::lock_guard lock(checkpointMutex_);
      // Set under the mutex so the wake-up cannot fall between the thread's test of the flag and
      // its sleep.
      stopping_ = true;
    }
    checkpointWake_.notify_one();
    // The thread may be in the middle of a checkpoint, so its connection is closed only after the
    // join.
    checkpointer_.join();
  }
  if (checkpointDb_) sqlite3_close(checkpointDb_);
  checkpointDb_ = nullptr;
  // The last connection to close checkpoints what is left.
  if (db_) sqlite3_wal_hook(db_, nullptr, nullptr);
}

// SQLite calls this on the committing thread after a commit in WAL mode, with the number of pages
// now in the log. It only raises a flag, so the commit does not wait for the copying. At 4096
// bytes a page, 1000 pages are about 4 MB.
int SqliteStorage::OnWalCommit(void* self, sqlite3*, const char*, int pages) {
  auto* storage = static_cast<SqliteStorage*>(self);
  if (pages >= kCheckpointPages) {
    {
      std::lock_guard lock(storage->checkpointMutex_);
      storage->checkpointDue_ = true;
    }
    storage->checkpointWake_.notify_one();
  }
  // Any other value would be reported as an error of the statement that committed.
  return SQLITE_OK;
}

// Sleeps until a commit finds the log long enough or the storage closes. The lock is given up
// during the checkpoint, otherwise OnWalCommit would hold up the writer.
void SqliteStorage::RunCheckpoints() {
  std::unique_lock lock(checkpointMutex_);
  while (true) {
    checkpointWake_.wait(lock, [&] { return checkpointDue_ || stopping_; });
    // Stopping wins over a checkpoint that is due.
    if (stopping_) return;
    // Cleared before the work, so a commit that raises the flag meanwhile causes another round.
    checkpointDue_ = false;
    lock.unlock();
    // Passive: it copies what no reader still needs and never waits for
    // the writer, which goes on appending meanwhile.
    const int rc = sqlite3_wal_checkpoint_v2(checkpointDb_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    // Busy is no failure here: the log stays long, and the next commit past the limit asks again.
    if (rc != SQLITE_OK && rc != SQLITE_BUSY)
      spdlog::warn("database: checkpoint failed: {}", sqlite3_errmsg(checkpointDb_));
    lock.lock();
  }
}

// Runs several statements separated by semicolons, which the migrations need and a prepared
// Statement would not do. The message is copied before its buffer is freed.
void SqliteStorage::Exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string message = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    throw StorageError(message);
  }
}

// The schema version lives in the file's user_version, which is 0 in a new file. A file at version
// 1 runs entries 1 and 2 and ends at 3, each in its own transaction, so a failure keeps the steps
// already finished.
void SqliteStorage::Migrate() {
  auto& version = Prepare("PRAGMA user_version");
  version.Start();
  int64_t current = version.Step() ? version.Int(0) : 0;
  version.Start();
  // An older program could misread tables it does not know, so it refuses the file before writing
  // anything to the schema.
  if (current > kSchemaVersion)
    throw StorageError("database schema " + std::to_string(current) +
                       " is newer than this server (" + std::to_string(kSchemaVersion) + ")");
  for (; current < kSchemaVersion; ++current) {
    Exec("BEGIN IMMEDIATE");
    try {
      const auto& step = kMigrations[current];
      Exec(step.sql);
      if (step.rekeyNames) RekeyNames();
      Exec(("PRAGMA user_version=" + std::to_string(current + 1)).c_str());
      Exec("COMMIT");
    } catch (...) {
      // Called directly and not through Exec: SQLite may have ended the transaction already, and
      // an error from the rollback must not replace the one being rethrown.
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }
}

// Computes the stored keys again with NameKey, inside Migrate's transaction. Its statements are
// local and not cached, so they are finalized at the end of each block and no read is open at the
// commit.
void SqliteStorage::RekeyNames() {
  int64_t twins = 0;
  {
    Statement read(db_, "SELECT id, name FROM accounts ORDER BY id");
    Statement write(db_, "UPDATE accounts SET name_key = ? WHERE id = ?");
    Statement taken(db_, "SELECT 1 FROM accounts WHERE name_key = ? AND id < ?");
    read.Start();
    while (read.Step()) {
      const int64_t id = read.Int(0);
      const std::string key = NameKey(read.Text(1));
      write.Start().Bind(key).Bind(id).Run();
      // Rows are rekeyed in id order, so an older twin already has its key.
      taken.Start().Bind(key).Bind(id);
      if (taken.Step()) ++twins;
    }
  }
  // One reporter counts once per name; reports of twins now made one are
  // merged into the oldest.
  int64_t merged = 0;
  {
    Statement read(db_, "SELECT id, reported_name FROM chat_reports ORDER BY id");
    // OR IGNORE leaves the row as it was when the same reporter already has a report under the new
    // key.
    Statement write(db_, "UPDATE OR IGNORE chat_reports SET reported_key = ? WHERE id = ?");
    Statement drop(db_, "DELETE FROM chat_reports WHERE id = ?");
    read.Start();
    while (read.Step()) {
      const int64_t id = read.Int(0);
      write.Start().Bind(NameKey(read.Text(1))).Bind(id).Run();
      // SQLite counts a matched row as changed even if its value stays the same, so 0 means the
      // update was ignored. If reporter 7 reported two spellings that now share a key, one of the
      // two rows is deleted here.
      if (sqlite3_changes(db_) == 0) {
        drop.Start().Bind(id).Run();
        ++merged;
      }
    }
  }
  if (twins > 0)
    spdlog::warn("database: {} account names are twins of older ones in the new name form; "
                 "they stay, new twins are refused", twins);
  if (merged > 0) spdlog::info("database: {} duplicate chat reports merged", merged);
}

// Compiles a statement on first use and returns the cached one afterwards. The map holds pointers,
// so references stay valid as it grows. Callers using the same SQL share one cursor: starting it
// again ends a read still in progress.
SqliteStorage::Statement& SqliteStorage::Prepare(const char* sql) {
  auto it = statements_.find(sql);
  if (it == statements_.end()) it = statements_.emplace(sql, std::make_unique<Statement>(db_, sql)).first;
  return *it->second;
}

// The columns are copied before the final Start, which ends the read and makes them invalid.
// Without a row, Step has already reached the end and no reset is needed.
std::optional<Account> SqliteStorage::FindAccountByGuidHash(std::string_view guidHash) {
  auto& st = Prepare("SELECT id, name, exp FROM accounts WHERE guid_hash = ?");
  st.Start().Bind(guidHash);
  if (!st.Step()) return std::nullopt;
  Account a{ClampInt32(st.Int(0)), st.Text(1), ClampInt32(st.Int(2))};
  st.Start();
  return a;
}

std::optional<Account> SqliteStorage::FindAccountById(int32_t id) {
  auto& st = Prepare("SELECT id, name, exp FROM accounts WHERE id = ?");
  st.Start().Bind(int64_t{id});
  if (!st.Step()) return std::nullopt;
  Account a{ClampInt32(st.Int(0)), st.Text(1), ClampInt32(st.Int(2))};
  st.Start();
  return a;
}

// Since schema 2 several accounts may share a key; the one with the lowest id, the oldest, answers
// for it.
std::optional<int32_t> SqliteStorage::FindAccountIdByNameKey(std::string_view nameKey) {
  auto& st = Prepare("SELECT id FROM accounts WHERE name_key = ? ORDER BY id LIMIT 1");
  st.Start().Bind(nameKey);
  if (!st.Step()) return std::nullopt;
  const auto id = ClampInt32(st.Int(0));
  st.Start();
  return id;
}

std::optional<LoginRecord> SqliteStorage::FindLogin(std::string_view guidHash) {
  // One statement is one read transaction: its locks are taken once.
  auto& st = Prepare(
      "SELECT a.id, a.name, a.exp, s.account_id, s.muted_until, s.mute_reason, s.banned_until, s.ban_reason, "
      "s.name_locked FROM accounts a LEFT JOIN sanctions s ON s.account_id = a.id WHERE a.guid_hash = ?");
  st.Start().Bind(guidHash);
  if (!st.Step()) return std::nullopt;
  LoginRecord r{{ClampInt32(st.Int(0)), st.Text(1), ClampInt32(st.Int(2))}, std::nullopt};
  // The sanction's account_id is a primary key and so never NULL in a real row; NULL here means
  // that the join found none. Int would show that as 0.
  if (sqlite3_column_type(st.Raw(), 3) != SQLITE_NULL)
    r.sanction = Sanction{ClampInt32(st.Int(3)), st.Int(4), st.Text(5), st.Int(6), st.Text(7), st.Int(8) != 0};
  st.Start();
  return r;
}

// Tests the name and inserts in one statement, so no other writer can take the key in between. A
// taken key gives an empty result, while a guid_hash that already exists violates its constraint
// and throws.
std::optional<Account> SqliteStorage::CreateAccount(std::string_view guidHash,
                                                    std::string_view name,
                                                    std::string_view nameKey) {
  auto& st = Prepare(
      "INSERT INTO accounts(guid_hash, name, name_key, exp, created) SELECT ?, ?, ?, 0, ? "
      "WHERE NOT EXISTS (SELECT 1 FROM accounts WHERE name_key = ?)");
  st.Start().Bind(guidHash).Bind(name).Bind(nameKey).Bind(UnixNow()).Bind(nameKey);
  st.Run();
  // No row was inserted because the WHERE found the key in use. This has to be tested first, since
  // the last rowid would still be that of an earlier insert.
  if (sqlite3_changes(db_) == 0) return std::nullopt;
  const auto id = sqlite3_last_insert_rowid(db_);
  if (id <= 0 || id > std::numeric_limits<int32_t>::max())
    throw StorageError("account id out of range");
  return Account{static_cast<int32_t>(id), std::string(name), 0};
}

// The account's own row is left out of the test, so a new spelling with the same key is allowed.
// The result is false both when another account has the key and when no account has this id.
bool SqliteStorage::RenameAccount(int32_t id, std::string_view name, std::string_view nameKey) {
  auto& st = Prepare(
      "UPDATE accounts SET name = ?, name_key = ? WHERE id = ? AND NOT EXISTS "
      "(SELECT 1 FROM accounts WHERE name_key = ? AND id <> ?)");
  st.Start().Bind(name).Bind(nameKey).Bind(int64_t{id}).Bind(nameKey).Bind(int64_t{id});
  st.Run();
  return sqlite3_changes(db_) > 0;
}

// Looks at the connection's latest error, so it must be asked before anything else runs on db_.
// The mask drops the extended part of the code.
bool SqliteStorage::LastFailureLocked() const {
  const int code = sqlite3_errcode(db_) & 0xFF;
  return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

// Does a single create or rename, either inside the caller's transaction or as its own. Only a
// create fills in the account; a refused name is an outcome, while database errors are thrown.
AccountWriteResult SqliteStorage::WriteAccount(const AccountWrite& write) {
  AccountWriteResult r;
  if (write.kind == AccountWrite::Kind::Create) {
    const auto account = CreateAccount(write.guidHash, write.name, write.nameKey);
    r.outcome = account ? AccountWriteResult::Outcome::Stored : AccountWriteResult::Outcome::NameTaken;
    if (account) r.account = *account;
  } else {
    r.outcome = RenameAccount(write.accountId, write.name, write.nameKey) ? AccountWriteResult::Outcome::Stored
                                                                          : AccountWriteResult::Outcome::NameTaken;
  }
  return r;
}

// True means results are final, even if they are all failures; false means nothing was kept and
// the caller has to write them singly. results must already be as long as writes.
bool SqliteStorage::WriteAccountsTogether(const std::vector<AccountWrite>& writes,
                                          std::vector<AccountWriteResult>& results) {
  try {
    Exec("BEGIN IMMEDIATE");
  } catch (const StorageError& e) {
    // When the lock could not be had, each write alone would wait the full timeout again, so all
    // of them fail now.
    if (!LastFailureLocked()) return false;
    for (auto& r : results) r = AccountWriteResult::Failure(e.what());
    return true;
  }
  try {
    for (std::size_t i = 0; i < writes.size(); ++i) {
      try {
        results[i] = WriteAccount(writes[i]);
      } catch (const Statement::ConstraintError& e) {
        // Only that statement was undone; the transaction goes on.
        results[i] = AccountWriteResult::Failure(e.what());
      }
    }
    Exec("COMMIT");
    return true;
  } catch (const StorageError&) {
    // A full disk or an I/O error may have undone part of the transaction:
    // drop all of it, and each write is tried on its own.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
}

// Returns one result per write, in the same order, and turns storage errors into failures instead
// of throwing. A single write skips the shared transaction, as it would gain nothing.
std::vector<AccountWriteResult> SqliteStorage::WriteAccounts(const std::vector<AccountWrite>& writes) {
  std::vector<AccountWriteResult> results(writes.size());
  // One transaction spares each write its own commit: the WAL frames, the
  // locks and the checkpoints that come with one.
  if (writes.size() > 1 && WriteAccountsTogether(writes, results)) return results;
  std::string locked;
  for (std::size_t i = 0; i < writes.size(); ++i) {
    // After one write has met a lock, the rest get the same failure unattempted. Ten writes would
    // otherwise wait up to 2 seconds each, 20 in all.
    if (!locked.empty()) {
      results[i] = AccountWriteResult::Failure(locked);
      continue;
    }
    try {
      results[i] = WriteAccount(writes[i]);
    } catch (const StorageError& e) {
      results[i] = AccountWriteResult::Failure(e.what());
      if (LastFailureLocked()) locked = e.what();
    }
  }
  return results;
}

// Stores a match for all its players or for none. A record with an unknown account updates no exp,
// then breaks the foreign key of mode_results, and the whole match is rolled back.
void SqliteStorage::RecordMatch(const std::vector<MatchRecord>& records) {
  if (records.empty()) return;
  Exec("BEGIN IMMEDIATE");
  try {
    // Exp stays within 0 and the int32_t maximum: 30 with a change of -50 becomes 0, and
    // 2147483600 plus 100 becomes 2147483647.
    auto& exp = Prepare(
        "UPDATE accounts SET exp = min(max(exp + ?, 0), 2147483647) WHERE id = ?");
    // The first match in a mode inserts the row; later ones add to it. A row with 4 plays and 1
    // win becomes 5 and 2 after another win.
    auto& result = Prepare(
        "INSERT INTO mode_results(account_id, mode, plays, wins, kills) VALUES(?, ?, 1, ?, ?) "
        "ON CONFLICT(account_id, mode) DO UPDATE SET plays = plays + 1, "
        "wins = min(wins + excluded.wins, 2147483647), "
        "kills = min(kills + excluded.kills, 2147483647)");
    for (const auto& r : records) {
      exp.Start().Bind(int64_t{r.exp}).Bind(int64_t{r.accountId}).Run();
      // A win counts as 1, and negative kills are stored as 0, so the totals never go down.
      result.Start()
          .Bind(int64_t{r.accountId})
          .Bind(int64_t{static_cast<int32_t>(r.mode)})
          .Bind(int64_t{r.win ? 1 : 0})
          .Bind(int64_t{r.kills > 0 ? r.kills : 0})
          .Run();
    }
    Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// The sort order matches the index mode_results_by_rank, so the best rows can be read without
// sorting the table. The account id breaks ties, which keeps the order the same between calls.
std::vector<ModeRankingRow> SqliteStorage::TopByMode(GameStruct::GameMode mode, int limit) {
  auto& st = Prepare(
      "SELECT a.name, r.wins, r.kills FROM mode_results r JOIN accounts a ON a.id = r.account_id "
      "WHERE r.mode = ? ORDER BY r.wins DESC, r.kills DESC, r.account_id LIMIT ?");
  st.Start().Bind(int64_t{static_cast<int32_t>(mode)}).Bind(int64_t{limit});
  std::vector<ModeRankingRow> rows;
  while (st.Step()) rows.push_back({st.Text(0), ClampInt32(st.Int(1)), ClampInt32(st.Int(2))});
  return rows;
}

// Served in the same way by accounts_by_exp; with equal exp the older account comes first.
std::vector<ExpRankingRow> SqliteStorage::TopByExp(int limit) {
  auto& st = Prepare("SELECT name, exp FROM accounts ORDER BY exp DESC, id LIMIT ?");
  st.Start().Bind(int64_t{limit});
  std::vector<ExpRankingRow> rows;
  while (st.Step()) rows.push_back({st.Text(0), ClampInt32(st.Int(1))});
  return rows;
}

// False means this reporter had already reported that key; the first report keeps its time and
// spelling.
bool SqliteStorage::AddReport(const ChatReport& report) {
  auto& st = Prepare(
      "INSERT INTO chat_reports(reporter_id, reported_name, reported_key, created) "
      "VALUES(?, ?, ?, ?) ON CONFLICT(reporter_id, reported_key) DO NOTHING");
  st.Start()
      .Bind(int64_t{report.reporterId})
      .Bind(report.reportedName)
      .Bind(report.reportedKey)
      .Bind(report.unixTime);
  st.Run();
  return sqlite3_changes(db_) > 0;
}

// Since a reporter has at most one row per key, this is also the number of different reporters.
int64_t SqliteStorage::CountReports(std::string_view reportedKey) {
  auto& st = Prepare("SELECT count(*) FROM chat_reports WHERE reported_key = ?");
  st.Start().Bind(reportedKey);
  const int64_t n = st.Step() ? st.Int(0) : 0;
  st.Start();
  return n;
}

// Ranks the keys first, then fetches the reports of each. Equal counts are ordered by the latest
// report, then by key.
std::vector<ReportedAccount> SqliteStorage::MostReported(int limit) {
  std::vector<ReportedAccount> out;
  {
    auto& st = Prepare(
        "SELECT reported_key, count(*) AS n, max(created) AS latest FROM chat_reports "
        "GROUP BY reported_key ORDER BY n DESC, latest DESC, reported_key LIMIT ?");
    st.Start().Bind(int64_t{limit});
    while (st.Step()) {
      ReportedAccount a;
      a.reportedKey = st.Text(0);
      a.count = st.Int(1);
      out.push_back(std::move(a));
    }
  }
  // The left join keeps reports whose reporter has no account row and gives them an empty reporter
  // name.
  auto& reports = Prepare(
      "SELECT r.reported_name, coalesce(a.name, ''), r.created FROM chat_reports r "
      "LEFT JOIN accounts a ON a.id = r.reporter_id WHERE r.reported_key = ? "
      "ORDER BY r.created DESC, r.id DESC");
  for (auto& a : out) {
    reports.Start().Bind(a.reportedKey);
    while (reports.Step()) {
      // Reports come newest first, so the name shown is the most recent spelling.
      if (a.name.empty()) a.name = reports.Text(0);
      a.reports.push_back({reports.Text(1), reports.Int(2)});
    }
    // Stays empty when no account has the key now, for instance after a rename.
    a.accountId = FindAccountIdByNameKey(a.reportedKey);
  }
  return out;
}

// Changes the account's sanction and logs the action in one transaction, so neither is stored
// without the other. It returns false only for a rename to a taken name, and throws for an unknown
// account or a database error.
bool SqliteStorage::Moderate(const ModerationAction& action) {
  // Read before any change, so the log entry of a rename has the old name in name and the new one
  // in detail.
  const auto account = FindAccountById(action.accountId);
  if (!account) throw StorageError("no account " + std::to_string(action.accountId));
  Exec("BEGIN IMMEDIATE");
  try {
    // Makes sure that there is a row, because the updates below would otherwise match nothing.
    // Existing values are kept, so a mute does not disturb a ban.
    auto& ensure = Prepare("INSERT INTO sanctions(account_id) VALUES(?) ON CONFLICT(account_id) DO NOTHING");
    ensure.Start().Bind(int64_t{action.accountId}).Run();
    const char* name = "";
    std::string detail;
    switch (action.kind) {
      case ModerationKind::Mute:
        name = "mute";
        Prepare("UPDATE sanctions SET muted_until = ?, mute_reason = ? WHERE account_id = ?")
            .Start().Bind(action.until).Bind(action.reason).Bind(int64_t{action.accountId}).Run();
        break;
      case ModerationKind::Unmute:
        name = "unmute";
        Prepare("UPDATE sanctions SET muted_until = 0, mute_reason = '' WHERE account_id = ?")
            .Start().Bind(int64_t{action.accountId}).Run();
        break;
      case ModerationKind::Ban:
        name = "ban";
        Prepare("UPDATE sanctions SET banned_until = ?, ban_reason = ? WHERE account_id = ?")
            .Start().Bind(action.until).Bind(action.reason).Bind(int64_t{action.accountId}).Run();
        break;
      case ModerationKind::Unban:
        name = "unban";
        Prepare("UPDATE sanctions SET banned_until = 0, ban_reason = '' WHERE account_id = ?")
            .Start().Bind(int64_t{action.accountId}).Run();
        break;
      case ModerationKind::Rename:
        name = "rename";
        detail = action.newName;
        if (!RenameAccount(action.accountId, action.newName, action.newNameKey)) {
          // Also takes back the sanctions row that may have been inserted above, and leaves no log
          // entry.
          Exec("ROLLBACK");
          return false;
        }
        // A rename by a moderator locks the name as well; none of the actions here clears that
        // again.
        Prepare("UPDATE sanctions SET name_locked = 1 WHERE account_id = ?")
            .Start().Bind(int64_t{action.accountId}).Run();
        break;
    }
    // This insert raises the id that ModerationVersion reports, and ServerOps::Poll reloads the
    // sanctions only when that moves, so a change without a log row would go unnoticed. A unixTime
    // of 0 means now, and until is kept only for mutes and bans.
    Prepare("INSERT INTO moderation_log(created, action, account_id, name, until, reason, detail) "
            "VALUES(?, ?, ?, ?, ?, ?, ?)")
        .Start()
        .Bind(action.unixTime ? action.unixTime : UnixNow())
        .Bind(std::string_view(name))
        .Bind(int64_t{action.accountId})
        .Bind(account->name)
        .Bind(action.kind == ModerationKind::Mute || action.kind == ModerationKind::Ban ? action.until : 0)
        .Bind(action.reason)
        .Bind(detail)
        .Run();
    Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return true;
}

namespace {
// Both readers below take the columns by position, from account_id at 0 to name_locked at 5, so a
// change in this order must be made there too.
constexpr const char* kSanctionColumns =
    "account_id, muted_until, mute_reason, banned_until, ban_reason, name_locked";
}

// Returns the row as stored, even when its times have passed, so the caller has to compare them
// with the clock.
std::optional<Sanction> SqliteStorage::SanctionOf(int32_t accountId) {
  static const std::string sql = std::string("SELECT ") + kSanctionColumns + " FROM sanctions WHERE account_id = ?";
  auto& st = Prepare(sql.c_str());
  st.Start().Bind(int64_t{accountId});
  if (!st.Step()) return std::nullopt;
  Sanction s{ClampInt32(st.Int(0)), st.Int(1), st.Text(2), st.Int(3), st.Text(4), st.Int(5) != 0};
  st.Start();
  return s;
}

// Lists the sanctions in force at now. An end time equal to now is over: muted_until 1000 no
// longer counts at 1000. A row chosen for its ban or name lock still carries its old mute time.
std::vector<Sanction> SqliteStorage::Sanctions(int64_t now) {
  static const std::string sql = std::string("SELECT ") + kSanctionColumns +
                                 " FROM sanctions WHERE muted_until > ? OR banned_until > ? OR name_locked <> 0"
                                 " ORDER BY account_id";
  auto& st = Prepare(sql.c_str());
  st.Start().Bind(now).Bind(now);
  std::vector<Sanction> out;
  while (st.Step())
    out.push_back({ClampInt32(st.Int(0)), st.Int(1), st.Text(2), st.Int(3), st.Text(4), st.Int(5) != 0});
  return out;
}

// Log ids only grow and are not reused, so a different value means new entries. An empty log gives
// 0.
int64_t SqliteStorage::ModerationVersion() {
  auto& st = Prepare("SELECT coalesce(max(id), 0) FROM moderation_log");
  st.Start();
  const int64_t v = st.Step() ? st.Int(0) : 0;
  st.Start();
  return v;
}

// Sorted by id and not by created, since an action may bring its own time; the ids follow the
// order of writing.
std::vector<ModerationEntry> SqliteStorage::ModerationLog(int limit) {
  auto& st = Prepare(
      "SELECT id, created, action, account_id, name, until, reason, detail FROM moderation_log "
      "ORDER BY id DESC LIMIT ?");
  st.Start().Bind(int64_t{limit});
  std::vector<ModerationEntry> out;
  while (st.Step())
    out.push_back({st.Int(0), st.Int(1), st.Text(2), ClampInt32(st.Int(3)), st.Text(4), st.Int(5), st.Text(6),
                   st.Text(7)});
  return out;
}

}  // namespace RedzoneServer
