/*
 * Checks the text that Nrbf::DumpRecord gives for a record. The two known game classes appear with
 * enum names beside their numbers, other classes as paths of members with their raw values. The
 * record of an unknown class is assembled by hand with Nrbf::Writer, and a shortened fixture shows
 * the error report.
 */
#include <gtest/gtest.h>

#include "TestBytes.h"
#include "nrbf/Dump.h"
#include "nrbf/Writer.h"

namespace {

using NrbfTest::Bytes;
using NrbfTest::Fixture;

TEST(Dump, KnownRecordsShowAsTheClientDecodesThem) {
  std::string text, error;
  ASSERT_TRUE(Nrbf::DumpRecord(Fixture("item_weapon.nrbf"), text, &error)) << error;
  EXPECT_EQ(
      text,
      "class GameStruct.Item\nIndex = 4242\nType = WEAPON (1)\nConsumType = NONE (0)\n"
      "BulletID = 3\nID = 17\nCount = 1\nDurability = 12.5\nWeight = 3.25\nIsSupply = true\n");
  // The neighbours come out in direction order (0, 2, 3), although the fixture stores DOWN before
  // UP.
  ASSERT_TRUE(Nrbf::DumpRecord(Fixture("nearzone_3.nrbf"), text, &error)) << error;
  EXPECT_EQ(
      text,
      "class GameStruct.NearZone\nNear[LEFT (0)] = 101\nNear[UP (2)] = 3\nNear[DOWN (3)] = 205\n");
}

TEST(Dump, OtherClassesShowMemberPaths) {
  Nrbf::Writer w;
  w.Header(1, -1);
  w.Library(2, "Lib");
  const Nrbf::Writer::Member members[] = {
      {"n", Nrbf::BinaryType::Primitive, Nrbf::PrimitiveType::Int32},
      {"self", Nrbf::BinaryType::Object},
      {"list", Nrbf::BinaryType::Object},
  };
  // The values that follow must come in the order of the declared members: n, self, list.
  w.ClassWithMembersAndTypes(1, "Other", members, 2);
  w.Int32(-5);
  // The dump has to print this as an arrow to object 1; following it would never end.
  w.MemberReference(1);  // a cycle back to the root
  // Object 3 is an array of length 3. One string and a run of two nulls fill it, and the run is
  // shown as a single line.
  w.BinaryArraySingle(3, 3, Nrbf::BinaryType::String);
  w.Byte(static_cast<std::uint8_t>(Nrbf::RecordType::BinaryObjectString)), w.Int32(4),
      w.String("hi");
  w.Byte(static_cast<std::uint8_t>(Nrbf::RecordType::ObjectNullMultiple256)), w.Byte(2);
  w.MessageEnd();
  std::string text, error;
  ASSERT_TRUE(Nrbf::DumpRecord(w.Bytes(), text, &error)) << error;
  EXPECT_EQ(text,
            "class Other\nn = -5 (Int32)\nself = Other\nself = -> #1\nlist[0] = \"hi\"\nlist[1] = "
            "null x2\n");
}

TEST(Dump, FailuresSayWhy) {
  Bytes item = Fixture("item_weapon.nrbf");
  // Drops the end record, so all the members are present and the record must still be refused.
  item.pop_back();
  std::string text, error;
  EXPECT_FALSE(Nrbf::DumpRecord(item, text, &error));
  EXPECT_NE(error.find("truncated"), std::string::npos) << error;
}

}  // namespace
