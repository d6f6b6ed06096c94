// The tutorial played by a player that does exactly what the client does at
// each step, every message read as the client reads it.

#include <gtest/gtest.h>

#include <memory>

#include "ClientMirror.h"
#include "TutorialPlayer.h"
#include "server/match/Match.h"
#include "server/match/Tutorial.h"
#include "server/match/WorldFromData.h"

namespace RedzoneTest {
namespace {

using namespace RedzoneMatch;
using GameStruct::GameMode;
using GameStruct::PlayerClassType;
using GameStruct::PlayerState;
using Kestrel::CPacket;

const WorldPtr& SharedWorld() {
  static const WorldPtr world = [] {
    Data::DataGame data(REDZONE_SOURCE_DIR "/assets/Data");
    return WorldFromData(data);
  }();
  return world;
}

constexpr int32_t kMe = 5150;

struct Recorder : IMatchOutput {
  ClientMirror mirror{*SharedWorld(), GameMode::SURVIVAL, "Rookie", kMe, PlayerClassType::SNIPER};
  std::vector<PlayerResult> finished;
  std::vector<MatchSummary> ended;
  void Send(int32_t playerId, CPacket packet) override {
    if (playerId == kMe) mirror.Receive(packet);
  }
  void PlayerFinished(int64_t, const PlayerResult& r) override { finished.push_back(r); }
  void MatchEnded(const MatchSummary& s) override { ended.push_back(s); }
};

// A tutorial match with its player, as the lobby starts it: the answer to
// the start request has already told the client it is the tutorial.
struct Tutorial {
  explicit Tutorial(MatchSettings settings, uint64_t seed = 3) {
    MatchDescription d;
    d.matchId = 9;
    d.tutorial = true;
    d.practice = true;
    d.seed = seed;
    // Whatever the lobby had on record, the tutorial is played as a SNIPER.
    d.players.push_back({kMe, "Rookie", PlayerClassType::MECHANIC, GameStruct::TeamType::RED, true});
    out.mirror.Receive(Messages::TutorialStartRes{}.Build());
    match = std::make_unique<Match>(SharedWorld(), settings, d, out);
    player = std::make_unique<TutorialPlayer>(*SharedWorld(), out.mirror, [this](CPacket p) { Deliver(p); });
    match->Start();
  }
  void Deliver(const CPacket& request) {
    CPacket received = AsReceived(request);
    match->OnRequest(kMe, received);
  }
  template <class M> void Request(const M& request) { Deliver(request.Build()); }
  int32_t LastStep() const { return out.mirror.tutorialSteps.empty() ? -1 : out.mirror.tutorialSteps.back(); }
  const Match::Member& Me() const { return match->Members()[static_cast<size_t>(match->MemberIndex(kMe))]; }
  // Ticks until the condition holds, at most `seconds` of match time.
  template <class Condition>
  bool TickUntil(Condition done, double seconds = 120.0) {
    const double until = match->Now() + seconds;
    while (!done() && !match->Over() && match->Now() < until) match->Tick(match->Settings().tickSeconds);
    return done();
  }

  Recorder out;
  std::unique_ptr<Match> match;
  std::unique_ptr<TutorialPlayer> player;
};

std::vector<int32_t> ScriptSteps() {
  std::vector<int32_t> steps;
  for (const auto& s : TutorialScript()) steps.push_back(s.step);
  return steps;
}

void ExpectMirrorMatchesServer(const ClientMirror& me, const Match& match) {
  const auto& server = *match.Members()[static_cast<size_t>(match.MemberIndex(kMe))].body;
  ASSERT_EQ(me.player.Health, server.Health) << "at " << match.Now();
  ASSERT_EQ(me.player.State, server.State) << "at " << match.Now();
  const auto& a = *me.player.Inventory;
  const auto& b = *server.Inventory;
  ASSERT_EQ(a.ItemList.size(), b.ItemList.size()) << "at " << match.Now();
  for (size_t i = 0; i < a.ItemList.size(); ++i) ASSERT_EQ(a.ItemList[i]->Index, b.ItemList[i]->Index);
  ASSERT_EQ(a.WeaponIdx, b.WeaponIdx);
  ASSERT_EQ(a.ArmorIdx, b.ArmorIdx);
  ASSERT_EQ(a.VehicleIdx, b.VehicleIdx);
  ASSERT_EQ(a.VestIdx, b.VestIdx);
}

class WholeTutorial : public ::testing::TestWithParam<bool> {};

TEST_P(WholeTutorial, EveryStepIsShownInOrderItsActionWorksAndTheMatchIsWonUnrecorded) {
  for (uint64_t seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Tutorial t(GetParam() ? MatchSettings::Fast() : MatchSettings::Normal(), seed);
    ClientMirror& me = t.out.mirror;
    EXPECT_EQ(t.match->Map().group, kTutorialGroup);
    EXPECT_EQ(t.match->Members().size(), 2u) << "the player and its opponent";
    EXPECT_EQ(t.Me().body->Class, PlayerClassType::SNIPER);
    while (!t.match->Over() && t.match->Now() < 1200.0) {
      t.match->Tick(t.match->Settings().tickSeconds);
      ExpectMirrorMatchesServer(me, *t.match);
      if (HasFatalFailure()) return;
      t.player->Act();
    }
    ASSERT_TRUE(t.match->Over()) << "stuck after step " << (t.player->shown.empty() ? 0 : t.player->shown.back());
    t.player->Act();  // the last step, shown over the result

    EXPECT_EQ(t.player->shown, ScriptSteps());
    EXPECT_EQ(me.tutorialSteps.back(), kNoTutorialStep) << "the last report is answered too";
    for (const auto& s : t.player->skipped) ADD_FAILURE() << "step " << s;
    for (const auto& [id, n] : me.refused) ADD_FAILURE() << n << " x " << ProtocolName(id) << " refused";
    for (const auto& e : me.errors) ADD_FAILURE() << e;

    // The creature fight and the opponent's; the opponent is down, the player won.
    EXPECT_EQ(me.counts[PROTOCOL::BATTLE_START_NOTIFY], 2);
    EXPECT_TRUE(me.won);
    EXPECT_FALSE(me.isDeath);
    EXPECT_EQ(me.counts[PROTOCOL::REDZONE_REDUCE_NOTIFY] + me.counts[PROTOCOL::AERIAL_WARNING_NOTIFY] +
                  me.counts[PROTOCOL::RAIN_DROP_NOTIFY],
              0)
        << "no hazards on the training map";
    // What the client took along the way: rifle in hand, truck, armour, vest.
    const auto& inv = *me.player.Inventory;
    ASSERT_TRUE(inv.WeaponItem());
    EXPECT_GT(SharedWorld()->Weapon(inv.WeaponItem()->ID).Scope, 0);
    EXPECT_TRUE(inv.VehicleItem());
    EXPECT_TRUE(inv.ArmorItem());
    EXPECT_TRUE(inv.VestItem());

    ASSERT_EQ(t.out.finished.size(), 1u);
    EXPECT_TRUE(t.out.finished[0].win);
    EXPECT_EQ(t.out.finished[0].exp, 0) << "the tutorial earns nothing";
    ASSERT_EQ(t.out.ended.size(), 1u);
    ASSERT_EQ(t.out.ended[0].players.size(), 1u);
    EXPECT_EQ(t.out.ended[0].players[0].exp, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Profiles, WholeTutorial, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Fast" : "Normal"; });

TEST(TutorialReports, OnlyTheShownStepLeadsOnAndEveryReportIsAnswered) {
  Tutorial t(MatchSettings::Fast());
  ASSERT_EQ(t.LastStep(), 1000) << "the first step comes with the drop";
  EXPECT_EQ(t.out.mirror.player.ZoneID, kTutorialStartZone);

  struct Case {
    int32_t report;
    int32_t answer;
  };
  // Out of turn, in turn, the same again.
  for (const Case c : {Case{5, kNoTutorialStep}, Case{1000, 1001}, Case{1000, kNoTutorialStep}, Case{1001, 1002}}) {
    SCOPED_TRACE("report " + std::to_string(c.report));
    t.Request(Messages::TutorialProgressReq{.progress = c.report});
    EXPECT_EQ(t.LastStep(), c.answer);
  }
  // A report cut short (the id alone) is answered as well.
  t.Deliver(CPacket::create(static_cast<int16_t>(PROTOCOL::TUTORIAL_PROGRESS_REQ)));
  EXPECT_EQ(t.LastStep(), kNoTutorialStep);
  // Asking for a tutorial from inside one gets the bare answer and no match.
  const int32_t starts = t.out.mirror.counts[PROTOCOL::TUTORIAL_START_RES];
  t.Request(Messages::TutorialStartReq{});
  EXPECT_EQ(t.out.mirror.counts[PROTOCOL::TUTORIAL_START_RES], starts + 1);
  for (const auto& e : t.out.mirror.errors) ADD_FAILURE() << e;
}

TEST(TutorialReports, AStepWhoseActionDidNotTakeIsShownAgain) {
  Tutorial t(MatchSettings::Fast());
  for (int32_t step = 1000; step <= 1006; ++step) t.Request(Messages::TutorialProgressReq{.progress = step});
  t.Request(Messages::TutorialProgressReq{.progress = 1});
  ASSERT_EQ(t.LastStep(), 2);

  // Step 2 reported without the move, or after a refused one: shown again.
  t.Request(Messages::TutorialProgressReq{.progress = 2});
  EXPECT_EQ(t.LastStep(), 2);
  t.Request(Messages::ZonePlayerMoveReq{.zoneId = 301});  // not a neighbour: refused
  t.Request(Messages::TutorialProgressReq{.progress = 2});
  EXPECT_EQ(t.LastStep(), 2);

  // The real move: the answer waits for the arrival and the zone's contents.
  const size_t before = t.out.mirror.tutorialSteps.size();
  t.out.mirror.arrived = false;  // the drop was an arrival too
  t.Request(Messages::ZonePlayerMoveReq{.zoneId = 201});
  t.Request(Messages::TutorialProgressReq{.progress = 2});
  EXPECT_EQ(t.out.mirror.tutorialSteps.size(), before) << "no answer while on the way";
  ASSERT_TRUE(t.TickUntil([&] { return t.out.mirror.arrived; }));
  t.match->Tick(t.match->Settings().tickSeconds);
  EXPECT_EQ(t.out.mirror.tutorialSteps.size(), before) << "the step waits for the zone's contents";
  t.Request(Messages::ZoneDataReq{.zoneId = 201});
  t.match->Tick(t.match->Settings().tickSeconds);
  EXPECT_EQ(t.LastStep(), 3);
  ASSERT_FALSE(t.out.mirror.zoneCreatures.empty()) << "step 3 shows the creature";

  // Step 4 reported without the fight: shown again; with it, answered after.
  t.Request(Messages::TutorialProgressReq{.progress = 3});
  t.Request(Messages::TutorialProgressReq{.progress = 4});
  EXPECT_EQ(t.LastStep(), 4);
  t.Request(Messages::ZoneNpcBattleReq{.id = t.out.mirror.zoneCreatures[0]});
  t.Request(Messages::TutorialProgressReq{.progress = 4});
  EXPECT_EQ(t.LastStep(), 4);
  EXPECT_EQ(t.Me().body->State, PlayerState::BATTLE);
  ASSERT_TRUE(t.TickUntil([&] { return t.LastStep() == 5; }));
  EXPECT_EQ(t.Me().body->State, PlayerState::ZONE);
  EXPECT_LT(t.Me().body->Health, 100.0f) << "the creature lands some blows";
  for (const auto& e : t.out.mirror.errors) ADD_FAILURE() << e;
}

TEST(TutorialReports, LeavingEndsTheTutorialWithNothingRecordedAndNoOneAnnounced) {
  Tutorial t(MatchSettings::Fast());
  t.Request(Messages::TutorialProgressReq{.progress = 1000});
  t.match->Leave(kMe);
  t.match->Tick(t.match->Settings().tickSeconds);
  EXPECT_TRUE(t.match->Over());
  ASSERT_EQ(t.out.finished.size(), 1u);
  EXPECT_FALSE(t.out.finished[0].win);
  EXPECT_EQ(t.out.finished[0].exp, 0);
}

}  // namespace
}  // namespace RedzoneTest
