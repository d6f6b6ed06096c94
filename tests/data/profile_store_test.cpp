/*
 * Tests a typed key-value store kept in one SQLite file. Many tests write through the store and
 * then read through a reopened store or a second connection, which shows what reached the file and
 * not just what is in memory. Direct SQLite calls act as an outside reader or prepare a file the
 * store did not make. Trouble with the file ends in one of two ways: a broken or foreign file is
 * moved aside for a fresh one, and a path that cannot be opened leaves the values in memory for
 * the run.
 */
#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "data/KeyValueStore.h"
#include "data/KeyValueStoreLanguage.h"
#include "data/Record.h"
#include "support/TempDir.h"

using Data::KeyValueStore;
using testing::HasSubstr;

namespace {

// Captures what the store writes to the log.
class LogCapture {
 public:
  // Takes over the default logger of the whole process, so it has to be made before the store
  // whose messages are wanted. The sink keeps the latest 64 messages; older ones drop out.
  LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)) {
    previous_ = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink_));
  }
  // Puts the old logger back, or later tests would go on writing into this sink.
  ~LogCapture() { spdlog::set_default_logger(previous_); }
  std::string Text() const {
    std::string all;
    for (const auto& line : sink_->last_formatted()) all += line;
    return all;
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  std::shared_ptr<spdlog::logger> previous_;
};

// Binary mode keeps the bytes as they are, so the result can be compared with what was written. A
// file that cannot be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Leaves out the -wal and -shm files that may lie beside a moved database, so each database counts
// once. The directory order is unspecified, so only a single result can be relied on by index.
std::vector<std::filesystem::path> BrokenFiles(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename().string().starts_with("save.db.broken-") &&
        !entry.path().filename().string().ends_with("-wal") && !entry.path().filename().string().ends_with("-shm"))
      found.push_back(entry.path());
  return found;
}

}  // namespace

TEST(ProfileStore, EveryValueTypeSurvivesReopen) {
  TempDir dir;
  // The two folders do not exist yet; the store has to create them.
  const auto file = dir / "nested/folder/save.db";
  Data::Record record;
  record.NullCreate();
  record.Exp = 77;
  record.ModeLiveProb[GameStruct::GameMode::TEAM][Data::MakeDateTime(2021, 3, 2, 15, 4, 5)] = 42.5f;
  // A leap day with 123 milliseconds: the stored form must keep more than whole seconds.
  const auto when = Data::MakeDateTime(2024, 2, 29, 23, 59, 58) + std::chrono::milliseconds(123);
  // This text would end a statement early if it were pasted into the SQL. Used as key and as
  // value, it has to come back unchanged.
  const std::string tricky = "x'); DROP TABLE kv; --";
  {
    KeyValueStore store(file);
    EXPECT_TRUE(store.IsPersistent());
    store.SetBool("b", true);
    // Needs more than 32 bits.
    store.SetInt("i", -9000000000LL);
    store.SetFloat("f", 0.1f);
    // SQLite turns a bound NaN into NULL, so the store has to write it in some other way.
    store.SetFloat("nan", std::numeric_limits<double>::quiet_NaN());
    store.SetFloat("inf", -std::numeric_limits<double>::infinity());
    store.SetString("s", "한국어 \"quoted\"\n");
    store.SetString(tricky, tricky);
    // The empty item and the one with a space would get lost or split if the list were joined with
    // blanks.
    store.SetStrings("l", {"a", "", "b c", "日本"});
    store.SetStrings("empty", {});
    store.SetDateTime("d", when);
    store.SetRecord("r", record);
  }
  // The first store is closed by now, so these values come from the file.
  KeyValueStore store(file);
  EXPECT_EQ(store.GetBool("b"), true);
  EXPECT_EQ(store.GetInt("i"), -9000000000LL);
  // The float was widened to double when stored, so it equals 0.1f widened and not the double 0.1.
  EXPECT_EQ(store.GetFloat("f"), static_cast<double>(0.1f));
  EXPECT_TRUE(std::isnan(store.GetFloat("nan").value()));
  EXPECT_EQ(store.GetFloat("inf"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(store.GetString("s"), "한국어 \"quoted\"\n");
  EXPECT_EQ(store.GetString(tricky), tricky);
  EXPECT_EQ(store.GetStrings("l"), (std::vector<std::string>{"a", "", "b c", "日本"}));
  // An empty list that was stored differs from a key that was never stored, which reads as
  // nothing.
  EXPECT_EQ(store.GetStrings("empty"), std::vector<std::string>{});
  EXPECT_EQ(store.GetDateTime("d"), when);
  EXPECT_EQ(store.GetRecord("r"), record);
}

TEST(ProfileStore, FilesAreReadableByTheOwnerOnly) {
  TempDir dir;
  const auto file = dir / "save.db";
  // Makes an empty file, which SQLite accepts as a new database. It is then opened to everyone, so
  // the store has to narrow the rights of a file it finds as well as of one it makes.
  std::ofstream(file) << "";
  std::filesystem::permissions(file, std::filesystem::perms::all);
  KeyValueStore store(file);
  store.SetString("guid", "the account id");
  // Fresh rows stand in the -wal file before they move to the main file, so it needs the same
  // rights.
  for (const auto& name : {file, std::filesystem::path(file.string() + "-wal")}) {
    ASSERT_TRUE(std::filesystem::exists(name)) << name;
    const auto perms = std::filesystem::status(name).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none)
        << name;
  }
}

// A store made from nothing is a WAL store like any other, leaves no journal
// behind, and another connection reads what it wrote while it is open.
TEST(ProfileStore, AFreshStoreIsInWalModeAndReadableFromOutside) {
  TempDir dir;
  const auto file = dir / "new" / "save.db";
  KeyValueStore store(file);
  // Writing a key again replaces its value, so the last one, 2, is left.
  for (int i = 0; i < 3; ++i) store.SetInt("count", i);
  EXPECT_EQ(store.GetInt("count"), 2);
  EXPECT_FALSE(std::filesystem::exists(file.string() + "-journal"));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // Returns the first column of the first row as text, or an empty string when the statement fails
  // or finds nothing. The statement is finalized on each path, since sqlite3_close refuses while
  // one is open.
  auto one = [db](const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
      out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return out;
  };
  EXPECT_EQ(one("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(one("PRAGMA quick_check"), "ok");
  EXPECT_EQ(one("SELECT value FROM kv WHERE key = 'count'"), "2");
  sqlite3_close(db);
}

TEST(ProfileStore, MissingKeysAndOtherTypesReadAsNothing) {
  TempDir dir;
  KeyValueStore store(dir / "save.db");
  EXPECT_FALSE(store.HasKey("name"));
  EXPECT_EQ(store.GetString("name"), std::nullopt);
  store.SetString("name", "Alpha");
  EXPECT_TRUE(store.HasKey("name"));
  // The key exists, but a read as another type gives nothing instead of a converted value.
  EXPECT_EQ(store.GetBool("name"), std::nullopt);
  EXPECT_EQ(store.GetInt("name"), std::nullopt);
  EXPECT_EQ(store.GetStrings("name"), std::nullopt);
  EXPECT_EQ(store.GetRecord("name"), std::nullopt);
  // Rewriting a key with another type replaces it.
  store.SetInt("name", 3);
  EXPECT_EQ(store.GetInt("name"), 3);
  EXPECT_EQ(store.GetString("name"), std::nullopt);
}

TEST(ProfileStore, DeleteAllErasesEveryKey) {
  TempDir dir;
  KeyValueStore store(dir / "save.db");
  store.SetString("guid", "g");
  store.SetBool("opt_black", true);
  store.DeleteAll();
  EXPECT_FALSE(store.HasKey("guid"));
  EXPECT_FALSE(store.HasKey("opt_black"));
  // The store stays usable after the erase; the table is still there to write to.
  store.SetInt("lang", 1);
  EXPECT_EQ(store.GetInt("lang"), 1);
}

TEST(ProfileStore, TransactionIsAllOrNothing) {
  TempDir dir;
  const auto file = dir / "save.db";
  KeyValueStore store(file);
  store.SetInt("a", 1);
  {
    // Without Commit, the end of the scope undoes both writes: a goes back to 1 and b disappears.
    KeyValueStore::Transaction tx(store);
    store.SetInt("a", 2);
    store.SetInt("b", 2);
    // Another connection sees nothing of it yet.
    KeyValueStore other(file);
    // The second connection reads the last committed state, so a is still 1 while the first one
    // already holds 2.
    EXPECT_EQ(other.GetInt("a"), 1);
    EXPECT_FALSE(other.HasKey("b"));
  }  // no Commit: rolled back
  EXPECT_EQ(store.GetInt("a"), 1);
  EXPECT_FALSE(store.HasKey("b"));

  {
    KeyValueStore::Transaction tx(store);
    store.SetInt("a", 3);
    {
      // A transaction may be opened within another. Both writes are in the file once the outer one
      // has committed.
      KeyValueStore::Transaction inner(store);
      store.SetInt("b", 3);
      inner.Commit();
    }
    tx.Commit();
  }
  KeyValueStore other(file);
  EXPECT_EQ(other.GetInt("a"), 3);
  EXPECT_EQ(other.GetInt("b"), 3);
}

TEST(ProfileStore, GarbageFileIsMovedAsideAndAFreshStoreStarts) {
  TempDir dir;
  const auto file = dir / "save.db";
  // Lacks the header that a SQLite file starts with, so it cannot be opened as a database.
  const std::string garbage(4096, 'Z');
  std::ofstream(file, std::ios::binary) << garbage;
  LogCapture log;
  {
    KeyValueStore store(file);
    EXPECT_TRUE(store.IsPersistent());
    EXPECT_FALSE(store.HasKey("record"));
    store.SetString("name", "fresh");
  }
  const auto aside = BrokenFiles(dir.path());
  ASSERT_EQ(aside.size(), 1u);
  // The old bytes are kept whole under the new name, and the log says where they went.
  EXPECT_EQ(ReadFile(aside[0]), garbage);
  EXPECT_THAT(log.Text(), HasSubstr("moved it to " + aside[0].string()));
  // The scope above closed the fresh store, so this reads the name from the file.
  EXPECT_EQ(KeyValueStore(file).GetString("name"), "fresh");
}

TEST(ProfileStore, ForeignDatabaseWithOtherColumnsIsMovedAside) {
  TempDir dir;
  const auto file = dir / "save.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // A sound database whose table has the right name but other columns: opening it succeeds, so the
  // store has to look at the columns to find that it cannot use it.
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE kv(a, b); INSERT INTO kv VALUES(1, 2);", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  LogCapture log;
  KeyValueStore store(file);
  store.SetBool("opt_black", true);
  EXPECT_EQ(store.GetBool("opt_black"), true);
  EXPECT_EQ(BrokenFiles(dir.path()).size(), 1u);
}

TEST(ProfileStore, UnusablePathKeepsValuesInMemoryForTheRun) {
  TempDir dir;
  // A directory where the file should be: nothing to move aside, nothing to open.
  std::filesystem::create_directories(dir / "save.db");
  LogCapture log;
  KeyValueStore store(dir / "save.db");
  EXPECT_FALSE(store.IsPersistent());
  // Reads and writes go on as usual, but nothing of this is there on the next run.
  store.SetString("name", "x");
  EXPECT_EQ(store.GetString("name"), "x");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "save.db"));
  EXPECT_THAT(log.Text(), HasSubstr("in memory"));
}

TEST(ProfileStore, DefaultPathFollowsXdgDataHome) {
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  // Copied into a string, because a later setenv can make the pointer from getenv invalid.
  const std::optional<std::string> savedXdg = oldXdg ? std::optional<std::string>(oldXdg) : std::nullopt;
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";

  setenv("XDG_DATA_HOME", "/xdg/data", 1);
  EXPECT_EQ(KeyValueStore::DefaultPath(), std::filesystem::path("/xdg/data/redzone/save.db"));
  // A relative XDG_DATA_HOME is invalid and ignored.
  setenv("XDG_DATA_HOME", "relative", 1);
  EXPECT_EQ(KeyValueStore::DefaultPath(), std::filesystem::path(home) / ".local/share/redzone/save.db");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(KeyValueStore::DefaultPath(), std::filesystem::path(home) / ".local/share/redzone/save.db");

  // If the variable was not set before, the unsetenv above has already restored that state.
  if (savedXdg) setenv("XDG_DATA_HOME", savedXdg->c_str(), 1);
}

TEST(ProfileStore, LanguageIsKeptUnderLangAsItsInteger) {
  TempDir dir;
  KeyValueStore store(dir / "save.db");
  Data::KeyValueStoreLanguage languages(store);
  EXPECT_EQ(languages.LoadLanguage(), std::nullopt);
  languages.SaveLanguage(GameStruct::Language::JAPANESE);
  // JAPANESE is stored as 2, so changing the numbers of the enum would change what saved files
  // mean.
  EXPECT_EQ(store.GetInt("lang"), 2);
  EXPECT_EQ(languages.LoadLanguage(), GameStruct::Language::JAPANESE);
  // 99 is an integer but no language, so it reads as if nothing had been stored.
  store.SetInt("lang", 99);
  EXPECT_EQ(languages.LoadLanguage(), std::nullopt);
}
