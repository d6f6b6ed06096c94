/*
 * Tests the PostgreSQL account store against a database server that the fixture creates anew for
 * each test. Several PgStorage objects opened on that one database act as separate nodes, so the
 * tests can race them for a name, compare their ranking caches and stop the server underneath
 * them. A failed call shows as StorageError, and the same store object has to work again once the
 * database is back.
 */
#include <gtest/gtest.h>

#include <thread>

#include "server/pg/PgStorage.h"
#include "support/ServiceProcess.h"

using namespace RedzoneServer;
using GameStruct::GameMode;
using namespace std::chrono_literals;

namespace {

class PgStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // When PostgreSQL is missing the test is skipped here, so pg stays null and the test body
    // never runs.
    if (const auto why = TestServices::PostgresMissing(); !why.empty()) GTEST_SKIP() << why;
    pg = std::make_unique<TestServices::PostgresServer>();
  }
  PgOptions Options(std::chrono::milliseconds cache = 0ms) const {
    // The 2 is the pool size the last test waits to see healthy again. The short retry interval
    // below keeps that wait brief.
    PgOptions o{pg->Url(), 2, cache};
    o.reconnectEvery = 100ms;
    return o;
  }
  // Calls until one succeeds; the store reconnects by itself.
  template <class F>
  static void Eventually(F&& call) {
    // Only StorageError is retried. Past the deadline the latest one is rethrown, so the test
    // fails with the real cause.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (true) {
      try {
        call();
        return;
      } catch (const StorageError&) {
        if (std::chrono::steady_clock::now() > deadline) throw;
        std::this_thread::sleep_for(50ms);
      }
    }
  }

  std::unique_ptr<TestServices::PostgresServer> pg;
};

}  // namespace

TEST_F(PgStorageTest, SchemaIsVersionedAndANewerOneRefused) {
  { PgStorage db(Options()); }
  {
    PgStorage again(Options());  // an upgraded database is opened as it is
    EXPECT_TRUE(again.CreateAccount("h", "Kim", "kim"));
  }
  pg->Sql("redzone", "UPDATE redzone_schema SET version = 99");
  EXPECT_THROW(PgStorage{Options()}, StorageError);
  // The extra parentheses keep the macro from splitting its argument at the commas inside the
  // braces.
  EXPECT_THROW((PgStorage{PgOptions{pg->Url("missing"), 1, 0ms}}), StorageError);
}

TEST_F(PgStorageTest, TwoNodesRacingForOneNameGetOneAccount) {
  PgStorage a(Options()), b(Options());
  std::atomic<int> won{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      // Odd threads use a and even ones b, four each. The hashes all differ, so only the shared
      // key "kim" can collide.
      auto& db = i % 2 ? a : b;
      if (db.CreateAccount("h" + std::to_string(i), "Kim", "kim")) ++won;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(won, 1);
  const auto lee = a.CreateAccount("hl", "Lee", "lee");
  // The new spelling differs from "Kim" but the key is the same, so the rename must fail and leave
  // the old name.
  EXPECT_FALSE(b.RenameAccount(lee->id, "KIM", "kim"));
  EXPECT_EQ(a.FindAccountById(lee->id)->name, "Lee");
}

TEST_F(PgStorageTest, RankingsAreCachedPerNodeForTheirTime) {
  PgStorage writer(Options()), cached(Options(1h)), brief(Options(100ms));
  const auto kim = writer.CreateAccount("hk", "Kim", "kim")->id;
  writer.RecordMatch({{kim, GameMode::SURVIVAL, true, 2, 10}});
  // This read and the next fill the two caches. Without them the later reads would have nothing
  // old to show.
  ASSERT_EQ(cached.TopByMode(GameMode::SURVIVAL, 50).size(), 1u);
  ASSERT_EQ(brief.TopByExp(50).at(0).exp, 10);

  const auto lee = writer.CreateAccount("hl", "Lee", "lee")->id;
  writer.RecordMatch({{lee, GameMode::SURVIVAL, true, 9, 90}});
  EXPECT_EQ(cached.TopByMode(GameMode::SURVIVAL, 50).size(), 1u) << "still the cached ranking";
  // 150ms outlasts the 100ms cache but not the one of an hour.
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(brief.TopByExp(50).at(0).name, "Lee");
  // A node's own results show at once.
  cached.RecordMatch({{kim, GameMode::SURVIVAL, true, 0, 1}});
  EXPECT_EQ(cached.TopByMode(GameMode::SURVIVAL, 50).size(), 2u);
}

TEST_F(PgStorageTest, ALostDatabaseFailsCallsAndComesBackByItself) {
  PgStorage db(Options());
  const auto kim = db.CreateAccount("hk", "Kim", "kim")->id;
  const auto lee = db.CreateAccount("hl", "Lee", "lee")->id;

  pg->Stop(/*immediate=*/true);
  // Every call fails, none waits for the database, none half-writes.
  EXPECT_THROW(db.CreateAccount("hp", "Park", "park"), StorageError);
  // Two rows go in one call, so a partial write would show in the checks after the restart.
  EXPECT_THROW(
      db.RecordMatch({{kim, GameMode::TEAM, true, 1, 5}, {lee, GameMode::TEAM, false, 1, 5}}),
      StorageError);
  EXPECT_THROW(db.FindAccountById(kim), StorageError);
  EXPECT_THROW(db.TopByExp(50), StorageError);
  EXPECT_EQ(db.HealthyConnections(), 0);

  pg->Start();
  Eventually([&] { db.FindAccountById(kim); });
  EXPECT_EQ(db.FindAccountById(lee)->exp, 0) << "the failed match left nothing behind";
  EXPECT_TRUE(db.TopByMode(GameMode::TEAM, 50).empty());
  EXPECT_FALSE(db.FindAccountByGuidHash("hp"));
  EXPECT_TRUE(db.CreateAccount("hp", "Park", "park"));
  Eventually([&] {
    // Thrown because Eventually retries on nothing else.
    if (db.HealthyConnections() != 2) throw StorageError("pool not full yet");
  });
}
