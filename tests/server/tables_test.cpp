/*
 * Loads the shipped game data and checks level thresholds, chat filtering and the error for a
 * missing folder.
 */
#include "server/ServerTables.h"

#include <gtest/gtest.h>

using namespace RedzoneServer;

TEST(ServerTables, ShippedLevelsAndInsults) {
  const auto tables = MakeLobbyTables(LoadGameData(std::filesystem::path(REDZONE_SOURCE_DIR) / "assets" / "Data"));
  EXPECT_EQ(tables.levelOf(0), 1);
  // 99 and 100 lie on either side of the step to level 2.
  EXPECT_EQ(tables.levelOf(99), 1);
  EXPECT_EQ(tables.levelOf(100), 2);
  EXPECT_EQ(tables.levelOf(250), 3);
  EXPECT_EQ(tables.filterChat("what the fuck"), "what the ");
  EXPECT_EQ(tables.filterChat("hello"), "hello");
  EXPECT_THROW(LoadGameData("/no/such/folder"), Data::DataError);
}
