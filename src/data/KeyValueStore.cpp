/*
 * Keeps typed values by key in one SQLite table, kv, where each row holds a key, a kind number and
 * a value. Construction tries the file first and falls back to a database in memory, filled from
 * the file if it can still be read. After that, getters go through Read, which checks the kind and
 * copies the value out, and setters go through one of three Write methods, which replace the whole
 * row. Failed reads are logged or simply come back empty, while failed writes throw StoreError.
 * Getters and setters share one connection and its cached statements, which have to be finalized
 * before the connection closes.
 */
#include "data/KeyValueStore.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "data/PrivateFiles.h"
#include "data/Record.h"

namespace Data {

namespace {

// One prepared statement, finalized on every path.
class Statement {
 public:
  // A statement that fails to compile is left null, so callers test the object before stepping it.
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  explicit operator bool() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }
  void BindText(int index, std::string_view text) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Resets a cached statement on every path, so the next use starts clean.
class Reuse {
 public:
  // Borrows the statement: cached_ keeps ownership and Close finalizes it. Only one Reuse may hold
  // a given statement at a time, since the first to end would reset it under the other.
  explicit Reuse(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~Reuse() {
    if (!stmt_) return;
    // A SELECT left standing on its row would keep its read transaction open, and SQLite refuses
    // new bindings on a statement that has been stepped but not reset.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  Reuse(const Reuse&) = delete;
  Reuse& operator=(const Reuse&) = delete;

  explicit operator bool() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }
  void BindText(int index, std::string_view text) {
    // The length is passed because a string_view need not end in a null byte. SQLITE_TRANSIENT
    // makes SQLite copy the bytes, so the view may die before the statement is stepped.
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }

 private:
  sqlite3_stmt* stmt_;
};

// Result codes that say the file itself is not a store of ours; anything
// else (busy, permissions, I/O) must not get a good file moved away.
bool MeansNotAStore(int code) {
  // Extended codes keep the primary code in their low byte: SQLITE_CORRUPT_VTAB is 267, and 267 &
  // 0xff is 11, SQLITE_CORRUPT.
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_SCHEMA;
}

}  // namespace

// One value as SQLite stored it. The type says which of the other fields was filled; for NULL or a
// blob none is, and they keep their defaults.
struct KeyValueStore::Raw {
  int type = SQLITE_NULL;
  int64_t integer = 0;
  double real = 0;
  std::string text;
};

std::filesystem::path KeyValueStore::DefaultPath() {
  std::filesystem::path base;
  // An empty or relative XDG_DATA_HOME counts as unset. With "data" there and HOME=/home/u, the
  // result is /home/u/.local/share/redzone/save.db.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    base = ".";
  }
  return base / "redzone" / "save.db";
}

KeyValueStore::KeyValueStore(std::filesystem::path file) : path_(std::move(file)) {
  // A bare name such as "save.db" has no parent path, so there is no folder to create.
  if (path_.has_parent_path()) CreatePrivateDirectories(path_.parent_path());
  if (Open(path_)) return;
  OpenInMemory();
}

KeyValueStore::~KeyValueStore() { Close(); }

void KeyValueStore::Close() {
  // Statements go before the connection, because sqlite3_close_v2 keeps a connection alive until
  // its last statement is finalized. Nulling each slot makes Cached compile again for the next
  // connection; slots never used are null already, which sqlite3_finalize accepts.
  for (sqlite3_stmt*& stmt : cached_) {
    sqlite3_finalize(stmt);
    stmt = nullptr;
  }
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

// The store asks the same few questions again and again (a profile is a dozen
// keys): each is compiled once per connection.
sqlite3_stmt* KeyValueStore::Cached(Query query) const {
  // Indexed by the value of Query, so the order here must match Has, Read, Write in the enum.
  static constexpr const char* kSql[] = {
      "SELECT 1 FROM kv WHERE key = ?1",
      "SELECT kind, value FROM kv WHERE key = ?1",
      "INSERT OR REPLACE INTO kv(key, kind, value) VALUES(?1, ?2, ?3)",
  };
  // A reference to the slot itself, so the compiled statement stays in cached_ for later calls.
  // After a failure the slot is null and the next call tries again.
  sqlite3_stmt*& stmt = cached_[static_cast<std::size_t>(query)];
  if (!stmt && sqlite3_prepare_v3(db_, kSql[static_cast<std::size_t>(query)], -1, SQLITE_PREPARE_PERSISTENT, &stmt,
                                  nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    stmt = nullptr;
  }
  return stmt;
}

// Opens and checks the file; moves it aside and starts fresh when it is not
// a store. False when no usable file could be had at all.
bool KeyValueStore::Open(const std::filesystem::path& file) {
  // The second round runs only after the first found something that is not a store and tried to
  // move it aside. If the move failed, the same file fails again and the loop ends with false.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // A store made now holds nothing yet: it is set up without waiting for the
    // disk. Lost to a crash, it reads as no store and is started afresh;
    // every save after the set-up runs with the usual guarantees.
    std::error_code sizeError;
    // Measured before the calls below, which can create the file. A missing file gives an error
    // and an empty one gives 0; both count as fresh and skip the shape and integrity checks.
    const bool fresh = std::filesystem::file_size(file, sizeError) == 0 || sizeError;
    // The store holds the account id the client logs in with: owner-only,
    // like any credential file.
    CreatePrivateDatabase(file);
    int code = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::string why;
    if (code == SQLITE_OK) {
      sqlite3_extended_result_codes(db_, 1);
      // Waits up to two seconds for a lock held by another connection before reporting busy.
      sqlite3_busy_timeout(db_, 2000);
      char* error = nullptr;
      // Fresh, the switch to WAL goes through a journal in memory rather than
      // a file made and removed again.
      const std::string setup = std::string(fresh ? "PRAGMA synchronous=OFF;PRAGMA journal_mode=MEMORY;"
                                                  : "PRAGMA synchronous=NORMAL;") +
                                "PRAGMA journal_mode=WAL;"
                                "CREATE TABLE IF NOT EXISTS kv("
                                "  key TEXT PRIMARY KEY NOT NULL,"
                                "  kind INTEGER NOT NULL,"
                                "  value);"
                                "PRAGMA synchronous=NORMAL;";
      // Runs the statements in order and stops at the first that fails. The error text is
      // allocated by SQLite, so it is copied into why and then released with sqlite3_free.
      code = sqlite3_exec(db_, setup.c_str(), nullptr, nullptr, &error);
      if (error) {
        why = error;
        sqlite3_free(error);
      }
      if (code == SQLITE_OK && !fresh) {
        // A store from elsewhere with a table of that name but other columns.
        Statement shape(db_, "SELECT key, kind, value FROM kv LIMIT 0");
        // Compiling is enough to prove the columns exist, so the statement is never stepped.
        // SQLITE_SCHEMA is set by hand so that MeansNotAStore sends the file aside.
        if (!shape) {
          code = SQLITE_SCHEMA;
          why = sqlite3_errmsg(db_);
        }
      }
      // A file made just now holds nothing to check.
      if (code == SQLITE_OK && !fresh) {
        Statement check(db_, "PRAGMA quick_check");
        // The check answers with rows: a single "ok" for a sound file, otherwise descriptions of
        // the damage. SQLITE_ROW is therefore turned into SQLITE_OK or SQLITE_CORRUPT according to
        // the first row.
        code = check ? sqlite3_step(check.get()) : sqlite3_errcode(db_);
        if (code == SQLITE_ROW) {
          const auto* result = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
          if (result && std::string_view(result) == "ok") {
            code = SQLITE_OK;
          } else {
            code = SQLITE_CORRUPT;
            // The text belongs to the statement and is gone once check is finalized at the end of
            // this block, so it is copied here.
            why = result ? result : "integrity check failed";
          }
        } else if (why.empty()) {
          why = sqlite3_errmsg(db_);
        }
      }
    } else {
      // SQLite can fail to allocate even the handle; the message then has to come from the code
      // alone.
      why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    }
    if (code == SQLITE_OK && sqlite3_db_readonly(db_, "main") == 1) {
      // A read-only folder or file system: every save would fail.
      code = SQLITE_READONLY;
      why = "the file can only be read";
    }
    if (code == SQLITE_OK) {
      persistent_ = true;
      return true;
    }
    // A failed open usually leaves a handle too. It has to be closed before the file is renamed
    // and before the next round overwrites db_.
    Close();
    if (attempt == 0 && MeansNotAStore(code)) {
      MoveAside(why);
      continue;
    }
    spdlog::error("save store: cannot use {}: {}", file.string(), why);
    return false;
  }
  return false;
}

void KeyValueStore::MoveAside(const std::string& why) {
  std::error_code ec;
  const auto aside = MoveAsideBroken(path_, &ec);
  if (!aside) {
    spdlog::error("save store: {} is not a usable store ({}) and could not be moved aside: {}",
                  path_.string(), why, ec.message());
    return;
  }
  spdlog::warn("save store: {} is not a usable store ({}); moved it to {} and started a fresh profile",
               path_.string(), why, aside->string());
}

void KeyValueStore::OpenInMemory() {
  persistent_ = false;
  // The table must exist before CopyReadableFile inserts into it. A failure here leaves nothing to
  // fall back on, so Fail throws out of the constructor.
  if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK ||
      sqlite3_exec(db_, "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)",
                   nullptr, nullptr, nullptr) != SQLITE_OK) {
    Fail("cannot create an in-memory store");
  }
  const bool copied = CopyReadableFile();
  spdlog::error("save store: keeping the profile in memory only ({}); it will not survive this run",
                copied ? "starting from the saved one" : "starting fresh");
}

// A store that can still be read (a read-only folder, say) gives the run its
// saved profile; nothing is ever written back.
bool KeyValueStore::CopyReadableFile() {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path_, ec)) return false;
  std::string uri = "file:";
  // In a URI, '%', '?' and '#' have meanings of their own, so they are escaped along with spaces,
  // control bytes and non-ASCII bytes: "my save#1.db" becomes "my%20save%231.db". The unsigned
  // type makes bytes from 0x80 up compare as large values rather than negative ones.
  for (unsigned char c : path_.string()) {
    if (c == '%' || c == '?' || c == '#' || c < 0x21 || c >= 0x7f)
      uri += fmt::format("%{:02X}", c);
    else
      uri += static_cast<char>(c);
  }
  // Immutable: no -shm needs creating beside a file we cannot write to.
  uri += "?immutable=1";
  sqlite3* source = nullptr;
  bool copied = false;
  if (sqlite3_open_v2(uri.c_str(), &source, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
    Statement shape(source, "SELECT key, kind, value FROM kv LIMIT 0");
    if (shape) {
      Statement copy(db_, "INSERT INTO kv(key, kind, value) VALUES(?1, ?2, ?3)");
      Statement rows(source, "SELECT key, kind, value FROM kv");
      copied = copy && rows;
      int code = SQLITE_DONE;
      while (copied && (code = sqlite3_step(rows.get())) == SQLITE_ROW) {
        // Columns count from 0 and parameters from 1. Binding the value object carries its storage
        // class over unchanged, so integers, reals, text and NULL all arrive as they were.
        for (int i = 0; i < 3; ++i) sqlite3_bind_value(copy.get(), i + 1, sqlite3_column_value(rows.get(), i));
        copied = sqlite3_step(copy.get()) == SQLITE_DONE;
        // Needed before the next row can be bound.
        sqlite3_reset(copy.get());
      }
      // A file that breaks off part way gives nothing rather than half a profile.
      copied = copied && code == SQLITE_DONE;
    }
  }
  sqlite3_close_v2(source);
  // Removes rows inserted before the copy failed, so the run starts from an empty table. Both
  // statements have been finalized by the end of their block.
  if (!copied) Exec("DELETE FROM kv");
  return copied;
}

// Reads the connection's latest error, so it has to be called before any other SQLite call
// replaces that message.
void KeyValueStore::Fail(const char* what) const {
  throw StoreError(fmt::format("save store {}: {}: {}", path_.string(), what,
                               db_ ? sqlite3_errmsg(db_) : "not open"));
}

void KeyValueStore::Exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
}

// Ignores the kind: a key stored with SetInt is found here although GetString returns nothing for
// it. A lookup that fails also gives false.
bool KeyValueStore::HasKey(std::string_view key) const {
  Reuse stmt(Cached(Query::Has));
  if (!stmt) return false;
  stmt.BindText(1, key);
  return sqlite3_step(stmt.get()) == SQLITE_ROW;
}

std::optional<KeyValueStore::Raw> KeyValueStore::Read(std::string_view key, Kind kind) const {
  Reuse stmt(Cached(Query::Read));
  if (!stmt) {
    spdlog::warn("save store: cannot read \"{}\": {}", key, sqlite3_errmsg(db_));
    return std::nullopt;
  }
  stmt.BindText(1, key);
  const int code = sqlite3_step(stmt.get());
  if (code != SQLITE_ROW) {
    // SQLITE_DONE just means the key is absent, which is normal and not logged.
    if (code != SQLITE_DONE) spdlog::warn("save store: cannot read \"{}\": {}", key, sqlite3_errmsg(db_));
    return std::nullopt;
  }
  // Kind numbers are saved in the file, so renumbering the enum would change how existing rows are
  // read. A value written by SetInt has kind 2; GetFloat wants 3 and gets nothing.
  const int stored = sqlite3_column_int(stmt.get(), 0);
  if (stored != static_cast<int>(kind)) {
    spdlog::warn("save store: \"{}\" holds a value of another type ({}, wanted {})", key, stored,
                 static_cast<int>(kind));
    return std::nullopt;
  }
  Raw raw;
  raw.type = sqlite3_column_type(stmt.get(), 1);
  switch (raw.type) {
    case SQLITE_INTEGER:
      raw.integer = sqlite3_column_int64(stmt.get(), 1);
      break;
    case SQLITE_FLOAT:
      raw.real = sqlite3_column_double(stmt.get(), 1);
      break;
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 1));
      // The byte count is asked for after the text, when it matches the UTF-8 form, and it keeps
      // embedded null bytes. The copy is needed because the pointer does not outlive the reset
      // done by Reuse.
      raw.text.assign(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), 1)));
      break;
    }
    default:
      break;
  }
  return raw;
}

std::optional<bool> KeyValueStore::GetBool(std::string_view key) const {
  auto raw = Read(key, Kind::Bool);
  if (!raw || raw->type != SQLITE_INTEGER) return std::nullopt;
  return raw->integer != 0;
}

std::optional<int64_t> KeyValueStore::GetInt(std::string_view key) const {
  auto raw = Read(key, Kind::Int);
  if (!raw || raw->type != SQLITE_INTEGER) return std::nullopt;
  return raw->integer;
}

std::optional<double> KeyValueStore::GetFloat(std::string_view key) const {
  auto raw = Read(key, Kind::Float);
  if (!raw) return std::nullopt;
  if (raw->type == SQLITE_FLOAT) return raw->real;
  // An integer is accepted as well; beyond 2^53 the conversion may round.
  if (raw->type == SQLITE_INTEGER) return static_cast<double>(raw->integer);
  // SQLite keeps a NaN as NULL.
  if (raw->type == SQLITE_NULL) return std::numeric_limits<double>::quiet_NaN();
  return std::nullopt;
}

std::optional<std::string> KeyValueStore::GetString(std::string_view key) const {
  auto raw = Read(key, Kind::String);
  if (!raw || raw->type != SQLITE_TEXT) return std::nullopt;
  return std::move(raw->text);
}

std::optional<std::vector<std::string>> KeyValueStore::GetStrings(std::string_view key) const {
  auto raw = Read(key, Kind::Strings);
  if (!raw || raw->type != SQLITE_TEXT) return std::nullopt;
  try {
    // Catches both text that is not JSON and JSON of the wrong shape: ["a",1] parses, but its
    // number cannot become a string.
    return nlohmann::json::parse(raw->text).get<std::vector<std::string>>();
  } catch (const nlohmann::json::exception& e) {
    spdlog::warn("save store: \"{}\" is not a list of strings: {}", key, e.what());
    return std::nullopt;
  }
}

std::optional<DateTime> KeyValueStore::GetDateTime(std::string_view key) const {
  auto raw = Read(key, Kind::DateTime);
  if (!raw || raw->type != SQLITE_INTEGER) return std::nullopt;
  return FromLocalMillis(raw->integer);
}

std::optional<Record> KeyValueStore::GetRecord(std::string_view key) const {
  auto raw = Read(key, Kind::Record);
  if (!raw || raw->type != SQLITE_TEXT) return std::nullopt;
  Record record;
  // The record is returned only after a successful read, so a partly filled one never reaches the
  // caller.
  if (const auto read = Record::FromJson(raw->text, record); !read) {
    spdlog::warn("save store: \"{}\" is not a readable record: {}", key, read.description);
    return std::nullopt;
  }
  return record;
}

// Shared by booleans, integers and dates, which differ only in kind: SetBool(k, true) stores (k,
// 1, 1) and SetInt(k, 1) stores (k, 2, 1). The row is replaced whole, so writing a key again may
// change its type.
void KeyValueStore::WriteInt(std::string_view key, Kind kind, int64_t value) {
  Reuse stmt(Cached(Query::Write));
  if (!stmt) Fail("prepare write");
  stmt.BindText(1, key);
  sqlite3_bind_int(stmt.get(), 2, static_cast<int>(kind));
  sqlite3_bind_int64(stmt.get(), 3, value);
  // An insert returns no rows, so SQLITE_DONE is its only success. Fail builds its message before
  // Reuse resets the statement.
  if (sqlite3_step(stmt.get()) != SQLITE_DONE) Fail("write");
}

void KeyValueStore::WriteFloat(std::string_view key, Kind kind, double value) {
  Reuse stmt(Cached(Query::Write));
  if (!stmt) Fail("prepare write");
  stmt.BindText(1, key);
  sqlite3_bind_int(stmt.get(), 2, static_cast<int>(kind));
  // SQLite turns a NaN into NULL here, which GetFloat turns back.
  sqlite3_bind_double(stmt.get(), 3, value);
  if (sqlite3_step(stmt.get()) != SQLITE_DONE) Fail("write");
}

// Shared by plain strings, string lists and records; the last two arrive as JSON text.
void KeyValueStore::WriteText(std::string_view key, Kind kind, std::string_view value) {
  Reuse stmt(Cached(Query::Write));
  if (!stmt) Fail("prepare write");
  stmt.BindText(1, key);
  sqlite3_bind_int(stmt.get(), 2, static_cast<int>(kind));
  stmt.BindText(3, value);
  if (sqlite3_step(stmt.get()) != SQLITE_DONE) Fail("write");
}

void KeyValueStore::SetBool(std::string_view key, bool value) { WriteInt(key, Kind::Bool, value ? 1 : 0); }
void KeyValueStore::SetInt(std::string_view key, int64_t value) { WriteInt(key, Kind::Int, value); }
void KeyValueStore::SetFloat(std::string_view key, double value) { WriteFloat(key, Kind::Float, value); }
void KeyValueStore::SetString(std::string_view key, std::string_view value) {
  WriteText(key, Kind::String, value);
}
void KeyValueStore::SetStrings(std::string_view key, const std::vector<std::string>& value) {
  // Names typed by players may hold anything; replace bad UTF-8 instead of throwing.
  WriteText(key, Kind::Strings,
            nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}
void KeyValueStore::SetDateTime(std::string_view key, DateTime value) {
  WriteInt(key, Kind::DateTime, ToLocalMillis(value));
}
void KeyValueStore::SetRecord(std::string_view key, const Record& value) {
  WriteText(key, Kind::Record, value.ToJson());
}

// Removes the rows but keeps the table, so the cached statements still apply. Inside a Transaction
// it is undone by a rollback like any other write.
void KeyValueStore::DeleteAll() { Exec("DELETE FROM kv"); }

KeyValueStore::Transaction::Transaction(KeyValueStore& store)
    : store_(store), outermost_(store.transactionDepth_ == 0) {
  // IMMEDIATE takes the write lock now, so a competing writer makes this line fail rather than a
  // write halfway through the group. The depth is raised afterwards because a constructor that
  // throws gets no destructor call to lower it again.
  if (outermost_) store_.Exec("BEGIN IMMEDIATE");
  ++store_.transactionDepth_;
}

KeyValueStore::Transaction::~Transaction() {
  --store_.transactionDepth_;
  // Calls SQLite directly instead of Exec, which throws: an exception leaving a destructor,
  // perhaps while another is in flight, would end the program.
  if (outermost_ && !done_) sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void KeyValueStore::Transaction::Commit() {
  if (done_) return;
  // A nested Commit sends nothing to SQLite; its writes become permanent only with the outermost
  // COMMIT. If that throws, done_ stays false and the destructor rolls back.
  if (outermost_) store_.Exec("COMMIT");
  done_ = true;
}

}  // namespace Data
