#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/RecordTime.h"

struct sqlite3;
struct sqlite3_stmt;

namespace Data {

class Record;

// A write to the store failed (disk full, file removed, ...).
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The client's save store: one SQLite file holding typed values by key.
// Each value remembers its type; reading a key as another type yields nothing.
// Writes outside a Transaction commit one by one; inside one, all or none.
class KeyValueStore {
 public:
  // $XDG_DATA_HOME/redzone/save.db, or ~/.local/share/redzone/save.db.
  static std::filesystem::path DefaultPath();

  // Opens (creating folders and file as needed) the store at `file`. A file
  // that is not a usable store is renamed aside with a ".broken-<time>"
  // suffix, a warning says so, and a fresh store starts in its place. If even
  // that fails (a read-only or full folder) the store lives in memory for
  // this run, starting from the file's values when it can still be read (an
  // error says so).
  explicit KeyValueStore(std::filesystem::path file);
  ~KeyValueStore();
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // False when the file could not be used and values only last this run.
  bool IsPersistent() const { return persistent_; }

  bool HasKey(std::string_view key) const;

  std::optional<bool> GetBool(std::string_view key) const;
  std::optional<int64_t> GetInt(std::string_view key) const;
  std::optional<double> GetFloat(std::string_view key) const;
  std::optional<std::string> GetString(std::string_view key) const;
  std::optional<std::vector<std::string>> GetStrings(std::string_view key) const;
  std::optional<DateTime> GetDateTime(std::string_view key) const;
  // Absent also when the stored record cannot be read (a warning says why).
  std::optional<Record> GetRecord(std::string_view key) const;

  // Each throws StoreError when the write fails.
  void SetBool(std::string_view key, bool value);
  void SetInt(std::string_view key, int64_t value);
  void SetFloat(std::string_view key, double value);
  void SetString(std::string_view key, std::string_view value);
  void SetStrings(std::string_view key, const std::vector<std::string>& value);
  void SetDateTime(std::string_view key, DateTime value);
  void SetRecord(std::string_view key, const Record& value);

  // Erases every key.
  void DeleteAll();

  // Groups writes: Commit makes them visible at once; a Transaction destroyed
  // without Commit (an exception on the way) rolls them all back. Nested
  // transactions join the outermost one.
  class Transaction {
   public:
    explicit Transaction(KeyValueStore& store);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

   private:
    KeyValueStore& store_;
    bool outermost_;
    bool done_ = false;
  };

 private:
  enum class Kind : int { Bool = 1, Int, Float, String, Strings, DateTime, Record };
  enum class Query : std::size_t { Has, Read, Write, Count };
  struct Raw;

  bool Open(const std::filesystem::path& file);
  void Close();
  void MoveAside(const std::string& why);
  void OpenInMemory();
  bool CopyReadableFile();
  void Exec(const char* sql);
  std::optional<Raw> Read(std::string_view key, Kind kind) const;
  void WriteInt(std::string_view key, Kind kind, int64_t value);
  void WriteFloat(std::string_view key, Kind kind, double value);
  void WriteText(std::string_view key, Kind kind, std::string_view value);
  [[noreturn]] void Fail(const char* what) const;
  sqlite3_stmt* Cached(Query query) const;

  std::filesystem::path path_;
  sqlite3* db_ = nullptr;
  bool persistent_ = true;
  int transactionDepth_ = 0;
  mutable std::array<sqlite3_stmt*, static_cast<std::size_t>(Query::Count)> cached_{};
};

}  // namespace Data
