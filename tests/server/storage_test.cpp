/*
 * Checks account, ranking, report and moderation storage against real databases. The StoreTest
 * cases run once on a SQLite file and once on a PostgreSQL database and go through IStorage, so
 * both stores have to answer alike. The SqliteStorageTest cases cover what depends on the file
 * itself: a full disk, the write-ahead log, the schema version and the upgrade of an older file.
 * Tests that open a store twice check that the data outlives the object that wrote it. PostgreSQL
 * cases share one server, started on first use, and are skipped where it cannot run.
 */
#include "server/SqliteStorage.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "server/Text.h"
#include "server/pg/PgStorage.h"
#include "support/ServiceProcess.h"
#include "support/TempDir.h"

using namespace RedzoneServer;
using GameStruct::GameMode;

namespace {

class SqliteStorageTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Most tests open a store here without creating "sub" first, so the store has to make the
  // missing folder. Initialised from dir, which must therefore be declared before it.
  std::filesystem::path file = dir.path() / "sub" / "redzone.db";
};

// One PostgreSQL server for the process; each test gets its own database.
TestServices::PostgresServer& Postgres() {
  // Held by a plain pointer, so no static destructor stops the server; it goes only when
  // PostgresEnvironment::stop deletes it. The first call starts it, so a run without PostgreSQL
  // cases never pays for one.
  static auto* server = new TestServices::PostgresServer();
  return *server;
}

// Stops the shared server when the process ends.
class PostgresEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { stop(); }
  // Does nothing until StoreTest::SetUp replaces it. If TearDown called Postgres() directly, a run
  // without PostgreSQL cases would start a server just to delete it.
  static inline void (*stop)() = [] {};
};
// Registered during static initialisation, before the tests run. GoogleTest owns the environment
// and deletes it; the variable only gives the call a place to happen.
[[maybe_unused]] auto* const kPostgresEnvironment =
    ::testing::AddGlobalTestEnvironment(new PostgresEnvironment);

// The same behaviour from every store.
class StoreTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() != "postgres") return;
    // Skipping in SetUp also keeps the test body from running, so Open() is never reached with an
    // empty url.
    if (const auto why = TestServices::PostgresMissing(); !why.empty()) GTEST_SKIP() << why;
    PostgresEnvironment::stop = [] { delete &Postgres(); };
    // A fresh database for each test, so ids, names and the moderation version start from nothing
    // without any clean-up.
    url = Postgres().Url(Postgres().NewDatabase());
  }
  // Each call builds a new store on the same file or URL. A second call within one test therefore
  // sees what the first store really wrote, not what it held in memory.
  std::unique_ptr<IStorage> Open() {
    if (GetParam() == "sqlite") return std::make_unique<SqliteStorage>(file);
    return std::make_unique<PgStorage>(PgOptions{url, 2, std::chrono::milliseconds(0)});
  }

  TempDir dir;
  std::filesystem::path file = dir.path() / "sub" / "redzone.db";
  std::string url;
};

}  // namespace

// The parameter becomes the end of the test name, such as
// Stores/StoreTest.ExperienceSaturates/sqlite, in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

TEST_P(StoreTest, AccountsKeepNamesUniqueAndIdsStable) {
  auto store = Open();
  auto& db = *store;
  // The arguments are the identifier hash, the name as typed and its key. Uniqueness is judged on
  // the key, so "KIM" with the key "kim" collides with this account.
  const auto kim = db.CreateAccount("h1", "Kim", "kim");
  ASSERT_TRUE(kim);
  EXPECT_GT(kim->id, 0);
  EXPECT_FALSE(db.CreateAccount("h2", "KIM", "kim")) << "name key taken";
  const auto lee = db.CreateAccount("h3", "Lee", "lee");
  ASSERT_TRUE(lee);
  EXPECT_NE(lee->id, kim->id);

  // A key held by another account blocks a rename, but an account's own key does not, so Kim can
  // become KIM while the key stays "kim".
  EXPECT_FALSE(db.RenameAccount(lee->id, "Kim", "kim"));
  EXPECT_TRUE(db.RenameAccount(kim->id, "KIM", "kim")) << "own name in another case";
  EXPECT_TRUE(db.RenameAccount(lee->id, "Park", "park"));
  EXPECT_EQ(db.FindAccountByGuidHash("h3")->name, "Park");
  EXPECT_EQ(db.FindAccountIdByNameKey("park"), lee->id);
  // The rename to Park must also release the old key, or nobody could ever take "lee" again.
  EXPECT_FALSE(db.FindAccountIdByNameKey("lee"));
  EXPECT_FALSE(db.FindAccountByGuidHash("nope"));
  EXPECT_EQ(db.FindAccountById(kim->id)->name, "KIM");
}

TEST_P(StoreTest, HostileTextIsOnlyData) {
  auto store = Open();
  auto& db = *store;
  // Pasted into a statement, this would close the string literal and drop the table. Reading it
  // back unchanged and then creating another account shows that it was passed as a value and that
  // the table is still there.
  const std::string evil = "x'); DROP TABLE accounts; --";
  ASSERT_TRUE(db.CreateAccount(evil, evil, evil));
  EXPECT_EQ(db.FindAccountByGuidHash(evil)->name, evil);
  EXPECT_TRUE(db.CreateAccount("h2", "ok", "ok"));
}

TEST_P(StoreTest, MatchResultsDriveRankings) {
  // Declared outside the block because the ids are needed after the first store has been destroyed
  // at its end.
  int32_t a, b, c;
  {
    auto store = Open();
  auto& db = *store;
    a = db.CreateAccount("ha", "A", "a")->id;
    b = db.CreateAccount("hb", "B", "b")->id;
    c = db.CreateAccount("hc", "C", "c")->id;
    // Each row is account, mode, won, kills and experience change. After both calls B has one
    // survival win, 5 kills and 40 + 60 = 100 experience. A has one win, 3 kills and 100 - 1000,
    // which is held at 0. C has 500 from a team match.
    db.RecordMatch({{a, GameMode::SURVIVAL, true, 3, 100},
                    {b, GameMode::SURVIVAL, false, 5, 40},
                    {c, GameMode::TEAM, true, 1, 500}});
    db.RecordMatch({{b, GameMode::SURVIVAL, true, 0, 60}, {a, GameMode::SURVIVAL, false, -4, -1000}});
  }
  // A second process opening the same file sees everything.
  auto store = Open();
  auto& db = *store;
  // C is left out because its only match was in another mode; the limit of 50 plays no part.
  const auto survival = db.TopByMode(GameMode::SURVIVAL, 50);
  ASSERT_EQ(survival.size(), 2u);
  EXPECT_EQ(survival[0].name, "B");  // 1 win, 5 kills beats 1 win, 3 kills
  EXPECT_EQ(survival[0].wins, 1);
  EXPECT_EQ(survival[0].kills, 5);
  EXPECT_EQ(survival[1].name, "A");
  EXPECT_EQ(survival[1].kills, 3) << "negative kills are not subtracted";
  EXPECT_TRUE(db.TopByMode(GameMode::ZOMBIE, 50).empty());

  // By experience the order is C with 500, B with 100, A with 0, and the limit of 2 cuts A off.
  const auto byExp = db.TopByExp(2);
  ASSERT_EQ(byExp.size(), 2u);
  EXPECT_EQ(byExp[0].name, "C");
  EXPECT_EQ(byExp[0].exp, 500);
  EXPECT_EQ(byExp[1].name, "B");
  EXPECT_EQ(db.FindAccountById(a)->exp, 0) << "experience never goes below 0";
}

TEST_P(StoreTest, ExperienceSaturates) {
  auto store = Open();
  auto& db = *store;
  const auto a = db.CreateAccount("ha", "A", "a")->id;
  // Two gains of 2,000,000,000 add up to 4,000,000,000, more than a signed 32-bit number holds.
  // The total has to stop at 2,147,483,647 instead of wrapping to a negative value.
  db.RecordMatch({{a, GameMode::ZOMBIE, true, 1, 2000000000}});
  db.RecordMatch({{a, GameMode::ZOMBIE, true, 1, 2000000000}});
  EXPECT_EQ(db.FindAccountById(a)->exp, 2147483647);
}

TEST_P(StoreTest, ReportsAreStoredOncePerReporter) {
  auto store = Open();
  auto& db = *store;
  const auto a = db.CreateAccount("ha", "A", "a")->id;
  const auto b = db.CreateAccount("hb", "B", "b")->id;
  // A report is identified by its reporter and the reported key, not by the spelling or the time.
  // A's second report has the same key and is refused, B's counts, which makes 2. No account is
  // called Troll, so a report does not need one.
  EXPECT_TRUE(db.AddReport({a, "Troll", "troll", 1}));
  EXPECT_FALSE(db.AddReport({a, "TROLL", "troll", 2}));
  EXPECT_TRUE(db.AddReport({b, "Troll", "troll", 3}));
  EXPECT_EQ(db.CountReports("troll"), 2);
}

TEST_P(StoreTest, ModerationHoldsItsTimeAndIsLogged) {
  auto store = Open();
  auto& db = *store;
  const int32_t eve = db.CreateAccount("he", "Eve", "eve")->id;
  const int32_t kim = db.CreateAccount("hk", "Kim", "kim")->id;
  // The time is passed in with each action and each question, so both sides of a deadline can be
  // checked without waiting.
  const int64_t now = 1'700'000'000;
  // The fields are kind, account, end time, reason, new name, new name key and the time of the
  // action.
  ASSERT_TRUE(db.Moderate({ModerationKind::Mute, eve, now + 60, "flood", "", "", now}));
  ASSERT_TRUE(db.Moderate({ModerationKind::Ban, eve, Sanction::kForever, "it's'; --", "", "", now}));
  const auto s = db.SanctionOf(eve);
  ASSERT_TRUE(s);
  // The end time is exclusive: a mute until now + 60 still holds at now + 59 and is over at now +
  // 60.
  EXPECT_TRUE(s->MutedAt(now + 59));
  EXPECT_FALSE(s->MutedAt(now + 60));
  EXPECT_EQ(s->muteReason, "flood");
  EXPECT_EQ(s->banReason, "it's'; --");
  EXPECT_TRUE(s->BannedAt(now + 100'000'000));
  // An account that was never sanctioned gives an empty result, not a record with zero times.
  EXPECT_FALSE(db.SanctionOf(kim));
  // A login reads the account and its sanction together.
  const auto login = db.FindLogin("he");
  ASSERT_TRUE(login && login->sanction);
  EXPECT_EQ(login->account.id, eve);
  EXPECT_EQ(login->account.name, "Eve");
  EXPECT_EQ(login->sanction->accountId, eve);
  EXPECT_EQ(login->sanction->banReason, "it's'; --");
  EXPECT_EQ(login->sanction->mutedUntil, now + 60);
  EXPECT_EQ(login->sanction->bannedUntil, Sanction::kForever);
  ASSERT_TRUE(db.FindLogin("hk"));
  EXPECT_EQ(db.FindLogin("hk")->account.id, kim);
  // A missing sanction must not hide the account: the login of Kim is found with an empty
  // sanction, while an unknown hash finds no login at all.
  EXPECT_FALSE(db.FindLogin("hk")->sanction);
  EXPECT_FALSE(db.FindLogin("nobody"));

  // A rename to a taken name changes and records nothing.
  EXPECT_FALSE(db.Moderate({ModerationKind::Rename, eve, 0, "", "Kim", "kim", now}));
  // The version rises by one with each action that took effect. Mute and ban make 2, and the
  // refused rename leaves it there.
  EXPECT_EQ(db.ModerationVersion(), 2);
  ASSERT_TRUE(db.Moderate({ModerationKind::Rename, eve, 0, "name", "Eva", "eva", now}));
  EXPECT_EQ(db.FindAccountById(eve)->name, "Eva");
  // A moderator's rename also locks the name, which an ordinary RenameAccount is not asked to do
  // here.
  EXPECT_TRUE(db.SanctionOf(eve)->nameLocked);
  EXPECT_TRUE(db.FindLogin("he")->sanction->nameLocked);
  // An unknown account throws, whereas a taken name only returns false. Neither is logged: the
  // version of 5 below is mute, ban, rename, unban and unmute.
  EXPECT_THROW(db.Moderate({ModerationKind::Mute, 9999, now + 1, "", "", "", now}), StorageError);

  ASSERT_TRUE(db.Moderate({ModerationKind::Unban, eve, 0, "", "", "", now}));
  ASSERT_TRUE(db.Moderate({ModerationKind::Unmute, eve, 0, "", "", "", now}));
  const auto held = db.Sanctions(now);
  ASSERT_EQ(held.size(), 1u) << "a locked name is held without a mute or ban";
  EXPECT_FALSE(held[0].BannedAt(now));
  EXPECT_EQ(db.ModerationVersion(), 5);
  // The newest entry comes first: unmute, unban, rename, ban, mute. All five actions were given
  // the same time, so that time alone cannot produce this order.
  const auto log = db.ModerationLog(10);
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0].action, "unmute");
  EXPECT_EQ(log[2].action, "rename");
  EXPECT_EQ(log[2].name, "Eve") << "the name when the action was taken";
  EXPECT_EQ(log[2].detail, "Eva");
  EXPECT_EQ(log[3].until, Sanction::kForever);
}

TEST_P(StoreTest, MostReportedNamesComeWithTheirReports) {
  auto store = Open();
  auto& db = *store;
  const auto a = db.CreateAccount("ha", "Ann", "ann")->id;
  const auto b = db.CreateAccount("hb", "Ben", "ben")->id;
  // Zed has no account, while Ben is both a reporter and a reported name, so both forms of
  // accountId turn up in the result.
  db.AddReport({a, "Zed", "zed", 10});
  db.AddReport({b, "ZED", "zed", 20});
  db.AddReport({a, "Ben", "ben", 30});
  const auto top = db.MostReported(10);
  ASSERT_EQ(top.size(), 2u);
  // The two spellings share the key "zed" and count as 2, ahead of "ben" with 1. The shown name
  // comes from the report at time 20, not the one at 10.
  EXPECT_EQ(top[0].reportedKey, "zed");
  EXPECT_EQ(top[0].count, 2);
  EXPECT_EQ(top[0].name, "ZED") << "as reported last";
  EXPECT_FALSE(top[0].accountId);
  ASSERT_EQ(top[0].reports.size(), 2u);
  // Within an entry the newest report comes first, so Ben's at 20 precedes Ann's at 10.
  EXPECT_EQ(top[0].reports[0].reporterName, "Ben");
  EXPECT_EQ(top[1].accountId, b);
  EXPECT_EQ(db.MostReported(1).size(), 1u);
}

TEST_P(StoreTest, WrittenTogetherEachWriteStandsOrFailsAlone) {
  using Kind = AccountWrite::Kind;
  using Outcome = AccountWriteResult::Outcome;
  auto store = Open();
  const auto old = store->CreateAccount("h-old", "Old", "old");
  const auto other = store->CreateAccount("h-other", "Other", "other");
  ASSERT_TRUE(old && other);

  // The rows are applied in order and lean on each other. Renaming Old to Lee fails because the
  // row before it took "lee", and the last row succeeds only because "other" was given up just
  // before. The failing rows in between must not undo their neighbours.
  const struct {
    AccountWrite write;
    Outcome outcome;
  } cases[] = {
      {{Kind::Create, 0, "h1", "Kim", "kim"}, Outcome::Stored},
      {{Kind::Create, 0, "h2", "KIM", "kim"}, Outcome::NameTaken},  // taken earlier in the same batch
      {{Kind::Create, 0, "h1", "Dup", "dup"}, Outcome::Failed},     // an identifier stored twice
      {{Kind::Create, 0, "h3", "Lee", "lee"}, Outcome::Stored},
      {{Kind::Rename, old->id, {}, "Lee", "lee"}, Outcome::NameTaken},
      {{Kind::Rename, other->id, {}, "Park", "park"}, Outcome::Stored},
      {{Kind::Create, 0, "h4", "Other", "other"}, Outcome::Stored},  // freed by the rename before it
  };
  std::vector<AccountWrite> writes;
  for (const auto& c : cases) writes.push_back(c.write);
  // One result for each write, in the same order; the checks below pair them by index.
  const auto results = store->WriteAccounts(writes);
  ASSERT_EQ(results.size(), writes.size());
  for (std::size_t i = 0; i < writes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[i].outcome, cases[i].outcome) << results[i].error;
    if (cases[i].outcome == Outcome::Failed) {
      EXPECT_FALSE(results[i].error.empty());
    }
  }
  EXPECT_NE(results[0].account.id, results[3].account.id);

  // All of it is in the database, as answered, for whoever opens it next.
  store.reset();
  store = Open();
  EXPECT_EQ(store->FindAccountByGuidHash("h1")->id, results[0].account.id);
  EXPECT_EQ(store->FindAccountByGuidHash("h1")->name, "Kim");
  EXPECT_EQ(store->FindAccountByGuidHash("h3")->id, results[3].account.id);
  EXPECT_EQ(store->FindAccountByGuidHash("h4")->id, results[6].account.id);
  // The refused and failed rows must leave nothing behind, neither an identifier nor a name key.
  EXPECT_FALSE(store->FindAccountByGuidHash("h2"));
  EXPECT_FALSE(store->FindAccountIdByNameKey("dup"));
  EXPECT_EQ(store->FindAccountById(old->id)->name, "Old");
  EXPECT_EQ(store->FindAccountById(other->id)->name, "Park");
  EXPECT_EQ(results[0].account.name, "Kim");
  // An empty batch is allowed and is answered with an empty list.
  EXPECT_TRUE(store->WriteAccounts({}).empty());
}

// A disk that fills up in the middle of a batch: the transaction cannot be
// committed, so each write is tried alone; whatever is answered stored is
// there afterwards and nothing else is.
TEST_F(SqliteStorageTest, AFullDiskFailsOnlyTheWritesThatDoNotFit) {
  using Outcome = AccountWriteResult::Outcome;
  constexpr int kWrites = 300;
  { SqliteStorage db(file); }
  // Parent and child share no memory after the fork, so the child sends its outcomes back through
  // this pipe, one byte each.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // A file size limit holds for a whole process, so a child takes it and the test program can go
  // on writing its own files. The schema was created beforehand, while there was no limit.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFds[0]);
    // Opened after the fork, because a SQLite connection must not be carried from one process into
    // another.
    SqliteStorage db(file);
    // A name long enough that the batch needs many pages, a single write few.
    std::vector<AccountWrite> writes;
    // The 300 names alone come to 61,090 bytes. With hashes, keys and page overhead the batch
    // cannot fit below the limit of 65,536 bytes set next.
    for (int i = 0; i < kWrites; ++i)
      writes.push_back({AccountWrite::Kind::Create, 0, "h" + std::to_string(i),
                        "n" + std::to_string(i) + std::string(200, 'x'), "k" + std::to_string(i)});
    ::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. With SIGXFSZ ignored, a write past it fails with an error
    // instead of killing the process, and SQLite meets it much as it would a full disk.
    const rlimit limit{64 * 1024, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const auto results = db.WriteAccounts(writes);
    for (const auto& r : results) {
      const char outcome = static_cast<char>(r.outcome);
      // Leaves through _exit so that the child does not run exit handlers or flush output buffers
      // copied from the test program.
      if (::write(pipeFds[1], &outcome, 1) != 1) ::_exit(2);
    }
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  // The parent's own write end had to be closed first: the read loop below ends only when no
  // process holds that end open.
  std::vector<Outcome> outcomes;
  char outcome = 0;
  while (::read(pipeFds[0], &outcome, 1) == 1) outcomes.push_back(static_cast<Outcome>(outcome));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Fewer bytes than writes would mean that some write was never answered.
  ASSERT_EQ(outcomes.size(), static_cast<std::size_t>(kWrites));

  // The child ended without destroying its store, so this open has to find the stored accounts in
  // whatever had reached the files by then.
  SqliteStorage db(file);
  int stored = 0;
  for (int i = 0; i < kWrites; ++i) {
    SCOPED_TRACE(i);
    // All names and keys differ, so a clash can never be the reason for a refusal.
    ASSERT_NE(outcomes[static_cast<std::size_t>(i)], Outcome::NameTaken);
    const bool answeredStored = outcomes[static_cast<std::size_t>(i)] == Outcome::Stored;
    // Checked in both directions: an account answered as stored must exist, and one answered as
    // failed must not.
    EXPECT_EQ(db.FindAccountByGuidHash("h" + std::to_string(i)).has_value(), answeredStored);
    stored += answeredStored ? 1 : 0;
  }
  EXPECT_LT(stored, kWrites) << "the limit was never reached";
  EXPECT_GT(stored, 0) << "single writes still fit";
  EXPECT_TRUE(db.CreateAccount("h-after", "After", "after")) << "the database still works";
}

// The WAL is copied back into the database while the writes go on, and a
// reader opening the file afterwards finds every account.
TEST_F(SqliteStorageTest, TheLogIsCheckpointedWhileWritesGoOn) {
  SqliteStorage db(file);
  // The size of the main file before any account. In WAL mode new rows go to a separate log first,
  // and the main file grows only when a checkpoint copies pages back.
  const auto empty = std::filesystem::file_size(file);
  for (int i = 0; i < 1500; ++i) {
    const std::string n = std::to_string(i);
    ASSERT_TRUE(db.CreateAccount("h" + n, "n" + n, "n" + n));
  }
  bool grown = false;
  // The checkpoint may finish after the last write, so its effect is awaited for up to 500 times
  // 10 ms, about 5 seconds. The store stays open meanwhile, so the growth cannot come from the
  // checkpoint SQLite makes when the last connection closes.
  for (int i = 0; i < 500 && !grown; ++i) {
    grown = std::filesystem::file_size(file) > empty;
    if (!grown) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(grown) << "nothing was copied into the database file";
  EXPECT_TRUE(db.CreateAccount("h-last", "Last", "last"));
  // A second, plain connection while the store is still open. It has to see 1500 accounts from the
  // loop and the last one, 1501 in all.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT count(*) FROM accounts", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 1501);
  // Finalised before the close, since sqlite3_close refuses to close a connection that still has
  // statements.
  sqlite3_finalize(st);
  sqlite3_close(raw);
}

TEST_F(SqliteStorageTest, RefusesNewerSchemaAndGarbage) {
  { SqliteStorage db(file); }
  {
    // Sets the version behind the store's back, after the block above has created a valid file and
    // closed it.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    sqlite3_exec(raw, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
  }
  // The braces matter: SqliteStorage(file) as a statement would declare a variable called file
  // instead of opening this one.
  EXPECT_THROW(SqliteStorage{file}, StorageError);

  const auto junk = dir.path() / "junk.db";
  {
    // sqlite3_open does not read the content yet, so the constructor has to touch the file itself
    // to notice that it is no database.
    FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("this is not a database file, not at all, really not", f);
    std::fclose(f);
  }
  EXPECT_THROW(SqliteStorage{junk}, StorageError);
}

TEST_F(SqliteStorageTest, OlderFileGetsNewNameKeysAndKeepsItsTwins) {
  // The old file has to be in place before any store opens, so here the test makes the folder
  // itself.
  std::filesystem::create_directories(file.parent_path());
  std::filesystem::copy_file(REDZONE_FIXTURES_DIR "/server/accounts_v1.db", file);
  {
    // Opening the store does the upgrade; everything in this block sees its result.
    SqliteStorage db(file);
    // Everything of the old file is still there, names as they were typed.
    EXPECT_EQ(db.FindAccountById(1)->exp, 50);
    EXPECT_EQ(db.FindAccountById(3)->name, "Ａlice");
    EXPECT_EQ(db.FindAccountByGuidHash("h-fish")->id, 6);
    const auto survival = db.TopByMode(GameMode::SURVIVAL, 50);
    ASSERT_EQ(survival.size(), 2u);
    EXPECT_EQ(survival[0].name, "Kim");
    EXPECT_EQ(survival[1].name, "Ａlice");

    // Keys are in the new form; a twin pair keeps both, the older one owns the key.
    EXPECT_EQ(db.FindAccountIdByNameKey(NameKey("ALICE")), 2);
    EXPECT_EQ(db.FindAccountIdByNameKey(NameKey("strasse")), 4);
    EXPECT_EQ(db.FindAccountIdByNameKey("fish"), 6);
    EXPECT_EQ(db.FindAccountById(5)->name, "STRASSE");

    // New twins of any of them are refused, by creation or by rename.
    for (std::string twin : {"ALICE", "ａlice", "FISH", "Strasse"})
      EXPECT_FALSE(db.CreateAccount("h-" + twin, twin, NameKey(twin))) << twin;
    EXPECT_FALSE(db.RenameAccount(1, "ALICE", NameKey("ALICE")));
    EXPECT_FALSE(db.RenameAccount(5, "Strasse", NameKey("Strasse"))) << "its older twin holds the key";
    EXPECT_TRUE(db.RenameAccount(4, "Bob", NameKey("Bob")));
    EXPECT_TRUE(db.RenameAccount(5, "Strasse", NameKey("Strasse"))) << "free once the twin moved";

    // The two reports of Kim on alice and Ａlice are now one.
    EXPECT_EQ(db.CountReports(NameKey("alice")), 1);
    EXPECT_EQ(db.CountReports(NameKey("STRASSE")), 1);
    // The merged report still belongs to account 1, so another one under the same key is refused
    // whatever its spelling or time.
    EXPECT_FALSE(db.AddReport({1, "ALICE", NameKey("ALICE"), 200}));

    const auto fresh = db.CreateAccount("h-new", "Lee", NameKey("Lee"));
    ASSERT_TRUE(fresh);
    // Numbering goes on after the old file's last account, 6, so no earlier id is handed out
    // again.
    EXPECT_EQ(fresh->id, 7);
  }
  sqlite3* raw = nullptr;
  // Read through a plain connection once the store has closed, so the answers come from the file
  // and not from the store.
  ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA user_version", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), SqliteStorage::kSchemaVersion);
  sqlite3_finalize(st);
  ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA foreign_key_check", -1, &st, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_step(st), SQLITE_DONE) << "results and reports still point at their accounts";
  sqlite3_finalize(st);
  sqlite3_close(raw);
  // Opening it again changes nothing.
  SqliteStorage again(file);
  EXPECT_EQ(again.FindAccountIdByNameKey("alice"), 2);
  EXPECT_EQ(again.FindAccountById(7)->name, "Lee");
}
