#pragma once

// Two people and no bots on a quiet map (no red zone, bombing or rain), and
// the means to walk them into place through their own requests.

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "ClientMirror.h"
#include "messages/Messages.h"
#include "server/match/Match.h"
#include "server/match/WorldFromData.h"

namespace RedzoneTest {

inline const RedzoneMatch::WorldPtr& QuietWorld() {
  static const RedzoneMatch::WorldPtr world = [] {
    Data::DataGame data(REDZONE_SOURCE_DIR "/assets/Data");
    return RedzoneMatch::WorldFromData(data);
  }();
  return world;
}

struct Outbox : RedzoneMatch::IMatchOutput {
  std::map<int32_t, std::vector<Kestrel::CPacket>> sent;
  std::map<int32_t, std::vector<double>> sentAt;
  const RedzoneMatch::Match* match = nullptr;
  void Send(int32_t playerId, Kestrel::CPacket packet) override {
    sent[playerId].push_back(AsReceived(packet));
    sentAt[playerId].push_back(match ? match->Now() : 0.0);
  }
  void PlayerFinished(int64_t, const RedzoneMatch::PlayerResult&) override {}
  void MatchEnded(const RedzoneMatch::MatchSummary&) override {}
};

// A message the match sent, read whole.
template <class M> M ReadSent(Kestrel::CPacket packet) {
  M m;
  const auto read = m.Read(packet);
  EXPECT_TRUE(read.ok) << read.description;
  return m;
}

// Hazards pushed out of reach; the rest as the profile has it.
inline RedzoneMatch::MatchSettings Quiet(RedzoneMatch::MatchSettings s) {
  s.redZoneStart = s.redZoneAllRed = 1e9;
  s.aerialStart = 1e9;
  s.rainEarliest = s.rainLatest = 1e9;
  return s;
}

class QuietMatch : public ::testing::Test {
 protected:
  static constexpr int32_t kListener = 1;
  static constexpr int32_t kOther = 2;

  void Begin(const RedzoneMatch::MatchSettings& settings, uint64_t seed = 11, bool otherReward = false) {
    RedzoneMatch::MatchDescription d;
    d.matchId = 5;
    d.mode = GameStruct::GameMode::SURVIVAL;
    d.layout.startUsers = 2;
    d.seed = seed;
    d.players.push_back({kListener, "Listener", GameStruct::PlayerClassType::SPECIAL_FORCES, GameStruct::TeamType::RED, false});
    d.players.push_back({kOther, "Other", GameStruct::PlayerClassType::SPECIAL_FORCES, GameStruct::TeamType::BLUE, otherReward});
    out_.sent.clear();
    out_.sentAt.clear();
    match_ = std::make_unique<RedzoneMatch::Match>(QuietWorld(), settings, d, out_);
    out_.match = match_.get();
    match_->Start();
  }

  const RedzoneMatch::Match::Member& Who(int32_t id) const {
    return match_->Members()[static_cast<size_t>(match_->MemberIndex(id))];
  }
  const RedzoneMatch::MapGroup& Map() const { return match_->Map(); }

  template <class M> void Request(int32_t id, const M& request) {
    Kestrel::CPacket in = AsReceived(request.Build());
    match_->OnRequest(id, in);
  }
  void Run(double seconds) {
    const double tick = match_->Settings().tickSeconds;
    for (double t = 0; t < seconds - 1e-9 && !match_->Over(); t += tick) match_->Tick(tick);
  }

  // The first step of the shortest way from one zone to another that does
  // not pass through `avoid`; -1 when there is none.
  int32_t NextHop(int32_t from, int32_t to, int32_t avoid = -1) const {
    std::map<int32_t, int32_t> cameFrom{{to, to}};
    std::deque<int32_t> open{to};
    while (!open.empty()) {
      const int32_t at = open.front();
      open.pop_front();
      for (const int32_t n : Map().zones[static_cast<size_t>(at)].near)
        if (n >= 0 && (n != avoid || n == from) && !cameFrom.count(n)) cameFrom[n] = at, open.push_back(n);
    }
    const auto it = cameFrom.find(from);
    return it == cameFrom.end() ? -1 : it->second;
  }
  void Move(int32_t id, int32_t slot) {
    Request(id, Messages::ZonePlayerMoveReq{.zoneId = Map().zones[static_cast<size_t>(slot)].id});
  }

  // Walks a player to a zone, one neighbour at a time.
  void WalkTo(int32_t id, int32_t slot, int32_t avoid = -1) {
    for (int guard = 0; Who(id).slot != slot && guard < 100; ++guard) {
      const int32_t next = NextHop(Who(id).slot, slot, avoid);
      ASSERT_GE(next, 0) << "no way";
      Move(id, next);
      ASSERT_TRUE(Who(id).moving);
      while (Who(id).moving) Run(0.1);
    }
    ASSERT_EQ(Who(id).slot, slot);
  }

  Outbox out_;
  std::unique_ptr<RedzoneMatch::Match> match_;
};

}  // namespace RedzoneTest
