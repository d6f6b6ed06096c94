/*
 * Checks the enumerations' name tables in both directions. ExpectRoundTrip walks a table, turns
 * each member into its name and back, and gathers names and numbers in sets, which show whether
 * anything repeats and where the numbering ends. Two further tests pin down exact spelling and the
 * text given for protocol numbers.
 */
#include <gtest/gtest.h>

#include <set>

#include "model/Enums.h"
#include "model/Protocol.h"

using namespace GameStruct;

namespace {

// Every member's name maps back to it, names and values are unique, and a
// value or name outside the table is reported as such.
template <class E>
void ExpectRoundTrip() {
  std::set<std::string_view> names;
  std::set<int64_t> values;
  for (E member : EnumValues<E>()) {
    const std::string_view name = EnumName(member);
    // An unknown value yields an empty name, so a member with one could not be told from it. A
    // failed ASSERT leaves just this helper; the next enumeration is still checked.
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(EnumFromName<E>(name), member) << name;
    EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_TRUE(values.insert(static_cast<int64_t>(member)).second) << name;
    EXPECT_TRUE(IsEnumValue<E>(static_cast<std::underlying_type_t<E>>(member)));
  }
  // Values are 0..n-1 in declaration order for every table.
  EXPECT_EQ(*values.begin(), 0);
  // The set is sorted, so its ends are the smallest and largest value. As n distinct integers
  // between 0 and n - 1, the values leave no gap.
  EXPECT_EQ(*values.rbegin(), static_cast<int64_t>(values.size()) - 1);
  const auto outside = static_cast<std::underlying_type_t<E>>(values.size());
  EXPECT_EQ(EnumName(static_cast<E>(outside)), "");
  EXPECT_FALSE(IsEnumValue<E>(outside));
  EXPECT_FALSE(IsEnumValue<E>(-1));
  EXPECT_EQ(EnumFromName<E>(""), std::nullopt);
  EXPECT_EQ(EnumFromName<E>("NO_SUCH_MEMBER"), std::nullopt);
}

}  // namespace

TEST(EnumsTest, EveryEnumerationRoundTripsByName) {
  ExpectRoundTrip<PlayerState>();
  ExpectRoundTrip<GameMode>();
  ExpectRoundTrip<Nation>();
  ExpectRoundTrip<TeamType>();
  ExpectRoundTrip<ItemType>();
  ExpectRoundTrip<ConsumableType>();
  ExpectRoundTrip<DeathType>();
  ExpectRoundTrip<BattleResult>();
  ExpectRoundTrip<BattleEffect>();
  ExpectRoundTrip<PlayerClassType>();
  ExpectRoundTrip<Direction>();
  ExpectRoundTrip<Language>();
  ExpectRoundTrip<PROTOCOL>();
}

TEST(EnumsTest, NamesAreExactAndCaseSensitive) {
  EXPECT_EQ(EnumFromName<ConsumableType>("LARGE_BOX"), ConsumableType::LARGE_BOX);
  EXPECT_EQ(EnumFromName<ConsumableType>("large_box"), std::nullopt);
  EXPECT_EQ(EnumFromName<ConsumableType>(" LARGE_BOX"), std::nullopt);
  EXPECT_EQ(EnumFromName<ConsumableType>("LARGE_BOX "), std::nullopt);
  // Members of the same name in different enumerations stay apart.
  EXPECT_EQ(EnumFromName<Nation>("ALL"), Nation::ALL);
  EXPECT_EQ(EnumFromName<PlayerState>("ALL"), PlayerState::ALL);
}

TEST(EnumsTest, ProtocolNamesCoverTheWholeRangeWithAFallback) {
  EXPECT_EQ(EnumValues<PROTOCOL>().size(), 94u);
  EXPECT_EQ(ProtocolName(PROTOCOL::END), "END");
  EXPECT_EQ(ProtocolName(int16_t{36}), "ZONE_PLAYER_MOVE_SUCCESS_RES");
  // With 94 members numbered from 0, the last is 93 and 94 has no name. The enum overload answers
  // an empty string, while the int16_t overload puts the number into the text, also for negatives
  // and the type's maximum, 32767.
  EXPECT_EQ(ProtocolName(static_cast<PROTOCOL>(94)), "");
  EXPECT_EQ(ProtocolName(int16_t{94}), "PROTOCOL(94)");
  EXPECT_EQ(ProtocolName(int16_t{-1}), "PROTOCOL(-1)");
  EXPECT_EQ(ProtocolName(int16_t{32767}), "PROTOCOL(32767)");
}
