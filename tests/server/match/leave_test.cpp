// A player who leaves in the middle of a fight: the other side is told the
// fight ended with EXIT, and the leaver dies where it stood.

#include "QuietMatch.h"

namespace RedzoneTest {
namespace {

using namespace RedzoneMatch;
using Kestrel::CPacket;

class LeaveInBattle : public QuietMatch {
 protected:
  void SetUp() override {
    MatchSettings s = Quiet(MatchSettings::Fast());
    s.encounterChance = 100.0;  // two people in one zone come to blows
    s.creatureChance = 0.0;
    Begin(s);
  }
};

TEST_F(LeaveInBattle, TheOpponentGetsTheExitResult) {
  WalkTo(kOther, Who(kListener).slot);
  for (int i = 0; i < 200 && Who(kOther).battle < 0; ++i) Run(0.1);
  ASSERT_GE(Who(kOther).battle, 0) << "no fight";
  ASSERT_EQ(Who(kListener).battle, Who(kOther).battle);
  out_.sent[kListener].clear();
  out_.sent[kOther].clear();

  match_->Leave(kListener);
  Run(0.1);
  std::vector<int16_t> results;
  for (const CPacket& p : out_.sent[kOther])
    if (p.protocol_id == static_cast<int16_t>(PROTOCOL::BATTLE_RESULT_NOTIFY))
      results.push_back(static_cast<int16_t>(ReadSent<Messages::BattleResultNotify>(p).result));
  EXPECT_EQ(results, std::vector<int16_t>{static_cast<int16_t>(GameStruct::BattleResult::EXIT)});
  EXPECT_TRUE(Who(kOther).alive);
  EXPECT_LT(Who(kOther).battle, 0);
  EXPECT_FALSE(Who(kListener).alive);
  EXPECT_TRUE(out_.sent[kListener].empty()) << "nothing more goes to the one who left";
}

}  // namespace
}  // namespace RedzoneTest
